#include "install/release_installer.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/activity_log.h"
#include "catalogue/engine_editor_interface.h"
#include "install/archive_checksum.h"
#include "install/archive_download.h"
#include "install/archive_extraction.h"
#include "install/install_finishing.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/temp_file.h"

namespace kst {

namespace {

namespace fs = std::filesystem;

// Copies with the ASCII capitals A to Z lowered; nothing else changes.
std::wstring ascii_lower(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') {
      c = static_cast<wchar_t>(c - L'A' + L'a');
    }
  }
  return text;
}

bool digests_match(const std::wstring& expected, const std::wstring& actual) {
  return ascii_lower(expected) == ascii_lower(actual);
}

enum class FolderState { missing, empty, not_empty, unreadable };

// Whether the install directory may be used: missing, or an empty folder, or
// a zero-byte file (which the creation step then refuses).
FolderState install_dir_state(const fs::path& dir) {
  std::error_code error;
  const fs::file_status status = fs::status(dir, error);
  if (status.type() == fs::file_type::not_found) {
    return FolderState::missing;
  }
  if (error) {
    return FolderState::unreadable;
  }
  if (fs::is_directory(status)) {
    fs::directory_iterator entries(dir, error);
    if (error) {
      return FolderState::unreadable;
    }
    return entries == fs::directory_iterator() ? FolderState::empty : FolderState::not_empty;
  }
  if (fs::is_regular_file(status)) {
    const std::uintmax_t size = fs::file_size(dir, error);
    if (error) {
      return FolderState::unreadable;
    }
    return size == 0 ? FolderState::empty : FolderState::not_empty;
  }
  return FolderState::not_empty;
}

bool has_any_entry(const fs::path& dir) {
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  return !error && entries != fs::directory_iterator();
}

// One run of the pipeline; remembers the temporary archive so that every
// way out after the download started removes it, an unexpected error
// unwinding through here included.
class InstallRun {
 public:
  InstallRun(const ReleaseInfo& release, const std::wstring& install_dir,
             const ReleaseInstallProgressCallback& progress, const platform::HttpLimits& limits)
      : release_(release), install_dir_(install_dir), progress_(progress), limits_(limits) {}
  ~InstallRun() {
    std::wstring ignored;
    remove_archive(ignored);
  }
  InstallRun(const InstallRun&) = delete;
  InstallRun& operator=(const InstallRun&) = delete;

  ReleaseInstallResult run();

 private:
  ReleaseInstallResult fail(std::wstring text);
  ReleaseInstallResult remove_archive_and_fail(std::wstring text);
  // False (and the failure logged) when the archive is still there.
  bool remove_archive(std::wstring& failure);
  void report(int percent, bool indeterminate, const wchar_t* text) {
    report_progress(progress_, percent, indeterminate, text);
  }

  const ReleaseInfo& release_;
  const std::wstring& install_dir_;
  const ReleaseInstallProgressCallback& progress_;
  const platform::HttpLimits& limits_;
  std::wstring temp_archive_;
};

ReleaseInstallResult InstallRun::fail(std::wstring text) {
  ReleaseInstallResult result;
  result.message = std::move(text);
  write_log_line(L"Install release failed: " + result.message);
  return result;
}

bool InstallRun::remove_archive(std::wstring& failure) {
  if (temp_archive_.empty()) {
    return true;
  }
  std::error_code error;
  fs::remove(platform::to_path(temp_archive_), error);
  if (error) {
    failure = L"Failed to delete the temporary archive " + temp_archive_ + L".";
    write_log_line(failure);
    return false;
  }
  temp_archive_.clear();
  return true;
}

ReleaseInstallResult InstallRun::remove_archive_and_fail(std::wstring text) {
  // The stage's own failure is what the user needs; a failed removal is logged.
  std::wstring ignored;
  remove_archive(ignored);
  return fail(std::move(text));
}

ReleaseInstallResult InstallRun::run() {
  write_log_line(L"Install release started. Version=" + release_.version + L", URL=" + release_.url +
                 L", InstallDir=" + install_dir_);
  if (release_.url.empty()) {
    return fail(L"Selected release has no download URL.");
  }
  if (release_.sha256.empty()) {
    return fail(L"Selected release has no SHA-256 checksum.");
  }
  write_log_line(L"Expected SHA-256: " + release_.sha256);

  const fs::path dir = platform::to_path(install_dir_);
  switch (install_dir_state(dir)) {
    case FolderState::missing:
    case FolderState::empty:
      break;
    case FolderState::not_empty:
      return fail(L"Selected install directory is not empty.");
    case FolderState::unreadable:
      return fail(L"Failed to check whether the install directory " + install_dir_ + L" is empty.");
  }
  if (!platform::create_directories(install_dir_)) {
    return fail(L"Failed to create the installation directory.");
  }
  write_log_line(L"Install directory prepared: " + install_dir_);
  report(0, true, L"Preparing installation directory...");

  std::wstring error;
  temp_archive_ = make_temp_archive_path(error);
  if (temp_archive_.empty()) {
    return fail(error);
  }
  write_log_line(L"Temporary archive path: " + temp_archive_);

  if (!download_release_archive(release_.url, temp_archive_, error, progress_, limits_)) {
    return remove_archive_and_fail(error);
  }
  const std::wstring digest = compute_file_sha256(temp_archive_, error);
  if (digest.empty()) {
    return remove_archive_and_fail(error);
  }
  write_log_line(L"Actual SHA-256: " + digest);
  report(100, true, L"Verifying archive checksum...");
  if (!digests_match(release_.sha256, digest)) {
    return remove_archive_and_fail(L"SHA-256 mismatch for downloaded archive.");
  }
  write_log_line(L"SHA-256 verification succeeded.");
  report(100, true, L"Extracting archive...");

  if (!extract_release_archive(temp_archive_, install_dir_, error)) {
    return remove_archive_and_fail(error);
  }
  if (!remove_archive(error)) {
    return fail(error);
  }
  write_log_line(L"Temporary archive deleted.");

  if (!has_any_entry(dir)) {
    return fail(
        L"Archive extraction completed without errors, but the installation directory is still empty.");
  }
  write_log_line(L"Install directory contains files after extraction.");
  report(100, true, L"Registering installed editor...");

  std::wstring search_error;
  const std::wstring editor = find_editor_executable(install_dir_, search_error);
  if (!search_error.empty()) {
    return fail(search_error);
  }
  if (editor.empty() || !platform::path_exists(editor)) {
    return fail(L"Archive was extracted, but kestrune.editor.exe was not found.");
  }
  write_log_line(L"Editor executable found: " + editor);
  write_version_marker(editor, release_);
  report(100, false, L"Installation complete.");

  ReleaseInstallResult result;
  result.success = true;
  result.editor_exe_path = editor;
  result.message = L"Release installed successfully.";
  write_log_line(L"Install release completed successfully.");
  return result;
}

}  // namespace

std::wstring make_temp_archive_path(std::wstring& error) {
  std::wstring folder;
  if (!platform::temp_folder(folder)) {
    error = L"Failed to access the temporary directory.";
    return {};
  }
  std::wstring placeholder;
  if (!platform::create_unique_temp_file(folder, L"kst", placeholder)) {
    error = L"Failed to allocate a temporary archive path.";
    return {};
  }
  fs::path archive = platform::to_path(placeholder);
  std::error_code removal;
  fs::remove(archive, removal);
  if (removal) {
    error = L"Failed to delete the temporary file " + placeholder + L".";
    return {};
  }
  archive.replace_extension(".zip");
  return platform::path_text(archive);
}

void report_progress(const ReleaseInstallProgressCallback& progress, int percent, bool indeterminate,
                     const std::wstring& status_text) {
  if (!progress) {
    return;
  }
  ReleaseInstallProgress report;
  report.percent = percent;
  report.indeterminate = indeterminate;
  report.status_text = status_text;
  progress(report);
}

ReleaseInstallResult ReleaseInstaller::install_release(const ReleaseInfo& release,
                                                       const std::wstring& install_dir,
                                                       ReleaseInstallProgressCallback progress) const {
  // The callback goes with this frame on every way out, an exception included.
  const ReleaseInstallProgressCallback owned = std::move(progress);
  return InstallRun(release, install_dir, owned, download_limits).run();
}

}  // namespace kst
