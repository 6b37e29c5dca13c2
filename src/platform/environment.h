#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kst::platform {

// The value of an environment variable of this process; nothing when it is not
// set. A variable set to the empty text counts as not set: every caller uses
// it as a folder, and an empty folder would silently mean the current one.
std::optional<std::wstring> read_environment_variable(std::wstring_view name) noexcept;

// Sets (or, given nothing, removes) a variable of this process; programs it
// starts afterwards inherit it. Used by tests and stand-in programs.
bool set_environment_variable(std::wstring_view name, std::optional<std::wstring_view> value) noexcept;

}  // namespace kst::platform
