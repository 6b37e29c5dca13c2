#include "platform/append_file.h"

#include <string>

#include "platform/win32/windows_handles.h"

namespace kst::platform {

bool append_to_file(std::wstring_view path, std::string_view bytes) noexcept {
  try {
    const std::wstring native(path);
    // FILE_APPEND_DATA alone makes every write land at the current end of the
    // file; sharing denies nothing to other writers or readers.
    UniqueFileHandle file(CreateFileW(native.c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      return false;
    }
    if (bytes.empty()) {
      return true;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return ok != FALSE && written == bytes.size();
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
