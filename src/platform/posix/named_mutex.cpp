// POSIX stand-in for a named mutex: an exclusive lock on a file named after the
// mutex in the user's runtime folder. The lock ends with the process, so a
// crashed holder never blocks the next start.
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/file.h>

#include "platform/posix/unique_fd.h"
#include "platform/text.h"

namespace kst::platform {
namespace {

std::string lock_file_path(std::wstring_view name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') {
    return std::string(runtime) + "/" + wide_to_native(name) + ".lock";
  }
  // The shared temporary folder needs the user in the name: one mutex per user.
  return "/tmp/" + wide_to_native(name) + "-" + std::to_string(getuid()) + ".lock";
}

}  // namespace

struct NamedMutex::State {
  UniqueFd fd;
  bool existed_before = false;
};

NamedMutex::NamedMutex(std::wstring_view name) : state_(std::make_unique<State>()) {
  const std::string path = lock_file_path(name);
  state_->fd.reset(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!state_->fd) {
    return;
  }
  if (flock(state_->fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      state_->existed_before = true;
    } else {
      state_->fd.reset();
    }
  }
}

NamedMutex::~NamedMutex() = default;

bool NamedMutex::is_open() const noexcept { return static_cast<bool>(state_->fd); }

bool NamedMutex::existed_before() const noexcept { return state_->existed_before; }

}  // namespace kst::platform
