// Windows back end of the path helpers: native paths are UTF-16 already.
#include "platform/paths.h"

#include "platform/win32/windows_api.h"

namespace kst::platform {

std::filesystem::path to_path(std::wstring_view text) { return std::filesystem::path(text); }

std::wstring path_text(const std::filesystem::path& path) { return path.native(); }

std::wstring executable_path() {
  wchar_t buffer[kModulePathBufferUnits] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(kModulePathBufferUnits));
  if (length == 0 || length >= kModulePathBufferUnits) {
    return {};
  }
  return std::wstring(buffer, length);
}

}  // namespace kst::platform
