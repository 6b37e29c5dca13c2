// Windows back end of the temporary files: GetTempPathW and GetTempFileNameW.
#include "platform/temp_file.h"

#include "platform/file_tree.h"
#include "platform/paths.h"
#include "platform/win32/windows_api.h"

namespace kst::platform {

namespace {

constexpr DWORD kPathBufferUnits = 260;

}  // namespace

bool temp_folder(std::wstring& folder) {
  wchar_t buffer[kPathBufferUnits] = {};
  const DWORD length = GetTempPathW(kPathBufferUnits, buffer);
  // A length of the buffer's size or more is the size it would need.
  if (length == 0 || length >= kPathBufferUnits) {
    return false;
  }
  folder.assign(buffer, length);
  return true;
}

bool private_temp_folder(std::wstring& folder, std::wstring& problem) {
  std::wstring base;
  if (!temp_folder(base)) {
    problem = L"no temporary folder";
    return false;
  }
  const std::wstring candidate = join_path(base, L"Kestrune Hub");
  if (!make_private_folder(candidate, problem)) {
    return false;
  }
  folder = candidate;
  return true;
}

bool create_unique_temp_file(const std::wstring& folder, std::wstring_view prefix, std::wstring& path) {
  const std::wstring prefix_text(prefix);
  wchar_t buffer[MAX_PATH] = {};
  // Unique number 0: the system picks one and creates the empty file.
  if (GetTempFileNameW(folder.c_str(), prefix_text.c_str(), 0, buffer) == 0) {
    return false;
  }
  path = buffer;
  return true;
}

}  // namespace kst::platform
