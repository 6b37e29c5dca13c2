#pragma once

#include <string>
#include <string_view>

// How a command of kestrune-hub ends: its exit code, and its text on
// standard error.
namespace kst {

// The program's exit codes.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;       // the operation failed; its text on standard error
inline constexpr int kExitUsage = 2;        // the command line was wrong; the usage on standard error
inline constexpr int kExitPending = 3;      // --dry-run found work to do
inline constexpr int kExitCancelled = 130;  // Ctrl+C

// Prints text (and a line end) on standard error; kExitFailed.
int failed(const std::wstring& text);

// "kestrune-hub: <problem>" and the command's usage on standard error;
// kExitUsage.
int usage_error(const std::wstring& problem, std::wstring_view command);

// The current folder ("." when it cannot be had).
std::wstring current_folder();

}  // namespace kst
