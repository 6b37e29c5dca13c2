// POSIX back end of the careful file writes: open with O_EXCL and O_NOFOLLOW,
// write, fsync, rename and fsync of the folder.
#include "platform/native_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <sys/stat.h>

#include "platform/posix/unique_fd.h"
#include "platform/text.h"

namespace kst::platform {

namespace {

// "a/b/c" gives "a/b", "/c" gives "/" because the slash is at index 0, and a bare "c" gives ".",
// so the caller has a folder to open in every case.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A rename is durable only once the folder's entry is on the disk.
void flush_folder_of(const std::string& path) {
  // A folder that cannot be opened is skipped quietly: the rename has already happened and the
  // caller gets no result from this step.
  const UniqueFd folder(open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) {
    fsync(folder.get());
  }
}

}  // namespace

// Kept behind a pointer, so a moved-from object has a null state_; is_open then reports closed,
// and create and open_for_update build a fresh State.
struct NewFile::State {
  UniqueFd fd;
  // Set by whichever writer met a full disk; write_at runs on many threads.
  std::atomic<bool> out_of_space{false};
};

namespace {

// ENOSPC is a full disk and EDQUOT an exceeded quota; both count as out of space.
bool is_out_of_space(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace

NewFile::NewFile() : state_(std::make_unique<State>()) {}
NewFile::~NewFile() = default;
NewFile::NewFile(NewFile&& other) noexcept = default;
NewFile& NewFile::operator=(NewFile&& other) noexcept = default;

// Any existing name fails with EEXIST, even a dangling link, and reports already_exists; every
// other open failure reports failed.
CreateResult NewFile::create(std::wstring_view path) noexcept {
  try {
    if (!state_) {
      state_ = std::make_unique<State>();  // after a move from this object
    }
    state_->fd.reset(
        open(wide_to_native(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  } catch (...) {
    // wide_to_native or make_unique may throw, and the function is noexcept, so that becomes
    // failed.
    return CreateResult::failed;
  }
  if (state_->fd) {
    return CreateResult::created;
  }
  return errno == EEXIST ? CreateResult::already_exists : CreateResult::failed;
}

// Opens an existing file for reading and writing without creating it, and refuses a link in the
// last component or anything but a regular file, such as a folder; a refused file leaves the
// object closed.
bool NewFile::open_for_update(std::wstring_view path) noexcept {
  try {
    if (!state_) {
      state_ = std::make_unique<State>();
    }
    state_->fd.reset(open(wide_to_native(path).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  } catch (...) {
    return false;
  }
  struct stat status {};
  if (!state_->fd || fstat(state_->fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    state_->fd.reset();
    return false;
  }
  return true;
}

bool NewFile::is_open() const noexcept { return state_ && state_->fd; }

// Uses pwrite so threads can write different ranges without a shared file offset; a short write
// goes on from offset plus done, so 10 bytes with 4 written continue at offset + 4. EINTR retries,
// and empty bytes return true without a call.
bool NewFile::write_at(std::uint64_t offset, std::string_view bytes) noexcept {
  if (!is_open()) {
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written =
        pwrite(state_->fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Records whether this failure was a full disk or quota, for out_of_space to report.
      state_->out_of_space = is_out_of_space(errno);
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// ftruncate both grows and shrinks the file; growing can fail for lack of space.
bool NewFile::set_size(std::uint64_t size) noexcept {
  if (!is_open()) {
    return false;
  }
  if (ftruncate(state_->fd.get(), static_cast<off_t>(size)) == 0) {
    return true;
  }
  state_->out_of_space = is_out_of_space(errno);
  return false;
}

// Writes at the current file offset, which moves on, unlike write_at.
bool NewFile::write_all(std::string_view bytes) noexcept {
  if (!is_open()) {
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(state_->fd.get(), bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      state_->out_of_space = is_out_of_space(errno);
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool NewFile::flush_to_disk() noexcept { return is_open() && fsync(state_->fd.get()) == 0; }

// After release the owner is empty even when close fails, so the object is closed either way, and
// a second close returns false.
bool NewFile::close() noexcept {
  if (!is_open()) {
    return false;
  }
  // close() reports errors that a delayed write met (NFS, quotas): take the
  // descriptor out of its owner and close it here to see them.
  if (::close(state_->fd.release()) == 0) {
    return true;
  }
  state_->out_of_space = is_out_of_space(errno);
  return false;
}

// A moved-from object has no state and reports false.
bool NewFile::out_of_space() const noexcept { return state_ && state_->out_of_space; }

struct InputFile::State {
  UniqueFd fd;
};

InputFile::InputFile() : state_(std::make_unique<State>()) {}
InputFile::~InputFile() = default;
InputFile::InputFile(InputFile&& other) noexcept = default;
InputFile& InputFile::operator=(InputFile&& other) noexcept = default;

// The sharing request is ignored; the file opens read-only.
bool InputFile::open(std::wstring_view path, Sharing /*sharing*/) noexcept {
  // POSIX has no sharing modes: a file that must not change is kept in a
  // folder only its owner may write to.
  try {
    if (!state_) {
      state_ = std::make_unique<State>();
    }
    state_->fd.reset(::open(wide_to_native(path).c_str(), O_RDONLY | O_CLOEXEC));
  } catch (...) {
    return false;
  }
  return is_open();
}

bool InputFile::is_open() const noexcept { return state_ && state_->fd; }

// Reads at most size bytes from the current offset; count 0 means end of file, and a short count
// is not an error.
bool InputFile::read(char* buffer, std::size_t size, std::size_t& count) noexcept {
  if (!is_open()) {
    return false;
  }
  for (;;) {
    const ssize_t got = ::read(state_->fd.get(), buffer, size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return false;
    }
    count = static_cast<std::size_t>(got);
    return true;
  }
}

// pread leaves the shared offset alone, so read and read_at do not disturb each other.
bool InputFile::read_at(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& count) noexcept {
  if (!is_open()) {
    return false;
  }
  for (;;) {
    const ssize_t got = pread(state_->fd.get(), buffer, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return false;
    }
    count = static_cast<std::size_t>(got);
    return true;
  }
}

// st_size as it is at the moment of the call.
bool InputFile::size(std::uint64_t& bytes) noexcept {
  struct stat status {};
  if (!is_open() || fstat(state_->fd.get(), &status) != 0) {
    return false;
  }
  bytes = static_cast<std::uint64_t>(status.st_size);
  return true;
}

// rename replaces an existing target in one step; a failed folder flush afterwards is not
// reported.
bool rename_replacing(std::wstring_view from, std::wstring_view to) noexcept {
  try {
    const std::string target = wide_to_native(to);
    if (rename(wide_to_native(from).c_str(), target.c_str()) != 0) {
      return false;
    }
    flush_folder_of(target);
    return true;
  } catch (...) {
    return false;
  }
}

// A non-empty folder at the target makes rename fail.
bool rename_folder_onto(std::wstring_view from, std::wstring_view to) noexcept {
  try {
    // rename() replaces an empty folder at the target in the same step.
    return rename(wide_to_native(from).c_str(), wide_to_native(to).c_str()) == 0;
  } catch (...) {
    return false;
  }
}

// The mode is reduced by the umask; an existing name fails.
bool create_new_folder(std::wstring_view path) noexcept {
  try {
    return mkdir(wide_to_native(path).c_str(), 0777) == 0;
  } catch (...) {
    return false;
  }
}

// rmdir fails on a folder that still holds entries.
bool remove_empty_folder(std::wstring_view path) noexcept {
  try {
    return rmdir(wide_to_native(path).c_str()) == 0;
  } catch (...) {
    return false;
  }
}

// A missing file counts as removed, so removing twice still returns true.
bool remove_file(std::wstring_view path) noexcept {
  try {
    return unlink(wide_to_native(path).c_str()) == 0 || errno == ENOENT;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
