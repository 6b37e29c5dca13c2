#include "platform/detached_process.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>

#include <sys/wait.h>
#include <thread>

#include "platform/posix/spawn_support.h"

namespace kst::platform {

namespace {

// A new session (no terminal signals from the Hub's), signals as a fresh
// program expects them, and every descriptor above the standard three
// closed, also those opened elsewhere without close-on-exec.
bool prepare_detached_start(SpawnAttributes& attributes, SpawnFileActions& actions) {
  if (!attributes.ready() || !actions.ready()) {
    return false;
  }
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  sigset_t all_signals;
  sigfillset(&all_signals);
  return posix_spawnattr_setflags(attributes.get(),
                                  POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
         posix_spawnattr_setsigmask(attributes.get(), &empty_mask) == 0 &&
         posix_spawnattr_setsigdefault(attributes.get(), &all_signals) == 0 &&
         posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) == 0;
}

// The Hub never waits for the program, but an exited child stays a zombie
// until someone collects its status. A detached thread collects it; no
// SIGCHLD handler is installed, so other code's child processes are not
// disturbed.
void collect_when_done(pid_t child) {
  try {
    std::thread([child] {
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread available: the exited child stays listed until the Hub ends.
  }
}

}  // namespace

bool start_detached_process(const std::wstring& command_line) noexcept {
  try {
    ArgumentVector arguments(command_line);
    if (arguments.empty()) {
      return false;
    }
    SpawnAttributes attributes;
    SpawnFileActions actions;
    if (!prepare_detached_start(attributes, actions)) {
      return false;
    }
    // glibc reports a failed exec (missing file, folder, not executable) as
    // the result of posix_spawn itself.
    pid_t child = 0;
    if (posix_spawn(&child, arguments.program().c_str(), actions.get(), attributes.get(), arguments.argv(),
                    environ) != 0) {
      return false;
    }
    collect_when_done(child);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
