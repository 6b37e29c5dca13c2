/*
 * Builds the command line of the program under test and runs it, returning its exit code and
 * combined output.
 */
#include "support/hub_program.h"

#include <gtest/gtest.h>

#include "cli/hub_command_line.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "support/fixtures.h"

namespace kst::testing {

std::wstring program_line(const std::vector<std::wstring>& arguments) {
  std::vector<std::wstring> line = {built_program_path(kCommandLineProgramName)};
  line.insert(line.end(), arguments.begin(), arguments.end());
#ifndef _WIN32
  // On POSIX the program runs under /bin/sh -c, where $0 is the program path and "$@" the
  // remaining arguments. exec then replaces the shell with the program, with standard input taken
  // from /dev/null.
  line.insert(line.begin(), {L"/bin/sh", L"-c", L"exec \"$0\" \"$@\" </dev/null"});
#endif
  return platform::join_command_line(line);
}

ProgramRun run_program(const std::vector<std::wstring>& arguments) {
  const platform::ChildProcessResult result = platform::run_child_process(program_line(arguments));
  // A launch failure fails the test, but the result's exit code and output are still returned.
  EXPECT_EQ(platform::ChildProcessFailure::none, result.failure);
  return {static_cast<int>(result.exit_code), result.output};
}

}  // namespace kst::testing
