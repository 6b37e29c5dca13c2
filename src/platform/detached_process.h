#pragma once

#include <string>

namespace kst::platform {

// Starts a program as a separate, independent process and returns at once:
// nothing is waited for and no handle is kept. The command line follows the
// Windows convention (see platform/command_line.h): the program is its first
// token, the arguments follow as split_command_line reads them. The new
// process inherits the environment and the current folder but no handle or
// descriptor beyond the standard three. False when the process could not be
// created (missing program, a folder, not executable, ...).
bool start_detached_process(const std::wstring& command_line) noexcept;

}  // namespace kst::platform
