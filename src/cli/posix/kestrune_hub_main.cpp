// The command-line program's entry elsewhere than Windows: arguments in the
// system's encoding, as the file names they often are.
#include <exception>
#include <string>
#include <vector>

#include "cli/hub_command_line.h"
#include "platform/console.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  // The one exception boundary of the program: below it failures are values.
  try {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) {
      arguments.push_back(kst::platform::native_to_wide(argv[i]));
    }
    return kst::run_hub_command_line(arguments);
  } catch (const std::exception&) {
    kst::platform::write_console(kst::platform::ConsoleStream::error,
                                 L"kestrune-hub stopped because of an unexpected error.\n");
    return kst::kExitFailed;
  }
}
