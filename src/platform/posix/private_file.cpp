#include "platform/private_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "platform/posix/unique_fd.h"
#include "platform/text.h"

namespace kst::platform {

namespace {

bool write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Removes the file at path only while it is still the one this call made:
// someone may have put another in its place meanwhile.
void remove_if_same(const std::string& path, int fd) {
  struct stat opened {};
  struct stat named {};
  if (fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
      opened.st_ino == named.st_ino) {
    unlink(path.c_str());
  }
}

}  // namespace

PrivateFileResult write_private_file(std::wstring_view path, std::string_view bytes) noexcept {
  try {
    const std::string native = wide_to_native(path);
    // O_EXCL with O_NOFOLLOW: an existing name, a dangling link included,
    // fails instead of being opened.
    const UniqueFd file(open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
      return errno == EEXIST ? PrivateFileResult::already_exists : PrivateFileResult::failed;
    }
    // The umask can only take bits away from 0600; this sets exactly 0600
    // whatever it was.
    if (fchmod(file.get(), 0600) != 0 || !write_all(file.get(), bytes) || fsync(file.get()) != 0) {
      remove_if_same(native, file.get());
      return PrivateFileResult::failed;
    }
    return PrivateFileResult::written;
  } catch (...) {
    return PrivateFileResult::failed;
  }
}

}  // namespace kst::platform
