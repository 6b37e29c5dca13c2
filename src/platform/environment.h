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

// The folder for the user's roaming application data: APPDATA. Elsewhere than
// Windows APPDATA when set, else $XDG_CONFIG_HOME, else ~/.config, so that a
// program keeps its data without any set-up. Nothing when none is known.
std::optional<std::wstring> roaming_data_folder();

}  // namespace kst::platform
