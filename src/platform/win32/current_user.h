#pragma once

#include <string>

namespace kst::platform {

// "S-1-5-21-..." of the user this process runs as; empty when it cannot be
// read. For access lists that grant this user alone.
std::wstring current_user_sid();

}  // namespace kst::platform
