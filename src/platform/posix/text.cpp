// POSIX back end of the text conversions. wchar_t holds one code point here.
#include "platform/text.h"

#include <cwctype>
#include <locale>
#include <optional>
#include <stdexcept>

namespace kst::platform {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;
// Bytes that are not valid UTF-8 in a name become U+DC80 to U+DCFF.
constexpr char32_t kEscapeBase = 0xDC00;

}  // namespace

std::wstring utf8_to_wide(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t code = 0;
    const std::size_t length = decode_utf8_sequence(bytes, i, code);
    if (length == 0) {
      text.push_back(kReplacement);
      ++i;
    } else {
      text.push_back(static_cast<wchar_t>(code));
      i += length;
    }
  }
  return text;
}

std::string wide_to_utf8(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const wchar_t unit : text) {
    auto code = static_cast<char32_t>(unit);
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      code = kReplacement;
    }
    append_utf8(bytes, code);
  }
  return bytes;
}

std::wstring ansi_to_wide(std::string_view bytes) { return bytes_to_wide(bytes); }

std::wstring decode_external_path(std::string_view bytes) { return native_to_wide(bytes); }

std::wstring native_to_wide(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t code = 0;
    const std::size_t length = decode_utf8_sequence(bytes, i, code);
    if (length == 0) {
      // A byte that is not part of valid UTF-8 keeps its value in a lone
      // surrogate, which no valid UTF-8 decodes to.
      text.push_back(static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
      ++i;
    } else {
      text.push_back(static_cast<wchar_t>(code));
      i += length;
    }
  }
  return text;
}

std::string wide_to_native(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const wchar_t unit : text) {
    const auto code = static_cast<char32_t>(unit);
    if (code >= kEscapeBase + 0x80 && code <= kEscapeBase + 0xFF) {
      bytes.push_back(static_cast<char>(code - kEscapeBase));
    } else if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      append_utf8(bytes, kReplacement);
    } else {
      append_utf8(bytes, code);
    }
  }
  return bytes;
}

namespace {

// The C library's case tables of a UTF-8 locale (the "C" one maps ASCII
// only); none when the system has no such locale.
const std::ctype<wchar_t>* unicode_case_table() {
  static const std::optional<std::locale> locale = []() -> std::optional<std::locale> {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      try {
        return std::locale(name);
      } catch (const std::runtime_error&) {
        // not installed here: the next one
      }
    }
    return std::nullopt;
  }();
  return locale ? &std::use_facet<std::ctype<wchar_t>>(*locale) : nullptr;
}

}  // namespace

std::wstring lowercase_text(std::wstring_view text) {
  std::wstring lower(text);
  const std::ctype<wchar_t>* table = unicode_case_table();
  for (wchar_t& c : lower) {
    c = table != nullptr ? table->tolower(c)
                         : static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
  }
  return lower;
}

}  // namespace kst::platform
