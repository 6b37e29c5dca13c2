#include "platform/file_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <sys/file.h>
#include <thread>

#include "platform/posix/unique_fd.h"
#include "platform/text.h"

namespace kst::platform {

struct FileLock::State {
  UniqueFd file;
};

FileLock::FileLock() : state_(std::make_unique<State>()) {}
FileLock::~FileLock() = default;  // closing the descriptor lets the lock go

bool FileLock::lock(std::wstring_view path, std::chrono::milliseconds timeout) noexcept {
  try {
    UniqueFd file(::open(wide_to_native(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) {
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        return false;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    state_->file = std::move(file);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
