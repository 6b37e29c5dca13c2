#include "install/release_installer.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/activity_log.h"
#include "catalogue/engine_editor_interface.h"
#include "install/archive_checksum.h"
#include "install/archive_download.h"
#include "install/archive_extraction.h"
#include "install/extracted_tree_check.h"
#include "install/install_finishing.h"
#include "install/install_staging.h"
#include "platform/native_file.h"
#include "platform/paths.h"
#include "platform/text.h"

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

bool has_any_entry(const std::wstring& dir) {
  std::error_code error;
  fs::directory_iterator entries(platform::to_path(dir), error);
  return !error && entries != fs::directory_iterator();
}

// One run of the pipeline. Everything it makes (the staging folder that
// becomes the install folder, folders above it, the temporary archive) is
// owned by its staging object, which removes it all on every way out that
// is not a success, an unexpected error unwinding through here included.
class InstallRun {
 public:
  InstallRun(const ReleaseInfo& release, const std::wstring& install_dir,
             const ReleaseInstallProgressCallback& progress, const platform::HttpLimits& limits)
      : release_(release), install_dir_(install_dir), progress_(progress), limits_(limits) {}

  ReleaseInstallResult run();

 private:
  ReleaseInstallResult fail(std::wstring text);
  bool check_release_and_folder(std::wstring& failure);
  bool download_and_verify(std::wstring& failure);
  bool extract(std::wstring& failure);
  // The editor found in the staging folder; empty on failure.
  std::wstring find_staged_editor(std::wstring& failure);
  void report(int percent, bool indeterminate, const wchar_t* text) {
    report_progress(progress_, percent, indeterminate, text);
  }

  const ReleaseInfo& release_;
  const std::wstring& install_dir_;
  const ReleaseInstallProgressCallback& progress_;
  const platform::HttpLimits& limits_;
  InstallStaging staging_;
  std::wstring temp_archive_;
  // The verified archive, open from the check to the end of the extraction
  // so that nobody can change it in between (writes are denied on Windows;
  // on POSIX only this user can enter the folder it lies in).
  platform::InputFile verified_archive_;
};

ReleaseInstallResult InstallRun::fail(std::wstring text) {
  ReleaseInstallResult result;
  result.message = std::move(text);
  write_log_line(L"Install release failed: " + result.message);
  return result;
}

bool InstallRun::check_release_and_folder(std::wstring& failure) {
  if (release_.url.empty()) {
    failure = L"Selected release has no download URL.";
    return false;
  }
  if (release_.sha256.empty()) {
    failure = L"Selected release has no SHA-256 checksum.";
    return false;
  }
  write_log_line(L"Expected SHA-256: " + release_.sha256);
  switch (install_dir_state(platform::to_path(install_dir_))) {
    case FolderState::missing:
    case FolderState::empty:
      return true;
    case FolderState::not_empty:
      failure = L"Selected install directory is not empty.";
      return false;
    case FolderState::unreadable:
      failure = L"Failed to check whether the install directory " + install_dir_ + L" is empty.";
      return false;
  }
  return false;
}

bool InstallRun::download_and_verify(std::wstring& failure) {
  temp_archive_ = make_temp_archive_path(release_.url, failure);
  if (temp_archive_.empty()) {
    return false;
  }
  if (!staging_.claim_archive(temp_archive_)) {
    failure = L"This release is already being installed.";
    return false;
  }
  // Whatever stands at the name now is a leftover of an install that ended
  // without removing it (only this user can write in the folder): go.
  platform::remove_file(temp_archive_);
  write_log_line(L"Temporary archive path: " + temp_archive_);

  DownloadedArchive downloaded;
  if (!download_release_archive(release_.url, temp_archive_, downloaded, failure, progress_, limits_)) {
    return false;
  }
  if (!verified_archive_.open(temp_archive_, platform::InputFile::Sharing::deny_writes)) {
    failure = L"Failed to open the downloaded archive.";
    return false;
  }
  write_log_line(L"Actual SHA-256: " + downloaded.sha256);
  report(100, true, L"Verifying archive checksum...");
  if (!digests_match(release_.sha256, downloaded.sha256)) {
    failure = L"SHA-256 mismatch for downloaded archive.";
    return false;
  }
  write_log_line(L"SHA-256 verification succeeded.");
  return true;
}

bool InstallRun::extract(std::wstring& failure) {
  report(100, true, L"Extracting archive...");
  const bool extracted = extract_release_archive(temp_archive_, staging_.folder(), failure);
  verified_archive_ = platform::InputFile();
  if (!extracted) {
    return false;
  }
  if (!staging_.remove_archive()) {
    failure = L"Failed to delete the temporary archive " + temp_archive_ + L".";
    write_log_line(failure);
    return false;
  }
  write_log_line(L"Temporary archive deleted.");
  if (!has_any_entry(staging_.folder())) {
    failure = L"Archive extraction completed without errors, but the installation directory is still empty.";
    return false;
  }
  write_log_line(L"Install directory contains files after extraction.");
  // Links are checked before anything is read or written through them.
  failure = check_extracted_tree(staging_.folder());
  return failure.empty();
}

std::wstring InstallRun::find_staged_editor(std::wstring& failure) {
  report(100, true, L"Registering installed editor...");
  std::wstring search_error;
  std::wstring editor = find_editor_executable(staging_.folder(), search_error);
  if (!search_error.empty()) {
    failure = search_error;
    return {};
  }
  if (editor.empty() || !is_regular_file_inside(editor, staging_.folder())) {
    failure = L"Archive was extracted, but kestrune.editor.exe was not found.";
    return {};
  }
  return editor;
}

ReleaseInstallResult InstallRun::run() {
  write_log_line(L"Install release started. Version=" + release_.version + L", URL=" + release_.url +
                 L", InstallDir=" + install_dir_);
  std::wstring failure;
  if (!check_release_and_folder(failure)) {
    return fail(failure);
  }
  sweep_abandoned_installs();
  // Made before the download, so that a place that cannot be written to
  // fails at once instead of after the whole archive came.
  if (!staging_.create(install_dir_, failure)) {
    return fail(failure);
  }
  write_log_line(L"Install directory prepared: " + install_dir_);
  write_log_line(L"Staging folder: " + staging_.folder());
  report(0, true, L"Preparing installation directory...");

  if (!download_and_verify(failure) || !extract(failure)) {
    return fail(failure);
  }
  const std::wstring staged_editor = find_staged_editor(failure);
  if (staged_editor.empty()) {
    return fail(failure);
  }
  const std::wstring editor =
      platform::join_path(install_dir_, staged_editor.substr(staging_.folder().size() + 1));
  if (!staging_.commit()) {
    return fail(L"Failed to move the extracted files into " + install_dir_ + L".");
  }
  write_log_line(L"Editor executable found: " + editor);
  // Written in the install folder itself: a failure here leaves a working
  // install without its marker, which is no reason to undo it.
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

std::wstring make_temp_archive_path(const std::wstring& url, std::wstring& error) {
  const std::wstring folder = hub_downloads_folder();
  if (folder.empty()) {
    error = L"Failed to allocate a temporary archive path.";
    return {};
  }
  // FNV-1a over the URL's bytes: the same release always gets the same name.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char byte : platform::wide_to_utf8(url)) {
    hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3ULL;
  }
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring name = L"kst";
  for (int shift = 60; shift >= 0; shift -= 4) {
    name.push_back(kDigits[(hash >> shift) & 0xF]);
  }
  return platform::join_path(folder, name + L".zip");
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
