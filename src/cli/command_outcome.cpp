/*
 * Ends commands in one of two styles chosen by a single file-wide switch: plain text, or with
 * --json one JSON object per line. Both styles go to standard error, so standard output carries
 * only a command's results. Each helper returns its exit code, so a command can return it
 * directly.
 */
#include "cli/command_outcome.h"

#include <filesystem>
#include <system_error>

#include "cli/command_line_options.h"
#include "cli/console_output.h"
#include "platform/paths.h"

namespace kst {

namespace {

// Off until report_as_json turns it on; each helper reads it when it prints.
bool json_reports = false;

void print_json_report(const wchar_t* kind, const wchar_t* code, const std::wstring& message) {
  std::wstring object = L"{\"";
  object += kind;
  object += L"\": {";
  // A notice passes no code, so its object holds only the message.
  if (code != nullptr) {
    object += L"\"code\": " + json_string(code) + L", ";
  }
  print_error(object + L"\"message\": " + json_string(message) + L"}}\n");
}

}  // namespace

void report_as_json(bool on) { json_reports = on; }
bool reporting_as_json() { return json_reports; }

int failed(const std::wstring& text) {
  if (json_reports) {
    print_json_report(L"error", L"failed", text);
  } else {
    print_error(text + L"\n");
  }
  return kExitFailed;
}

int usage_error(const std::wstring& problem, std::wstring_view command) {
  if (json_reports) {
    // In JSON mode the usage text is left out; only the problem goes into the object.
    print_json_report(L"error", L"usage", problem);
  } else {
    print_error(L"kestrune-hub: " + problem + L"\n" + usage_of(command));
  }
  return kExitUsage;
}

int cancelled(const std::wstring& text) {
  if (json_reports) {
    print_json_report(L"error", L"cancelled", text);
  } else {
    print_error(text + L"\n");
  }
  return kExitCancelled;
}

void notice(const std::wstring& text) {
  if (json_reports) {
    print_json_report(L"notice", nullptr, text);
  } else {
    print_error(text + L"\n");
  }
}

std::wstring current_folder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::wstring(L".") : platform::path_text(folder);
}

}  // namespace kst
