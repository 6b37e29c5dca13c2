#include "platform/file_replace.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/win32/unique_handle.h"

namespace kst::platform {

namespace {

// A name beside the target that no other writer of this or another process
// picks at the same moment: process id, a counter and the clock.
std::wstring temporary_name_beside(const std::wstring& target, int attempt) {
  static std::atomic<unsigned> counter{0};
  return target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L"-" +
         std::to_wstring(GetTickCount64() % 1000000007ULL) + L"-" + std::to_wstring(attempt) + L".tmp";
}

bool write_all(HANDLE file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, static_cast<DWORD>(chunk), &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

bool replace_file_atomically(std::wstring_view path, std::string_view bytes) noexcept {
  try {
    const std::wstring target(path);
    if (target.empty()) {
      return false;
    }
    std::wstring temporary;
    UniqueFileHandle file;
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
      temporary = temporary_name_beside(target, attempt);
      file.reset(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr));
      if (!file && GetLastError() != ERROR_FILE_EXISTS) {
        return false;
      }
    }
    if (!file) {
      return false;
    }
    bool ok = write_all(file.get(), bytes) && FlushFileBuffers(file.get()) != FALSE;
    file.reset();
    // Write-through: the call returns once the new name is on disk.
    ok = ok && MoveFileExW(temporary.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!ok) {
      DeleteFileW(temporary.c_str());
      return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
