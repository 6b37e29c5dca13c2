#include "install/editor_uninstall.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/activity_log.h"
#include "app/release_install_job.h"
#include "catalogue/engine_editor_interface.h"
#include "install/archive_download.h"
#include "install/install_staging.h"
#include "platform/file_tree.h"
#include "platform/files.h"
#include "platform/native_file.h"
#include "platform/paths.h"

namespace kst {

namespace {

// A marker is one short line; anything longer is no marker the Hub wrote.
constexpr std::size_t kMarkerLimit = 256;

// The marker's text: its first line without surrounding blanks, one
// character per byte as the installer wrote it; empty when unreadable.
std::wstring read_marker_text(const std::wstring& marker) {
  if (platform::entry_kind(marker) != platform::EntryKind::file) {
    return {};
  }
  platform::InputFile file;
  char buffer[kMarkerLimit + 1] = {};
  std::size_t count = 0;
  if (!file.open(marker) || !file.read(buffer, sizeof(buffer), count) || count > kMarkerLimit) {
    return {};
  }
  std::string_view line(buffer, count);
  line = line.substr(0, line.find_first_of("\r\n"));
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!line.empty() && blank(line.front())) {
    line.remove_prefix(1);
  }
  while (!line.empty() && blank(line.back())) {
    line.remove_suffix(1);
  }
  std::wstring text;
  for (const char c : line) {
    text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }
  return text;
}

}  // namespace

bool find_installed_editor_folder(const std::wstring& editor_exe_path, InstalledEditorFolder& found) {
  if (platform::entry_kind(editor_exe_path) != platform::EntryKind::file) {
    return false;
  }
  std::wstring folder = platform::parent_path(editor_exe_path);
  const std::wstring version = read_marker_text(platform::join_path(folder, kVersionMarkerName));
  if (version.empty()) {
    return false;
  }
  const std::wstring expected_name = release_install_folder_name(version);
  // Upwards from the executable's folder, each step a real folder: a link on
  // the way could make the folder deleted another than the one it seems.
  for (int up = 0; up < 64 && !folder.empty(); ++up) {
    if (platform::entry_kind(folder) != platform::EntryKind::folder) {
      return false;
    }
    if (platform::file_name(folder) == expected_name) {
      found.folder = folder;
      found.version = version;
      return true;
    }
    const std::wstring above = platform::parent_path(folder);
    if (above == folder) {
      return false;
    }
    folder = above;
  }
  return false;
}

std::uint64_t folder_size(const std::wstring& folder) {
  std::uint64_t total = 0;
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
  for (std::filesystem::directory_iterator entries(platform::to_path(downloads), error), end;
       !error && entries != end; entries.increment(error)) {
    const std::wstring state_path = platform::path_text(entries->path());
    if (!std::wstring_view(state_path).ends_with(kStateSuffix)) {
      continue;
    }
    std::string state;
    if (platform::read_file_bytes(state_path, state) && resume_state_version(state) == version) {
      const std::wstring archive = state_path.substr(0, state_path.size() - kStateSuffix.size());
      discard_partial_download(archive);
      write_log_line(L"Partial download removed: " + archive);
    }
  }
}

}  // namespace kst
