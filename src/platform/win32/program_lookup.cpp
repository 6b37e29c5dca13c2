// Windows back end of the program lookups.
#include "platform/program_lookup.h"

#include "platform/paths.h"
#include "platform/win32/windows_api.h"

namespace kst::platform {

namespace {

constexpr UINT kSystemFolderBufferUnits = 260;

// The system folder; empty when it cannot be read or does not fit the buffer.
std::wstring system_folder() {
  wchar_t buffer[kSystemFolderBufferUnits] = {};
  const UINT length = GetSystemDirectoryW(buffer, kSystemFolderBufferUnits);
  if (length == 0 || length >= kSystemFolderBufferUnits) {
    return {};
  }
  return std::wstring(buffer, length);
}

}  // namespace

std::wstring program_file_name(std::wstring_view stem) { return std::wstring(stem) + L".exe"; }

std::wstring system_tar_program() {
  const std::wstring folder = system_folder();
  if (!folder.empty()) {
    const std::wstring candidate = join_path(folder, L"tar.exe");
    if (path_exists(candidate)) {
      return candidate;
    }
  }
  return L"tar.exe";
}

}  // namespace kst::platform
