#include "cli/association_commands.h"

#include <algorithm>

#include "cli/command_line_options.h"
#include "cli/command_outcome.h"
#include "cli/console_output.h"
#include "hub/file_association.h"
#include "platform/classes_registry.h"
#include "platform/paths.h"

namespace kst {

int associate_command(const std::vector<std::wstring>& arguments) {
  if (std::find(arguments.begin(), arguments.end(), L"--help") != arguments.end()) {
    print(usage_of(L"associate"));
    return kExitSuccess;
  }
  CommandOptions options;
  std::wstring problem;
  if (!parse_options(arguments, 0, {L"--remove"}, {}, options, problem)) {
    return usage_error(problem, L"associate");
  }
  if (!options.words.empty()) {
    return usage_error(L"associate takes no " + options.words.front() + L".", L"associate");
  }
  const platform::UserClasses classes = platform::open_user_classes();
  if (!classes.registry) {
    return failed(classes.problem);
  }
  AssociationOutcome outcome;
  if (options.flags.count(L"--remove") != 0) {
    outcome = remove_project_file_association(*classes.registry);
  } else {
    // The shell starts the window program, which lies beside this one.
    const std::wstring folder = platform::executable_folder();
    const std::wstring hub = platform::join_path(folder, kHubWindowProgramName);
    if (folder.empty() || !platform::is_regular_file(hub)) {
      return failed(L"The Hub's window program is not beside kestrune-hub: " + hub + L" is missing.");
    }
    outcome = associate_project_files(*classes.registry, hub);
  }
  // The text names what the registry held, which any program may have put
  // there: its control characters are shown escaped.
  if (!outcome.done) {
    return failed(terminal_text(outcome.text));
  }
  print(terminal_text(outcome.text) + L"\n");
  return kExitSuccess;
}

}  // namespace kst
