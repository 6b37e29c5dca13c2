/*
 * Measures, formats and removes installed editor folders. delete_installed_editor removes the tree
 * and only then calls discard_partial_downloads_of. That function scans the downloads folder for
 * .resume state files and reads each one's version. It removes the archive beside a matching file
 * unless a running install has claimed it.
 */
#include "install/editor_uninstall.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "install/archive_download.h"
#include "install/install_staging.h"
#include "platform/activity_log.h"
#include "platform/file_tree.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kst {

std::uint64_t folder_size(const std::wstring& folder) {
  std::uint64_t total = 0;
  // A file whose size cannot be read is skipped rather than failing the total; returning true
  // keeps the walk going.
  platform::for_each_entry(folder, [&total](const std::wstring& path, platform::EntryKind kind) {
    if (kind == platform::EntryKind::file) {
      std::error_code error;
      const std::uintmax_t size = std::filesystem::file_size(platform::to_path(path), error);
      if (!error) {
        total += size;
      }
    }
    return true;
  });
  return total;
}

std::wstring size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kKilobyte = 1024;
  if (bytes < kKilobyte) {
    return std::to_wstring(bytes) + (bytes == 1 ? L" byte" : L" bytes");
  }
  const wchar_t* units[] = {L"KB", L"MB", L"GB", L"TB"};
  double value = static_cast<double>(bytes) / kKilobyte;
  std::size_t unit = 0;
  // Example: 367,212,544 bytes is 358,606 KB, still 1024 or more, so one more division gives
  // "350.2 MB". TB is the last unit whatever the size.
  while (value >= 1024.0 && unit + 1 < std::size(units)) {
    value /= 1024.0;
    ++unit;
  }
  wchar_t text[32] = {};
  // Whole kilobytes; one decimal from megabytes on.
  std::swprintf(text, std::size(text), unit == 0 ? L"%.0f %ls" : L"%.1f %ls", value, units[unit]);
  return text;
}

bool delete_installed_editor(const InstalledEditorFolder& editor, std::wstring& error) {
  if (!platform::remove_tree(editor.folder)) {
    error = L"Failed to delete " + editor.folder + L". Close any program that uses the editor and try again.";
    write_log_line(L"Failed to uninstall editor: " + editor.folder);
    return false;
  }
  write_log_line(L"Editor uninstalled: " + editor.folder);
  // Runs only after the folder is gone; a failed delete keeps the partial downloads.
  discard_partial_downloads_of(editor.version);
  return true;
}

void discard_partial_downloads_of(const std::wstring& version) {
  const std::wstring downloads = hub_downloads_folder();
  if (downloads.empty() || version.empty()) {
    return;
  }
  constexpr std::wstring_view kStateSuffix = L".resume";
  std::error_code error;
  // The scan ends quietly at the first error, whether opening the folder or advancing, so it
  // removes only what it reached.
  for (std::filesystem::directory_iterator entries(platform::to_path(downloads), error), end;
       !error && entries != end; entries.increment(error)) {
    const std::wstring state_path = platform::path_text(entries->path());
    if (!std::wstring_view(state_path).ends_with(kStateSuffix)) {
      continue;
    }
    std::string state;
    if (platform::read_file_bytes(state_path, state) && resume_state_version(state) == version) {
      // The archive is the state path without ".resume": x.zip.resume pairs with x.zip.
      const std::wstring archive = state_path.substr(0, state_path.size() - kStateSuffix.size());
      if (archive_claimed_by_running_install(archive)) {
        write_log_line(L"Partial download kept, an install in progress holds it: " + archive);
        continue;
      }
      discard_partial_download(archive);
      write_log_line(L"Partial download removed: " + archive);
    }
  }
}

}  // namespace kst
