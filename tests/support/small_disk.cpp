/*
 * Mounts a size-limited tmpfs on a folder natively and lazily detaches it in the destructor. In
 * the Windows build the constructor only stores the folder, so mounted() stays false. fill_leaving
 * asks the file system how much space is available and writes one filler file of the difference.
 */
#include "support/small_disk.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "platform/text.h"

#ifndef _WIN32
#include <sys/mount.h>
#endif

namespace kst::testing {

SmallDisk::SmallDisk(const std::wstring& folder, std::size_t bytes, bool read_only) : folder_(folder) {
#ifndef _WIN32
  std::error_code error;
  std::filesystem::create_directories(platform::to_path(folder), error);
  const std::string options = "size=" + std::to_string(bytes);
  // mount returns 0 on success, and any failure leaves mounted_ false. The "size=" option caps the
  // tmpfs at bytes.
  mounted_ = mount("tmpfs", platform::wide_to_utf8(folder).c_str(), "tmpfs", read_only ? MS_RDONLY : 0,
                   options.c_str()) == 0;
#else
  static_cast<void>(bytes);
  static_cast<void>(read_only);
#endif
}

SmallDisk::~SmallDisk() {
#ifndef _WIN32
  if (mounted_) {
    // MNT_DETACH unmounts lazily, so the folder is released even while a file inside is still
    // open.
    umount2(platform::wide_to_utf8(folder_).c_str(), MNT_DETACH);
  }
#endif
}

bool SmallDisk::fill_leaving(std::size_t free_bytes) const {
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(platform::to_path(folder_), error);
  // When fewer than free_bytes are already available, nothing is written and true is returned. A
  // failed space query returns false.
  if (error || space.available < free_bytes) {
    return !error;
  }
  std::ofstream filler(platform::to_path(folder_) / "filler", std::ios::binary);
  // For example, 1048576 bytes available and free_bytes 4096 give a 1044480-byte block, built
  // whole in memory.
  const std::string block(static_cast<std::size_t>(space.available - free_bytes), 'f');
  filler.write(block.data(), static_cast<std::streamsize>(block.size()));
  filler.close();
  return true;
}

}  // namespace kst::testing
