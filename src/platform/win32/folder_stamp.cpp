/*
 * Reads, through one handle, a folder's volume serial and file index together with its last write
 * time. Anything but a plain folder, a junction or link included, gives false and leaves the
 * outputs as they were.
 */
#include "platform/folder_stamp.h"

#include <string>

#include "platform/win32/windows_handles.h"

namespace kst::platform {

bool read_folder_stamp(std::wstring_view path, FileIdentity& identity, std::uint64_t& modified) noexcept {
  try {
    const std::wstring native(path);
    if (native.empty()) {
      return false;
    }
    // As read_file_identity opens it, but the reparse point itself: a
    // junction or a link is no folder of its own.
    UniqueFileHandle handle(CreateFileW(
        native.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
      return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return false;
    }
    identity.volume = information.dwVolumeSerialNumber;
    // The 64-bit index is the high half shifted 32 bits above the low half.
    identity.file =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    // The FILETIME halves are joined into one count of 100-nanosecond intervals since 1601, so two
    // readings compare as plain integers.
    modified = (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
               information.ftLastWriteTime.dwLowDateTime;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
