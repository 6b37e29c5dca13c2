/*
 * Replaces a file's contents in one step: the bytes go to a fresh temporary file beside the
 * target, are flushed to disk, and the temporary is renamed over the target, so a reader sees
 * either the old or the new file whole.
 */
#include "platform/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

#include "platform/text.h"

namespace kst::platform {

namespace {

// A name beside the target that no other writer of this or another process
// picks at the same moment: process id, a counter and the clock.
std::string temporary_name_beside(const std::string& target, int attempt) {
  // Shared by all threads; the atomic increment gives each call its own number within this
  // process.
  static std::atomic<unsigned> counter{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return target + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(static_cast<unsigned long long>(ticks) % 1000000007ULL) + "-" +
         std::to_string(attempt) + ".tmp";
}

bool write_all(int file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(file, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// The rename itself is durable only once the folder's entry is on disk.
void flush_folder_of(const std::string& target) {
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle >= 0) {
    fsync(handle);
    close(handle);
  }
}

}  // namespace

bool replace_file_atomically(std::wstring_view path, std::string_view bytes) noexcept {
  try {
    const std::string target = wide_to_utf8(path);
    if (target.empty()) {
      return false;
    }
    std::string temporary;
    int file = -1;
    // O_EXCL fails on an existing name, so up to 16 names are tried; any error other than EEXIST
    // ends the attempt at once.
    for (int attempt = 0; attempt < 16 && file < 0; ++attempt) {
      temporary = temporary_name_beside(target, attempt);
      file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (file < 0 && errno != EEXIST) {
        return false;
      }
    }
    if (file < 0) {
      return false;
    }
    bool ok = write_all(file, bytes) && fsync(file) == 0;
    // Close runs even when writing failed, so the descriptor is always released; its own failure
    // also fails the replace.
    ok = close(file) == 0 && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
      // On any failure the temporary is removed and the target stays as it was.
      unlink(temporary.c_str());
      return false;
    }
    flush_folder_of(target);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
