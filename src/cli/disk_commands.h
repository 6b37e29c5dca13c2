#pragma once

#include "cli/command_line_options.h"
#include "hub/hub_state.h"

// The commands on disk use: cache (the partial downloads kept for resuming,
// and clearing them) and prune (removing the editors the Hub installed that
// no project needs). Each returns the program's exit code
// (cli/command_outcome.h).
namespace kst {

int cache_command(HubState& state, const CommandOptions& options);
int prune_command(HubState& state, const CommandOptions& options);

}  // namespace kst
