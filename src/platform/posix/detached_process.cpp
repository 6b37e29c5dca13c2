#include "platform/detached_process.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <sys/wait.h>
#include <thread>

#include "platform/text.h"

extern char** environ;

namespace kst::platform {

namespace {

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    ready_ = posix_spawnattr_init(&attributes_) == 0;
    ready_ = posix_spawn_file_actions_init(&actions_) == 0 && ready_;
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // A new session (no terminal signals from the Hub's), signals as a fresh
  // program expects them, and every descriptor above the standard three
  // closed, also those opened elsewhere without close-on-exec.
  bool prepare() {
    if (!ready_) {
      return false;
    }
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    sigset_t all_signals;
    sigfillset(&all_signals);
    return posix_spawnattr_setflags(
               &attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
           posix_spawnattr_setsigmask(&attributes_, &empty_mask) == 0 &&
           posix_spawnattr_setsigdefault(&attributes_, &all_signals) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
  }

  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  bool ready_ = false;
  posix_spawnattr_t attributes_{};
  posix_spawn_file_actions_t actions_{};
};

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
    const std::vector<std::wstring> arguments = split_command_line(command_line);
    if (arguments.empty() || arguments[0].empty()) {
      return false;
    }
    std::vector<std::string> native;
    native.reserve(arguments.size());
    for (const std::wstring& argument : arguments) {
      native.push_back(wide_to_utf8(argument));
    }
    std::vector<char*> argv;
    argv.reserve(native.size() + 1);
    for (std::string& argument : native) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.prepare()) {
      return false;
    }
    // glibc reports a failed exec (missing file, folder, not executable) as
    // the result of posix_spawn itself.
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], setup.actions(), setup.attributes(), argv.data(), environ) != 0) {
      return false;
    }
    collect_when_done(child);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
