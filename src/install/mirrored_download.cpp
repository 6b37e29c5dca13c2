#include "install/mirrored_download.h"

#include <vector>

#include "install/archive_checksum.h"
#include "install/release_installer.h"
#include "platform/activity_log.h"
#include "platform/cancel_token.h"
#include "platform/http.h"

namespace kst {

namespace {

constexpr wchar_t kDigestMismatchText[] = L"SHA-256 mismatch for downloaded archive.";

// Resuming across servers: the part on disk keeps the validator (strong ETag,
// else Last-Modified) of the server that sent its first bytes, and the next
// server is asked for the rest with that validator in If-Range. It continues
// the part only when its own ETag or Last-Modified is that validator (mirrors
// that copy files with their dates, or servers whose ETag is of the bytes,
// agree); otherwise it sends the whole archive and the download starts over
// on it. A validator says nothing certain across servers, though: two files
// may share a date, and a mirror is not trusted. The release's SHA-256 still
// decides; when a download that continued an earlier part does not match,
// nothing tells which server's bytes are wrong, so the part is thrown away
// and the same server is asked once more for the whole archive: it is blamed
// only for bytes it sent alone, and a good last mirror is not passed over
// for a bad part another server left.
bool download_with_digest(const std::wstring& url, const std::wstring& expected_sha256,
                          const std::wstring& target_path, DownloadedArchive& downloaded, std::wstring& error,
                          const ReleaseInstallProgressCallback& progress,
                          const ArchiveDownloadOptions& options) {
  if (!download_release_archive(url, target_path, downloaded, error, progress, options)) {
    return false;
  }
  if (expected_sha256.empty() || same_sha256(expected_sha256, downloaded.sha256)) {
    return true;
  }
  if (downloaded.continued_part) {
    write_log_line(L"The archive continued from an earlier part does not match its SHA-256 (it has " +
                   downloaded.sha256 + L"); it is downloaded whole from " + platform::redacted_url(url) +
                   L".");
    discard_partial_download(target_path);
    downloaded = DownloadedArchive();
    if (!download_release_archive(url, target_path, downloaded, error, progress, options)) {
      return false;
    }
    if (same_sha256(expected_sha256, downloaded.sha256)) {
      return true;
    }
  }
  write_log_line(L"The archive from " + platform::redacted_url(url) +
                 L" does not match its SHA-256 (it has " + downloaded.sha256 + L").");
  discard_partial_download(target_path);
  downloaded = DownloadedArchive();
  error = kDigestMismatchText;
  return false;
}

// Logs and reports the switch to mirror number (1 for the first) of count.
void announce_mirror(std::size_t number, std::size_t count, const std::wstring& url,
                     const std::wstring& reason, const ReleaseInstallProgressCallback& progress) {
  const std::wstring position = std::to_wstring(number) + L" of " + std::to_wstring(count);
  write_log_line(L"Trying mirror " + position + L": " + platform::redacted_url(url) + L" after: " + reason);
  report_progress(progress, InstallStage::downloading, 0, true, L"Trying mirror " + position + L"...");
}

}  // namespace

std::wstring all_sources_failed_text(std::size_t mirror_count, const std::wstring& last_failure) {
  return L"Downloading the release archive failed on the primary server and " +
         std::to_wstring(mirror_count) + (mirror_count == 1 ? L" mirror" : L" mirrors") +
         L". Last failure: " + last_failure;
}

bool download_release_from_sources(const ReleaseInfo& release, const std::wstring& target_path,
                                   DownloadedArchive& downloaded, std::wstring& error,
                                   const ReleaseInstallProgressCallback& progress,
                                   const ArchiveDownloadOptions& options) {
  std::vector<std::wstring> sources{release.url};
  sources.insert(sources.end(), release.mirror_urls.begin(), release.mirror_urls.end());
  ArchiveDownloadOptions each = options;
  for (std::size_t index = 0; index < sources.size(); ++index) {
    if (index > 0) {
      announce_mirror(index, sources.size() - 1, sources[index], error, progress);
    }
    each.more_sources = index + 1 < sources.size();
    downloaded = DownloadedArchive();
    if (download_with_digest(sources[index], release.sha256, target_path, downloaded, error, progress,
                             each)) {
      return true;
    }
    if (downloaded.cancelled || downloaded.failed_here || platform::cancel_requested(options.cancel)) {
      return false;
    }
  }
  if (sources.size() > 1) {
    error = all_sources_failed_text(sources.size() - 1, error);
  }
  return false;
}

}  // namespace kst
