// Windows back end of the text conversions: wchar_t is a UTF-16 unit here.
#include "platform/text.h"

#include <climits>

#include "platform/win32/windows_api.h"

namespace kst::platform {

namespace {

// Two passes: the first call, with no output buffer, returns the number of UTF-16 units needed,
// and the second fills a string of exactly that size. Because the byte count is given explicitly,
// no terminating null is counted. Empty input, input longer than the API's int count, or a failed
// size query all give an empty string.
std::wstring multi_byte_to_wide(UINT code_page, std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return {};
  }
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) {
    return {};
  }
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), size, text.data(), length);
  return text;
}

}  // namespace

std::wstring utf8_to_wide(std::string_view bytes) { return multi_byte_to_wide(CP_UTF8, bytes); }

// The same two-pass scheme in the other direction; for CP_UTF8 the default-character arguments
// must be null.
std::string wide_to_utf8(std::wstring_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) {
    return {};
  }
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

std::wstring ansi_to_wide(std::string_view bytes) { return multi_byte_to_wide(CP_ACP, bytes); }

// On this back end the native narrow encoding is UTF-8, so these two pass straight to the UTF-8
// conversions.
std::wstring native_to_wide(std::string_view bytes) { return utf8_to_wide(bytes); }

std::wstring decode_external_path(std::string_view bytes) { return decode_external_text(bytes); }

std::string wide_to_native(std::wstring_view text) { return wide_to_utf8(text); }

std::wstring lowercase_text(std::wstring_view text) {
  std::wstring lower(text);
  if (!lower.empty()) {
    // In place, code unit for code unit: the length never changes.
    CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
  }
  return lower;
}

}  // namespace kst::platform
