#include "platform/process_identity.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace kst::platform {

unsigned long current_process_id() noexcept { return static_cast<unsigned long>(getpid()); }

namespace {

// Whether the process has ended but was not collected yet: Linux shows it
// as "Z" in /proc/<id>/stat, after the name in parentheses. Elsewhere (no
// /proc) it counts as running, the careful answer.
bool is_zombie(unsigned long process_id) {
  try {
    std::ifstream stat("/proc/" + std::to_string(process_id) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
      return false;
    }
    const std::size_t name_end = line.rfind(')');
    return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'Z';
  } catch (...) {
    return false;
  }
}

}  // namespace

bool process_is_running(unsigned long process_id) noexcept {
  if (process_id == 0 || process_id > static_cast<unsigned long>(INT32_MAX)) {
    return false;
  }
  // Signal 0 asks only whether the process exists; EPERM: it does, as another user's.
  const bool exists = kill(static_cast<pid_t>(process_id), 0) == 0 || errno == EPERM;
  return exists && !is_zombie(process_id);
}

}  // namespace kst::platform
