/*
 * Reads a folder's device, inode and modification time in nanoseconds; lstat means a link to a
 * folder is refused.
 */
#include "platform/folder_stamp.h"

#include <string>
#include <sys/stat.h>

#include "platform/text.h"

namespace kst::platform {

bool read_folder_stamp(std::wstring_view path, FileIdentity& identity, std::uint64_t& modified) noexcept {
  try {
    const std::string native = wide_to_native(path);
    struct stat status {};
    if (native.empty() || lstat(native.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      return false;
    }
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
    // Seconds and nanoseconds combine into one count, for example 2 s and 5 ns give 2000000005.
    modified = static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000000000ULL +
               static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
