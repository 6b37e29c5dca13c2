#pragma once

#include "cli/command_line_options.h"
#include "hub/feed_origin.h"
#include "hub/hub_state.h"

// The commands on the releases feed and the installs: releases (which needs
// nothing but the feed), install and uninstall. Each returns the program's
// exit code (cli/command_outcome.h).
namespace kst {

int releases_command(const FeedOrigin& origin, const CommandOptions& options);
int install_command(HubState& state, const CommandOptions& options);
int uninstall_command(HubState& state, const CommandOptions& options);

}  // namespace kst
