#pragma once

#include "cli/command_line_options.h"
#include "hub/hub_state.h"

// The commands on the catalogue: projects, editors, open and new-project.
// Each returns the program's exit code (cli/command_outcome.h).
namespace kst {

int projects_command(HubState& state, const CommandOptions& options);
int editors_command(HubState& state, const CommandOptions& options);
int open_command(HubState& state, const CommandOptions& options);
int new_project_command(HubState& state, const CommandOptions& options);

}  // namespace kst
