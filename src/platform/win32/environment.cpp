/*
 * Reads and sets variables of this process's environment block. Every failure, thrown exceptions
 * included, becomes an absent value or false. roaming_data_folder reads APPDATA through the same
 * reader.
 */
#include "platform/environment.h"

#include <vector>

#include "platform/win32/windows_api.h"

namespace kst::platform {

std::optional<std::wstring> read_environment_variable(std::wstring_view name) noexcept {
  try {
    const std::wstring native_name(name);
    std::vector<wchar_t> buffer(256);
    // The variable may grow between the two calls; ask again until it fits.
    for (int attempt = 0; attempt < 8; ++attempt) {
      SetLastError(ERROR_SUCCESS);
      const DWORD length =
          GetEnvironmentVariableW(native_name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) {
        return std::nullopt;  // not set, or set to the empty text
      }
      // A return of at least the buffer size is the size needed, terminator included. For example,
      // a 300-unit value against 256 units returns 301, the buffer grows to 301, and the next call
      // returns 300.
      if (length < buffer.size()) {
        return std::wstring(buffer.data(), length);
      }
      buffer.resize(length);
    }
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

bool set_environment_variable(std::wstring_view name, std::optional<std::wstring_view> value) noexcept {
  try {
    const std::wstring native_name(name);
    if (!value) {
      // Removing a variable that is not set counts as done.
      return SetEnvironmentVariableW(native_name.c_str(), nullptr) != FALSE ||
             GetLastError() == ERROR_ENVVAR_NOT_FOUND;
    }
    const std::wstring native_value(*value);
    return SetEnvironmentVariableW(native_name.c_str(), native_value.c_str()) != FALSE;
  } catch (...) {
    return false;
  }
}

std::optional<std::wstring> roaming_data_folder() { return read_environment_variable(L"APPDATA"); }

}  // namespace kst::platform
