#include "install/install_finishing.h"

#include <filesystem>
#include <system_error>

#include "app/activity_log.h"
#include "catalogue/engine_editor_interface.h"
#include "platform/file_replace.h"
#include "platform/paths.h"

namespace kst {

namespace {

namespace fs = std::filesystem;

// The walk of the extracted tree. Returns the editor's path or empty; a
// failure to list a folder or read an entry's type sets error.
std::wstring walk_for_editor(const std::wstring& install_dir, std::wstring& error) {
  const fs::path editor_name = platform::to_path(kEditorExecutableName);
  std::error_code failure;
  fs::recursive_directory_iterator walk(platform::to_path(install_dir), failure);
  const fs::recursive_directory_iterator end;
  fs::path current = platform::to_path(install_dir);
  while (!failure && walk != end) {
    const fs::directory_entry& entry = *walk;
    current = entry.path();
    if (entry.path().filename() == editor_name) {
      const bool regular = entry.is_regular_file(failure);
      if (failure) {
        break;
      }
      if (regular) {
        return platform::path_text(entry.path());
      }
    }
    walk.increment(failure);
  }
  if (failure) {
    error = L"Failed to search for " + std::wstring(kEditorExecutableName) + L" in " +
            platform::path_text(current) + L".";
  }
  return {};
}

// One byte per character; characters beyond one byte become "?".
std::string single_byte_text(const std::wstring& text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const wchar_t c : text) {
    bytes.push_back(static_cast<unsigned long>(c) <= 0xFF ? static_cast<char>(c) : '?');
  }
  return bytes;
}

}  // namespace

std::wstring find_editor_executable(const std::wstring& install_dir, std::wstring& error) {
  std::wstring top = platform::join_path(install_dir, kEditorExecutableName);
  if (platform::path_exists(top)) {
    return top;
  }
  std::wstring in_bin = platform::join_path(platform::join_path(install_dir, L"bin"), kEditorExecutableName);
  if (platform::path_exists(in_bin)) {
    return in_bin;
  }
  return walk_for_editor(install_dir, error);
}

bool write_version_marker(const std::wstring& editor_exe_path, const ReleaseInfo& release) {
  const std::wstring marker = platform::join_path(platform::parent_path(editor_exe_path), kVersionMarkerName);
  // The marker is written whole to a new file, then renamed into place: a
  // link already standing at its name (put there by an archive) is replaced,
  // never written through.
  if (!platform::replace_file_atomically_no_follow(marker, single_byte_text(release.version))) {
    write_log_line(L"Failed to write version marker: " + marker);
    return false;
  }
  write_log_line(L"Version marker written: " + marker + L" => " + release.version);
  return true;
}

}  // namespace kst
