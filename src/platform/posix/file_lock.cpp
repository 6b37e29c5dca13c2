/*
 * Holds an exclusive flock on a lock file while the FileLock lives; lock retries every 10 ms until
 * it wins, the timeout passes or cancel is requested, so a zero timeout tries exactly once and
 * then answers busy.
 */
#include "platform/file_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <sys/file.h>
#include <system_error>
#include <thread>

#include "platform/cancel_token.h"
#include "platform/posix/unique_fd.h"
#include "platform/text.h"

namespace kst::platform {

struct FileLock::State {
  UniqueFd file;
};

FileLock::FileLock() : state_(std::make_unique<State>()) {}
FileLock::~FileLock() = default;  // closing the descriptor lets the lock go

LockResult FileLock::lock(std::wstring_view path, std::chrono::milliseconds timeout,
                          const CancelToken* cancel, std::wstring& problem) noexcept {
  try {
    // O_NOFOLLOW refuses a path whose last part is a link, and a newly created file is open only
    // to its owner.
    UniqueFd file(::open(wide_to_native(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) {
      problem = utf8_to_wide(std::system_category().message(errno));
      return LockResult::unusable;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      // Only contention or an interrupted call is retried; any other error means the file cannot
      // be locked at all.
      if (errno != EWOULDBLOCK && errno != EINTR) {
        problem = utf8_to_wide(std::system_category().message(errno));
        return LockResult::unusable;
      }
      if (cancel != nullptr && cancel->requested()) {
        return LockResult::cancelled;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        return LockResult::busy;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The lock lasts while state_ owns the descriptor; the destructor closes it.
    state_->file = std::move(file);
    return LockResult::locked;
  } catch (...) {
    problem = L"out of memory";
    return LockResult::unusable;
  }
}

}  // namespace kst::platform
