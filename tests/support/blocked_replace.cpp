/*
 * Makes replacing a file fail while the object lives: on Windows by holding the file open, on
 * POSIX by lowering this process's file-size limit to zero and ignoring SIGXFSZ, both restored by
 * the destructor.
 */
#include "support/blocked_replace.h"

#ifdef _WIN32
#include "platform/win32/windows_handles.h"
#else
#include <signal.h>

#include <sys/resource.h>
#endif

namespace kst::testing {

#ifdef _WIN32

struct BlockedReplace::State {
  platform::UniqueFileHandle file;
};

BlockedReplace::BlockedReplace(const std::wstring& path) : state_(std::make_unique<State>()) {
  // Without FILE_SHARE_DELETE in the share mode, the file cannot be renamed over or deleted while
  // this handle is open.
  state_->file.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

BlockedReplace::~BlockedReplace() = default;

bool BlockedReplace::active() const { return static_cast<bool>(state_->file); }

#else

struct BlockedReplace::State {
  bool active = false;
  rlimit previous_limit{};
  struct sigaction previous_action {};
};

BlockedReplace::BlockedReplace(const std::wstring&) : state_(std::make_unique<State>()) {
  if (getrlimit(RLIMIT_FSIZE, &state_->previous_limit) != 0) {
    return;
  }
  // Writing beyond the limit raises SIGXFSZ, which would end the test program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &state_->previous_action);
  rlimit none = state_->previous_limit;
  // Only the soft limit drops to zero; the hard limit is kept, so the destructor may raise it
  // back.
  none.rlim_cur = 0;
  state_->active = setrlimit(RLIMIT_FSIZE, &none) == 0;
}

BlockedReplace::~BlockedReplace() {
  // The limit is restored before the handler, so no write can raise SIGXFSZ once it is no longer
  // ignored.
  setrlimit(RLIMIT_FSIZE, &state_->previous_limit);
  sigaction(SIGXFSZ, &state_->previous_action, nullptr);
}

bool BlockedReplace::active() const { return state_->active; }

#endif

}  // namespace kst::testing
