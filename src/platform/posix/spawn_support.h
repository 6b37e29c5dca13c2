#pragma once

#include <spawn.h>

#include <string>
#include <string_view>
#include <vector>

// What both POSIX process starters share: the argument vector read from a
// Windows-style command line, and owning wrappers for posix_spawn's records.
namespace kst::platform {

// The command line split by the Windows rules (split_command_line), each
// argument as the system's bytes, ready for posix_spawn.
class ArgumentVector {
 public:
  explicit ArgumentVector(std::wstring_view command_line);
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;

  // No program to start: the line was empty or named an empty program.
  bool empty() const { return arguments_.empty() || arguments_.front().empty(); }
  const std::string& program() const { return arguments_.front(); }
  // Null-terminated, as exec wants it; valid while this object lives.
  char* const* argv() { return pointers_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> pointers_;
};

class SpawnFileActions {
 public:
  SpawnFileActions() noexcept { ready_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnFileActions() {
    if (ready_) {
      posix_spawn_file_actions_destroy(&actions_);
    }
  }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;

  bool ready() const noexcept { return ready_; }
  posix_spawn_file_actions_t* get() noexcept { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ready_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() noexcept { ready_ = posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() {
    if (ready_) {
      posix_spawnattr_destroy(&attributes_);
    }
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  bool ready() const noexcept { return ready_; }
  posix_spawnattr_t* get() noexcept { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ready_ = false;
};

}  // namespace kst::platform
