#include "platform/environment.h"

#include <stdlib.h>

#include "platform/text.h"

namespace kst::platform {

std::optional<std::wstring> read_environment_variable(std::wstring_view name) noexcept {
  try {
    const char* value = getenv(wide_to_native(name).c_str());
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
    if (!value) {
      return unsetenv(native_name.c_str()) == 0;
    }
    return setenv(native_name.c_str(), wide_to_native(*value).c_str(), 1) == 0;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
