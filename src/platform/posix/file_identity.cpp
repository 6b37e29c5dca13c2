/*
 * Identifies a file by its device and inode from stat, which follows links, so two paths to one
 * file match.
 */
#include "platform/file_identity.h"

#include <string>
#include <sys/stat.h>

#include "platform/text.h"

namespace kst::platform {

bool read_file_identity(std::wstring_view path, FileIdentity& identity) noexcept {
  try {
    const std::string native = wide_to_native(path);
    struct stat status {};
    // An empty native path fails without calling stat.
    if (native.empty() || stat(native.c_str(), &status) != 0) {
      return false;
    }
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
