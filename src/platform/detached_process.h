#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kst::platform {

// Starts a program as a separate, independent process and returns at once:
// nothing is waited for and no handle is kept. The command line follows the
// Windows convention: the program is its first token (between double quotes
// when it holds spaces), the arguments follow as split_command_line reads
// them. The new process inherits the environment and the current folder but
// no handle or descriptor beyond the standard three. False when the process
// could not be created (missing program, a folder, not executable, ...).
bool start_detached_process(const std::wstring& command_line) noexcept;

// Splits a command line the way a Windows program reads its own
// (CommandLineToArgvW): the first token ends at the next double quote when it
// starts with one, else at a space or tab, and backslashes mean nothing in it;
// in the arguments that follow, 2n backslashes before a double quote give n
// backslashes and the quote opens or closes a quoted run, 2n+1 give n
// backslashes and a literal quote, other backslashes are literal, and
// consecutive quotes inside a quoted run follow the Windows rules too.
std::vector<std::wstring> split_command_line(std::wstring_view command_line);

}  // namespace kst::platform
