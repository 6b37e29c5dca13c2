#include "platform/private_file.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/win32/current_user.h"
#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"
// After windows.h, which it needs.
// clang-format off
#include <sddl.h>
// clang-format on

namespace kst::platform {

namespace {

bool write_all(HANDLE file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1U << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

// Marks the open file for deletion when its handle closes: the file this
// call created goes, whatever name it has by then.
void delete_when_closed(HANDLE file) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition));
}

}  // namespace

PrivateFileResult write_private_file(std::wstring_view path, std::string_view bytes) noexcept {
  try {
    const std::wstring sid = current_user_sid();
    // Full access for this user alone; "P" keeps the folder's inheritable
    // entries (Users, Everyone...) off the file.
    const std::wstring sddl = L"D:P(A;;FA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (sid.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                             &descriptor, nullptr)) {
      return PrivateFileResult::failed;
    }
    const std::unique_ptr<void, LocalMemoryDeleter> owned(descriptor);
    SECURITY_ATTRIBUTES security = {};
    security.nLength = sizeof(security);
    security.lpSecurityDescriptor = descriptor;
    const std::wstring native(path);
    // CREATE_NEW fails on any existing name, a link or junction included.
    // The access list is set as the file is made, so it is never open to
    // others, not even for a moment.
    const UniqueFileHandle file(CreateFileW(native.c_str(), GENERIC_WRITE | DELETE, 0, &security, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? PrivateFileResult::already_exists
                                                                         : PrivateFileResult::failed;
    }
    if (!write_all(file.get(), bytes) || !FlushFileBuffers(file.get())) {
      delete_when_closed(file.get());
      return PrivateFileResult::failed;
    }
    return PrivateFileResult::written;
  } catch (...) {
    return PrivateFileResult::failed;
  }
}

}  // namespace kst::platform
