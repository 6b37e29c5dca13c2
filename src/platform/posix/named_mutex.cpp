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

#include "platform/text.h"

namespace kst::platform {
namespace {

std::string lock_file_path(std::wstring_view name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') {
    return std::string(runtime) + "/" + wide_to_utf8(name) + ".lock";
  }
  // The shared temporary folder needs the user in the name: one mutex per user.
  return "/tmp/" + wide_to_utf8(name) + "-" + std::to_string(getuid()) + ".lock";
}

}  // namespace

struct NamedMutex::State {
  int fd = -1;
  bool existed_before = false;
};

NamedMutex::NamedMutex(std::wstring_view name) : state_(std::make_unique<State>()) {
  const std::string path = lock_file_path(name);
  state_->fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (state_->fd < 0) {
    return;
  }
  if (flock(state_->fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      state_->existed_before = true;
    } else {
      close(state_->fd);
      state_->fd = -1;
    }
  }
}

NamedMutex::~NamedMutex() {
  if (state_->fd >= 0) {
    close(state_->fd);
  }
}

bool NamedMutex::is_open() const noexcept { return state_->fd >= 0; }

bool NamedMutex::existed_before() const noexcept { return state_->existed_before; }

}  // namespace kst::platform
