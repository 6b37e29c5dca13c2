#pragma once

#include <chrono>
#include <memory>
#include <string_view>

namespace kst::platform {

// An exclusive lock on a file that every process of the user honours (POSIX
// flock, Windows LockFileEx): held from a successful lock() until the object
// goes, and let go by the system when the process ends however it ends.
class FileLock {
 public:
  FileLock();
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens the file (made when missing, never through a link on POSIX) and
  // waits up to timeout for the lock. False when the file cannot be opened
  // or the lock stays taken.
  [[nodiscard]] bool lock(std::wstring_view path, std::chrono::milliseconds timeout) noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kst::platform
