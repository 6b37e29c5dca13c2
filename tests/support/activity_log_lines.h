#pragma once

#include <string>
#include <vector>

namespace kst::testing {

// Removes the activity log of this test program (beside its executable).
void remove_activity_log();

// The messages of the activity log's lines in file order, as UTF-8, each
// without its "[timestamp] " prefix and its CR LF.
std::vector<std::string> activity_log_messages();

}  // namespace kst::testing
