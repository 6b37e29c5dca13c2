#include "platform/file_identity.h"

#include <string>

#include "platform/win32/windows_handles.h"

namespace kst::platform {

bool read_file_identity(std::wstring_view path, FileIdentity& identity) noexcept {
  try {
    const std::wstring native(path);
    if (native.empty()) {
      return false;
    }
    // Backup semantics let folders open too; reading attributes needs no
    // right to the content, and sharing everything disturbs no other opener.
    UniqueFileHandle handle(CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
      return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle.get(), &information)) {
      return false;
    }
    identity.volume = information.dwVolumeSerialNumber;
    identity.file =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
