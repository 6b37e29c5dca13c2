#include "platform/text.h"

namespace kst::platform {

std::size_t decode_utf8_sequence(std::string_view bytes, std::size_t index, char32_t& code) {
  const auto lead = static_cast<unsigned char>(bytes[index]);
  std::size_t extra = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    code = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    code = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    code = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (index + extra >= bytes.size()) {
    return 0;
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(bytes[index + k]);
    if ((next & 0xC0) != 0x80) {
      return 0;
    }
    code = (code << 6) | (next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return extra + 1;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t index = 0;
  while (index < bytes.size()) {
    char32_t code = 0;
    const std::size_t length = decode_utf8_sequence(bytes, index, code);
    if (length == 0) {
      return false;
    }
    index += length;
  }
  return true;
}

std::wstring decode_external_text(std::string_view bytes) {
  return is_valid_utf8(bytes) ? utf8_to_wide(bytes) : ansi_to_wide(bytes);
}

std::wstring bytes_to_wide(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
  }
  return text;
}

}  // namespace kst::platform
