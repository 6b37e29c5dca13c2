#pragma once

#include <string>

namespace kst::testing {

// The process id a sleeping stand-in wrote to path, once it is there; 0 when
// none came within 30 s.
unsigned long wait_for_pid_file(const std::wstring& path);

// Whether the process ended (or was never there) within 10 s.
bool process_ends_soon(unsigned long process_id);

}  // namespace kst::testing
