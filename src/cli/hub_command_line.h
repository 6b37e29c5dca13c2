#pragma once

#include <string>
#include <vector>

// kestrune-hub: the Hub's catalogue, feed and installs from a terminal or a
// script, on the same state and texts as the window.
namespace kst {

inline constexpr wchar_t kCommandLineProgramName[] = L"kestrune-hub";

// The program's exit codes.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;       // the operation failed; its text on standard error
inline constexpr int kExitUsage = 2;        // the command line was wrong; the usage on standard error
inline constexpr int kExitCancelled = 130;  // Ctrl+C

// Runs one command (arguments without the program's own name) and returns
// the exit code. Writes to the console of platform/console.h.
int run_hub_command_line(const std::vector<std::wstring>& arguments);

// A JSON string literal of the text, quotes included: the escapes JSON
// requires, everything else as it is (the document is written as UTF-8).
std::wstring json_string(std::wstring_view text);

}  // namespace kst
