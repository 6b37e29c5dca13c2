#include "cli/command_outcome.h"

#include <filesystem>
#include <system_error>

#include "cli/command_line_options.h"
#include "cli/console_output.h"
#include "platform/paths.h"

namespace kst {

int failed(const std::wstring& text) {
  print_error(text + L"\n");
  return kExitFailed;
}

int usage_error(const std::wstring& problem, std::wstring_view command) {
  print_error(L"kestrune-hub: " + problem + L"\n" + usage_of(command));
  return kExitUsage;
}

std::wstring current_folder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::wstring(L".") : platform::path_text(folder);
}

}  // namespace kst
