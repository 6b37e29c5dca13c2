#pragma once

#include <string>
#include <vector>

// `kestrune-hub feed SUBCOMMAND ...`: the tools of a releases feed's owner,
// who signs the manifest (feed/feed_signature.h): keygen, sign and verify.
// They need neither the catalogue nor the releases API.
namespace kst {

// Runs one subcommand; arguments are those after "feed". Returns the
// program's exit code (cli/command_outcome.h).
int feed_command(const std::vector<std::wstring>& arguments);

}  // namespace kst
