#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace kst::platform {

class CancelToken;

enum class LockResult {
  locked,
  busy,       // another holder kept it for the whole wait
  cancelled,  // the cancel token was triggered while waiting
  unusable,   // the lock file cannot be opened (a folder, no permission)
};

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
  // waits up to timeout for the lock, giving up early when cancel (may be
  // null) is triggered. When the file cannot be used, problem says why.
  [[nodiscard]] LockResult lock(std::wstring_view path, std::chrono::milliseconds timeout,
                                const CancelToken* cancel, std::wstring& problem) noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kst::platform
