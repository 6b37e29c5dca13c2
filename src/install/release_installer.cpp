#include "install/release_installer.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "catalogue/engine_editor_interface.h"
#include "install/archive_checksum.h"
#include "install/archive_download.h"
#include "install/archive_extraction.h"
#include "install/editor_uninstall.h"
#include "install/extracted_tree_check.h"
#include "install/install_finishing.h"
#include "install/install_staging.h"
#include "install/local_archive.h"
#include "install/mirrored_download.h"
#include "install/zip_directory.h"
#include "platform/activity_log.h"
#include "platform/file_identity.h"
#include "platform/file_tree.h"
#include "platform/http.h"
#include "platform/native_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kst {

namespace {

namespace fs = std::filesystem;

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

// What an install reads its archive from.
struct InstallSource {
  const ReleaseInfo* release = nullptr;      // from the feed
  const LocalArchive* local_file = nullptr;  // or from a file the user picked
};

constexpr wchar_t kCancelledText[] = L"Installation canceled.";

// ", Mirrors=N" for the start line; empty without mirrors.
std::wstring mirrors_text(const ReleaseInfo& release) {
  return release.mirror_urls.empty() ? std::wstring()
                                     : L", Mirrors=" + std::to_wstring(release.mirror_urls.size());
}

// One run of the pipeline. Everything it makes (the staging folder that
// becomes the install folder, folders above it, the temporary archive) is
// owned by its staging object, which removes it all on every way out that
// is not a success, an unexpected error unwinding through here included; a
// partial download that can be continued is the one thing kept.
class InstallRun {
 public:
  InstallRun(InstallSource source, const std::wstring& install_dir,
             const ReleaseInstallProgressCallback& progress, const ReleaseInstaller& installer,
             const platform::CancelToken* cancel)
      : source_(source),
        install_dir_(install_dir),
        progress_(progress),
        installer_(installer),
        cancel_(cancel) {}

  ReleaseInstallResult run();

 private:
  const std::wstring& version() const {
    return source_.release != nullptr ? source_.release->version : source_.local_file->version;
  }
  const std::wstring& expected_sha256() const {
    return source_.release != nullptr ? source_.release->sha256 : source_.local_file->sha256;
  }
  ReleaseInstallResult fail(std::wstring text);
  ReleaseInstallResult cancelled();
  bool check_source_and_folder(std::wstring& failure);
  // Fetches the archive into the private downloads folder: the download or
  // the copy of a local file.
  bool fetch(DownloadedArchive& fetched, std::wstring& failure);
  bool fetch_and_verify(std::wstring& failure);
  std::wstring space_problem(std::uint64_t archive_size, std::uint64_t still_to_write) const;
  bool check_space_for_extraction(std::wstring& failure);
  bool extract(std::wstring& failure);
  // The editor found in the staging folder; empty on failure.
  std::wstring find_staged_editor(std::wstring& failure);
  void report(InstallStage stage, int percent, bool indeterminate, const wchar_t* text) {
    report_progress(progress_, stage, percent, indeterminate, text);
  }

  InstallSource source_;
  const std::wstring& install_dir_;
  const ReleaseInstallProgressCallback& progress_;
  const ReleaseInstaller& installer_;
  const platform::CancelToken* cancel_;
  // The bytes of a cancelled download kept to be continued.
  std::uint64_t kept_bytes_ = 0;
  InstallStaging staging_;
  bool install_dir_was_there_ = false;
  std::wstring temp_archive_;
  // The verified archive, open from the check to the end of the extraction
  // so that nobody can change it in between (writes are denied on Windows;
  // on POSIX only this user can enter the folder it lies in).
  platform::InputFile verified_archive_;
};

ReleaseInstallResult InstallRun::fail(std::wstring text) {
  if (platform::cancel_requested(cancel_)) {
    return cancelled();
  }
  ReleaseInstallResult result;
  result.message = std::move(text);
  write_log_line(L"Install release failed: " + result.message);
  return result;
}

ReleaseInstallResult InstallRun::cancelled() {
  ReleaseInstallResult result;
  result.cancelled = true;
  result.message = kCancelledText;
  // What was downloaded is not lost, and the user is told so.
  if (kept_bytes_ > 0) {
    result.message += L" The download will continue from " + size_text(kept_bytes_) + L" next time.";
  }
  write_log_line(L"Install release cancelled.");
  return result;
}

bool InstallRun::check_source_and_folder(std::wstring& failure) {
  if (source_.release != nullptr) {
    if (source_.release->url.empty()) {
      failure = L"Selected release has no download URL.";
      return false;
    }
    if (source_.release->sha256.empty()) {
      failure = L"Selected release has no SHA-256 checksum.";
      return false;
    }
  } else if (source_.local_file->path.empty()) {
    failure = L"No archive was chosen.";
    return false;
  } else if (source_.local_file->sha256.empty() && !source_.local_file->install_unverified) {
    failure = L"No SHA-256 was given for the archive.";
    return false;
  }
  if (expected_sha256().empty()) {
    write_log_line(L"No SHA-256 was given: the archive is installed not verified, as the user chose.");
  } else {
    write_log_line(L"Expected SHA-256: " + expected_sha256());
  }
  switch (install_dir_state(platform::to_path(install_dir_))) {
    case FolderState::missing:
      return true;
    case FolderState::empty:
      install_dir_was_there_ = platform::is_directory(install_dir_);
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

std::wstring InstallRun::space_problem(std::uint64_t archive_size, std::uint64_t still_to_write) const {
  if (archive_size == 0) {
    return {};
  }
  // The download needs its own bytes; the extraction at least twice the
  // archive until its directory tells more. On one volume, both.
  const std::wstring downloads = platform::parent_path(temp_archive_);
  const std::uint64_t for_extraction = archive_size * 2;
  if (platform::volume_name(downloads) == platform::volume_name(staging_.folder())) {
    return disk_space_problem(staging_.folder(), still_to_write + for_extraction);
  }
  std::wstring problem = disk_space_problem(downloads, still_to_write);
  return problem.empty() ? disk_space_problem(staging_.folder(), for_extraction) : problem;
}

bool InstallRun::fetch(DownloadedArchive& fetched, std::wstring& failure) {
  if (source_.local_file != nullptr) {
    return copy_local_archive(source_.local_file->path, temp_archive_, fetched, failure, progress_, cancel_);
  }
  ArchiveDownloadOptions options;
  options.limits = installer_.download_limits;
  options.retry_pauses = installer_.retry_pauses;
  options.segment_threshold = installer_.segment_threshold;
  options.max_connections = installer_.max_connections;
  options.cancel = cancel_;
  options.release_version = source_.release->version;
  options.check_space = [this](std::uint64_t archive_size, std::uint64_t still_to_write) {
    return space_problem(archive_size, still_to_write);
  };
  return download_release_from_sources(*source_.release, temp_archive_, fetched, failure, progress_, options);
}

bool InstallRun::fetch_and_verify(std::wstring& failure) {
  // A release's part is named after its primary URL, whichever server sent
  // it, so that any mirror, now or in a later run, may continue it.
  const std::wstring key =
      source_.release != nullptr ? source_.release->url : L"file:" + source_.local_file->path;
  temp_archive_ = make_temp_archive_path(key, failure);
  if (temp_archive_.empty()) {
    return false;
  }
  if (!staging_.claim_archive(temp_archive_)) {
    failure = L"This release is already being installed.";
    return false;
  }
  write_log_line(L"Temporary archive path: " + temp_archive_);

  DownloadedArchive fetched;
  if (!fetch(fetched, failure)) {
    if (fetched.resumable) {
      staging_.keep_archive();
      std::error_code error;
      kept_bytes_ = std::filesystem::file_size(platform::to_path(temp_archive_), error);
      if (error) {
        kept_bytes_ = 0;
      }
      write_log_line(L"The part downloaded is kept to be continued: " + temp_archive_);
    }
    return false;
  }
  if (!verified_archive_.open(temp_archive_, platform::InputFile::Sharing::deny_writes)) {
    failure = L"Failed to open the downloaded archive.";
    return false;
  }
  write_log_line(L"Actual SHA-256: " + fetched.sha256);
  report(InstallStage::verifying, 100, true, L"Verifying archive checksum...");
  // A download already chose its server by this digest; the check stays here,
  // the one gate before extraction, whatever brought the archive.
  if (!expected_sha256().empty()) {
    if (!same_sha256(expected_sha256(), fetched.sha256)) {
      // Nothing was downloaded from a file the user picked: say which file.
      failure = source_.local_file != nullptr ? L"SHA-256 mismatch for the archive " +
                                                    platform::file_name(source_.local_file->path) + L"."
                                              : std::wstring(L"SHA-256 mismatch for downloaded archive.");
      return false;
    }
    write_log_line(L"SHA-256 verification succeeded.");
  }
  return !platform::cancel_requested(cancel_);
}

bool InstallRun::check_space_for_extraction(std::wstring& failure) {
  std::uint64_t size = 0;
  if (!verified_archive_.size(size)) {
    return true;
  }
  const std::optional<std::uint64_t> unpacked = zip_uncompressed_size(
      [this](std::uint64_t offset, std::size_t count, std::string& bytes) {
        bytes.resize(count);
        std::size_t got = 0;
        std::size_t total = 0;
        while (total < count &&
               verified_archive_.read_at(offset + total, bytes.data() + total, count - total, got) &&
               got > 0) {
          total += got;
        }
        bytes.resize(total);
        return true;
      },
      size);
  if (!unpacked) {
    return true;  // not a zip this reader knows: the extractor judges it
  }
  write_log_line(L"The archive holds " + std::to_wstring(*unpacked) + L" bytes uncompressed.");
  failure = disk_space_problem(staging_.folder(), *unpacked);
  return failure.empty();
}

bool InstallRun::extract(std::wstring& failure) {
  report(InstallStage::extracting, 100, true, L"Extracting archive...");
  const bool extracted = extract_release_archive(temp_archive_, staging_.folder(), failure, cancel_);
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
  return failure.empty() && !platform::cancel_requested(cancel_);
}

std::wstring InstallRun::find_staged_editor(std::wstring& failure) {
  report(InstallStage::registering, 100, true, L"Registering installed editor...");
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
  write_log_line(L"Install release started. Version=" + version() +
                 (source_.release != nullptr ? L", URL=" + platform::redacted_url(source_.release->url) +
                                                   mirrors_text(*source_.release)
                                             : L", File=" + source_.local_file->path) +
                 L", InstallDir=" + install_dir_);
  std::wstring failure;
  if (!check_source_and_folder(failure)) {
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
  report(InstallStage::preparing, 0, true, L"Preparing installation directory...");

  if (!fetch_and_verify(failure) || !check_space_for_extraction(failure) || !extract(failure)) {
    return fail(failure);
  }
  const std::wstring staged_editor = find_staged_editor(failure);
  if (staged_editor.empty()) {
    return fail(failure);
  }
  if (platform::cancel_requested(cancel_)) {
    return cancelled();
  }
  const std::wstring editor =
      platform::join_path(install_dir_, staged_editor.substr(staging_.folder().size() + 1));
  if (!staging_.commit()) {
    return fail(L"Failed to move the extracted files into " + install_dir_ + L".");
  }
  ReleaseInstallResult result;
  // Taken at once: the registration records this folder, and only this one
  // is ever removed again by the Hub.
  if (!platform::read_file_identity(install_dir_, result.install_identity)) {
    platform::remove_tree(install_dir_);
    return fail(L"Failed to read the identity of the installation folder " + install_dir_ + L".");
  }
  write_log_line(L"Editor executable found: " + editor);
  // Written in the install folder itself: a failure here leaves a working
  // install without its marker, which is no reason to undo it.
  ReleaseInfo marked;
  marked.version = version();
  write_version_marker(editor, marked);
  report(InstallStage::done, 100, false, L"Installation complete.");

  result.success = true;
  result.editor_exe_path = editor;
  result.install_dir = install_dir_;
  result.version = version();
  result.install_dir_was_there = install_dir_was_there_;
  result.verified = !expected_sha256().empty();
  result.message = result.verified ? L"Release installed successfully."
                                   : L"Release installed successfully (not verified: no SHA-256 was given).";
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

const wchar_t* install_stage_name(InstallStage stage) {
  switch (stage) {
    case InstallStage::preparing:
      return L"preparing";
    case InstallStage::downloading:
      return L"downloading";
    case InstallStage::retrying:
      return L"retrying";
    case InstallStage::copying:
      return L"copying";
    case InstallStage::verifying:
      return L"verifying";
    case InstallStage::extracting:
      return L"extracting";
    case InstallStage::registering:
      return L"registering";
    case InstallStage::done:
      return L"done";
  }
  return L"preparing";
}

void report_progress(const ReleaseInstallProgressCallback& progress, InstallStage stage, int percent,
                     bool indeterminate, const std::wstring& status_text) {
  if (!progress) {
    return;
  }
  ReleaseInstallProgress report;
  report.stage = stage;
  report.percent = percent;
  report.indeterminate = indeterminate;
  report.status_text = status_text;
  progress(report);
}

std::wstring disk_space_problem(const std::wstring& path, std::uint64_t needed) {
  std::uint64_t free_bytes = 0;
  if (!platform::free_disk_space(path, free_bytes) || free_bytes >= needed) {
    return {};
  }
  constexpr std::uint64_t kMegabyte = std::uint64_t{1024} * 1024;
  // Needed rounds up and free rounds down, so that the figures never look
  // as if they were enough.
  const std::uint64_t needed_mb = (needed + kMegabyte - 1) / kMegabyte;
  const std::uint64_t free_mb = free_bytes / kMegabyte;
  std::wstring volume = platform::volume_name(path);
  if (volume.empty()) {
    volume = platform::parent_path(path);
  }
  return L"Not enough disk space: " + std::to_wstring(needed_mb) + L" MB needed on " + volume + L", " +
         std::to_wstring(free_mb) + L" MB free.";
}

ReleaseInstallResult ReleaseInstaller::install_release(const ReleaseInfo& release,
                                                       const std::wstring& install_dir,
                                                       ReleaseInstallProgressCallback progress,
                                                       const platform::CancelToken* cancel) const {
  // The callback goes with this frame on every way out, an exception included.
  const ReleaseInstallProgressCallback owned = std::move(progress);
  InstallSource source;
  source.release = &release;
  return InstallRun(source, install_dir, owned, *this, cancel).run();
}

ReleaseInstallResult ReleaseInstaller::install_from_file(const LocalArchive& archive,
                                                         const std::wstring& install_dir,
                                                         ReleaseInstallProgressCallback progress,
                                                         const platform::CancelToken* cancel) const {
  const ReleaseInstallProgressCallback owned = std::move(progress);
  InstallSource source;
  source.local_file = &archive;
  return InstallRun(source, install_dir, owned, *this, cancel).run();
}

}  // namespace kst
