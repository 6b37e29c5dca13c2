#pragma once

#include <string>
#include <vector>

#include "cli/command_outcome.h"
#include "cli/console_output.h"

// kestrune-hub: the Hub's catalogue, feed and installs from a terminal or a
// script, on the same state and texts as the window.
namespace kst {

inline constexpr wchar_t kCommandLineProgramName[] = L"kestrune-hub";

// Runs one command (arguments without the program's own name) and returns
// the exit code. Writes to the console of platform/console.h.
int run_hub_command_line(const std::vector<std::wstring>& arguments);

}  // namespace kst
