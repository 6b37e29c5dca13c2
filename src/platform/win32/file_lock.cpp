#include "platform/file_lock.h"

#include <thread>

#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"

namespace kst::platform {

struct FileLock::State {
  UniqueFileHandle file;
};

FileLock::FileLock() : state_(std::make_unique<State>()) {}
FileLock::~FileLock() = default;  // closing the handle lets the lock go

bool FileLock::lock(std::wstring_view path, std::chrono::milliseconds timeout) noexcept {
  try {
    UniqueFileHandle file(CreateFileW(std::wstring(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      OVERLAPPED from_start = {};
      if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &from_start)) {
        break;
      }
      if (GetLastError() != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= deadline) {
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
