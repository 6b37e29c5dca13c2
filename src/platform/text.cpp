/*
 * Reads and writes UTF-8 one code point at a time and builds the header's checks and conversions
 * on that. is_valid_utf8 walks the bytes with decode_utf8_sequence. wide_to_wtf8 joins UTF-16
 * pairs and writes each code with append_utf8, and wtf8_to_wide reads them back through
 * decode_wtf8_sequence, which also takes a lone surrogate's three bytes that the strict decoder
 * refuses.
 */
#include "platform/text.h"

namespace kst::platform {

// The lead byte sets how many continuation bytes follow and the smallest code that needs that
// many; e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, above the minimum 0x80, so the length is 2.
// index must be below bytes.size(), as the lead byte is read unchecked.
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
    // A continuation byte (80..BF) or F8..FF cannot start a sequence.
    return 0;
  }
  // The last continuation byte sits at index + extra, so a sequence cut off by the end of the text
  // is refused.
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
  // Refuses overlong forms (C0 80 decodes to 0, below 0x80), codes past U+10FFFF (F4 90 80 80
  // gives 0x110000) and surrogate codes.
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

// The size of the code chooses the byte count; e.g. U+20AC gives E2 82 AC, and a surrogate such as
// 0xD800 gives ED A0 80.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

namespace {

bool is_high_surrogate(char32_t code) { return code >= 0xD800 && code <= 0xDBFF; }
bool is_low_surrogate(char32_t code) { return code >= 0xDC00 && code <= 0xDFFF; }

// One code point of the extended form at bytes[index]: like UTF-8, but a
// surrogate's three bytes are a code of their own. Its length, or 0.
std::size_t decode_wtf8_sequence(std::string_view bytes, std::size_t index, char32_t& code) {
  const std::size_t length = decode_utf8_sequence(bytes, index, code);
  if (length != 0) {
    return length;
  }
  // A surrogate: ED A0..BF 80..BF.
  if (index + 2 < bytes.size() && static_cast<unsigned char>(bytes[index]) == 0xED &&
      (static_cast<unsigned char>(bytes[index + 1]) & 0xE0) == 0xA0 &&
      (static_cast<unsigned char>(bytes[index + 2]) & 0xC0) == 0x80) {
    // E.g. ED A0 80 gives 0xD000 | (0x20 << 6) | 0x00 = 0xD800.
    code = 0xD000 | ((static_cast<unsigned char>(bytes[index + 1]) & 0x3F) << 6) |
           (static_cast<unsigned char>(bytes[index + 2]) & 0x3F);
    return 3;
  }
  return 0;
}

}  // namespace

std::string wide_to_wtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto code = static_cast<char32_t>(text[i]);
    // Two UTF-16 units of a pair are one code point (a 32-bit wchar_t never
    // holds pairs, only code points).
    if (sizeof(wchar_t) == 2 && is_high_surrogate(code) && i + 1 < text.size() &&
        is_low_surrogate(static_cast<char32_t>(text[i + 1]))) {
      // E.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    // Only a 32-bit wchar_t can hold a unit above 0x10FFFF, and that unit is written as U+FFFD.
    append_utf8(out, code > 0x10FFFF ? 0xFFFD : code);
  }
  return out;
}

// The text is built in a local string and assigned only at the end, so a false return leaves text
// unchanged.
bool wtf8_to_wide(std::string_view bytes, std::wstring& text) {
  std::wstring out;
  out.reserve(bytes.size());
  std::size_t index = 0;
  while (index < bytes.size()) {
    char32_t code = 0;
    const std::size_t length = decode_wtf8_sequence(bytes, index, code);
    if (length == 0) {
      return false;
    }
    // In UTF-16 a high and a low surrogate written apart would read back as
    // the pair they make: not a form this writer produces.
    if (sizeof(wchar_t) == 2 && is_low_surrogate(code) && !out.empty() &&
        is_high_surrogate(static_cast<char32_t>(out.back()))) {
      // E.g. ED A0 BD followed by ED B8 80 gives D83D and then DE00, so it is refused here.
      return false;
    }
    if (sizeof(wchar_t) == 2 && code >= 0x10000) {
      // E.g. 0x1F600 is split into D83D DE00.
      out.push_back(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(code));
    }
    index += length;
  }
  text = std::move(out);
  return true;
}

std::wstring bytes_to_wide(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    // The cast through unsigned char makes bytes from 0x80 up come out as 128..255 rather than
    // negative values.
    text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
  }
  return text;
}

bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) {
  // Comparing sizes first saves making two lowercase copies, and it changes no answer because the
  // mapping keeps the length.
  return a.size() == b.size() && lowercase_text(a) == lowercase_text(b);
}

}  // namespace kst::platform
