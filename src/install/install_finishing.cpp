#include "install/install_finishing.h"

#include "catalogue/engine_editor_interface.h"
#include "platform/activity_log.h"
#include "platform/file_replace.h"
#include "platform/file_tree.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kst {

namespace {

// The walk of the extracted tree. Returns the editor's path or empty; a
// folder that cannot be listed sets error.
std::wstring walk_for_editor(const std::wstring& install_dir, std::wstring& error) {
  std::wstring found;
  std::wstring last_seen = install_dir;
  const bool listed =
      platform::for_each_entry(install_dir, [&](const std::wstring& path, platform::EntryKind kind) {
        last_seen = path;
        if (kind == platform::EntryKind::file && platform::file_name(path) == kEditorExecutableName) {
          found = path;
          return false;
        }
        return true;
      });
  if (!listed && found.empty()) {
    error = L"Failed to search for " + std::wstring(kEditorExecutableName) + L" in " + last_seen + L".";
  }
  return found;
}

}  // namespace

std::wstring find_editor_executable(const std::wstring& install_dir, std::wstring& error) {
  // Only a regular file counts, never a link: an archive's link could lead
  // to any program on the machine.
  std::wstring top = platform::join_path(install_dir, kEditorExecutableName);
  if (platform::entry_kind(top) == platform::EntryKind::file) {
    return top;
  }
  std::wstring in_bin = platform::join_path(platform::join_path(install_dir, L"bin"), kEditorExecutableName);
  if (platform::entry_kind(platform::parent_path(in_bin)) == platform::EntryKind::folder &&
      platform::entry_kind(in_bin) == platform::EntryKind::file) {
    return in_bin;
  }
  return walk_for_editor(install_dir, error);
}

bool write_version_marker(const std::wstring& editor_exe_path, const ReleaseInfo& release) {
  const std::wstring marker = platform::join_path(platform::parent_path(editor_exe_path), kVersionMarkerName);
  // The marker is written whole to a new file, then renamed into place: a
  // link already standing at its name (put there by an archive) is replaced,
  // never written through.
  if (!platform::replace_file_atomically_no_follow(marker, platform::wide_to_utf8(release.version))) {
    write_log_line(L"Failed to write version marker: " + marker);
    return false;
  }
  write_log_line(L"Version marker written: " + marker + L" => " + release.version);
  return true;
}

}  // namespace kst
