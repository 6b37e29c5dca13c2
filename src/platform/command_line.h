#pragma once

#include <string>
#include <string_view>
#include <vector>

// Command lines by the Windows rules, in every build: the Windows back end
// hands them to CreateProcessW, the POSIX back end splits them into the
// argument vector a Windows program would have read.
namespace kst::platform {

// The program between double quotes, nothing escaped: the first token of a
// command line ends at the next double quote, and backslashes mean nothing in
// it. A program name cannot itself hold a double quote.
std::wstring quote_program_name(std::wstring_view program);

// One argument between double quotes, read back unchanged by split_command_line
// and CommandLineToArgvW: a double quote is escaped with a backslash, and the
// backslashes before a double quote (also the closing one) are doubled.
std::wstring quote_command_line_argument(std::wstring_view argument);

// The program (quoted by quote_program_name) and the arguments, each between
// double quotes only where it needs them (empty, or holding a blank or a
// double quote), separated by single spaces.
std::wstring join_command_line(const std::vector<std::wstring>& arguments);

// Splits a command line the way a Windows program reads its own
// (CommandLineToArgvW): the first token ends at the next double quote when it
// starts with one, else at a space or tab, and backslashes mean nothing in it;
// in the arguments that follow, 2n backslashes before a double quote give n
// backslashes and the quote opens or closes a quoted run, 2n+1 give n
// backslashes and a literal quote, other backslashes are literal, and
// consecutive quotes inside a quoted run follow the Windows rules too.
std::vector<std::wstring> split_command_line(std::wstring_view command_line);

}  // namespace kst::platform
