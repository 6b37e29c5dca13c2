/*
 * Reads and sets process environment variables through native-encoded names and values, and picks
 * a per-user configuration folder from them.
 */
#include "platform/environment.h"

#include <stdlib.h>

#include "platform/text.h"

namespace kst::platform {

std::optional<std::wstring> read_environment_variable(std::wstring_view name) noexcept {
  try {
    const char* value = getenv(wide_to_native(name).c_str());
    // An empty value counts as unset, so callers never see an empty string.
    if (value == nullptr || *value == '\0') {
      return std::nullopt;
    }
    return native_to_wide(value);
  } catch (...) {
    return std::nullopt;
  }
}

bool set_environment_variable(std::wstring_view name, std::optional<std::wstring_view> value) noexcept {
  try {
    const std::string native_name = wide_to_native(name);
    // No value means remove the variable; setenv overwrites an existing one.
    if (!value) {
      return unsetenv(native_name.c_str()) == 0;
    }
    return setenv(native_name.c_str(), wide_to_native(*value).c_str(), 1) == 0;
  } catch (...) {
    return false;
  }
}

std::optional<std::wstring> roaming_data_folder() {
  // APPDATA wins, then XDG_CONFIG_HOME, then HOME plus /.config; for example HOME=/home/u with
  // neither other set gives /home/u/.config.
  if (std::optional<std::wstring> app_data = read_environment_variable(L"APPDATA")) {
    return app_data;
  }
  if (std::optional<std::wstring> config = read_environment_variable(L"XDG_CONFIG_HOME")) {
    return config;
  }
  if (std::optional<std::wstring> home = read_environment_variable(L"HOME")) {
    return *home + L"/.config";
  }
  return std::nullopt;
}

}  // namespace kst::platform
