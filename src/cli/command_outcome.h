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

// The version of the shapes of every --json output (documented in the
// README). A later version only adds fields.
inline constexpr int kJsonSchemaVersion = 1;

// With --json, a failure is told on standard error as one JSON object a
// line, {"error": {"code": "failed", "message": "..."}}, and a notice as
// {"notice": {"message": "..."}}; otherwise as text.
void report_as_json(bool on);
bool reporting_as_json();

// Prints text (and a line end) on standard error; kExitFailed.
int failed(const std::wstring& text);

// "kestrune-hub: <problem>" and the command's usage on standard error;
// kExitUsage.
int usage_error(const std::wstring& problem, std::wstring_view command);

// The text of a cancelled operation ("Canceled.") on standard error;
// kExitCancelled.
int cancelled(const std::wstring& text);

// Something the user should know that is no failure (a damaged
// settings.json was kept aside), on standard error.
void notice(const std::wstring& text);

// The current folder ("." when it cannot be had).
std::wstring current_folder();

}  // namespace kst
