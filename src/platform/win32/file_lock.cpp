/*
 * Takes an exclusive lock on the first byte of a file, creating the file when it is missing, and
 * holds it by keeping the handle in State until the FileLock is destroyed. lock polls a
 * non-blocking lock every 10 ms until it succeeds, the timeout passes or the token asks to cancel.
 * Any other failure answers unusable and puts the system's message in problem.
 */
#include "platform/file_lock.h"

#include <system_error>
#include <thread>

#include "platform/cancel_token.h"
#include "platform/text.h"
#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"

namespace kst::platform {

namespace {

// The system's own words for a failure ("Access is denied.").
std::wstring system_error_text(DWORD code) {
  return ansi_to_wide(std::system_category().message(static_cast<int>(code)));
}

}  // namespace

struct FileLock::State {
  UniqueFileHandle file;
};

FileLock::FileLock() : state_(std::make_unique<State>()) {}
FileLock::~FileLock() = default;  // closing the handle lets the lock go

LockResult FileLock::lock(std::wstring_view path, std::chrono::milliseconds timeout,
                          const CancelToken* cancel, std::wstring& problem) noexcept {
  try {
    // All sharing is allowed, so others can still open the file; only the byte-range lock keeps
    // them out.
    UniqueFileHandle file(CreateFileW(std::wstring(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      problem = system_error_text(GetLastError());
      return LockResult::unusable;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      OVERLAPPED from_start = {};
      // The zeroed OVERLAPPED puts the one-byte range at offset 0.
      if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &from_start)) {
        break;
      }
      const DWORD failure = GetLastError();
      if (failure != ERROR_LOCK_VIOLATION) {
        problem = system_error_text(failure);
        return LockResult::unusable;
      }
      // Cancel is checked before the deadline, and both only after an attempt, so a timeout of
      // zero still tries once before answering busy.
      if (cancel != nullptr && cancel->requested()) {
        return LockResult::cancelled;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        return LockResult::busy;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    state_->file = std::move(file);
    return LockResult::locked;
  } catch (...) {
    problem = L"out of memory";
    return LockResult::unusable;
  }
}

}  // namespace kst::platform
