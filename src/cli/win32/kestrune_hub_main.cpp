// The command-line program's entry on Windows: wmain receives the arguments
// as UTF-16, so that any path or name arrives whole.
#include <exception>
#include <string>
#include <vector>

#include "cli/hub_command_line.h"
#include "platform/console.h"

int wmain(int argc, wchar_t** argv) {
  // The one exception boundary of the program: below it failures are values.
  try {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) {
      arguments.emplace_back(argv[i]);
    }
    return kst::run_hub_command_line(arguments);
  } catch (const std::exception&) {
    kst::platform::write_console(kst::platform::ConsoleStream::error,
                                 L"kestrune-hub stopped because of an unexpected error.\n");
    return kst::kExitFailed;
  }
}
