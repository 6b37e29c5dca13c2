#pragma once

#include <string>
#include <vector>

namespace kst::testing {

// One run of the built kestrune-hub.
struct ProgramRun {
  int exit_code = -1;
  std::string output;  // standard output and standard error, UTF-8
};

// The command line of the program with these arguments. Natively through a
// shell that gives it no terminal for input, so that it never waits for an
// answer, whoever runs the tests.
std::wstring program_line(const std::vector<std::wstring>& arguments);

// Runs the program to its end.
ProgramRun run_program(const std::vector<std::wstring>& arguments);

}  // namespace kst::testing
