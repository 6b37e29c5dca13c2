#include "platform/process_identity.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>

namespace kst::platform {

unsigned long current_process_id() noexcept { return static_cast<unsigned long>(getpid()); }

bool process_is_running(unsigned long process_id) noexcept {
  if (process_id == 0 || process_id > static_cast<unsigned long>(INT32_MAX)) {
    return false;
  }
  // Signal 0 asks only whether the process exists; EPERM: it does, as another user's.
  return kill(static_cast<pid_t>(process_id), 0) == 0 || errno == EPERM;
}

}  // namespace kst::platform
