#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "feed/release_info.h"
#include "install/archive_download.h"
#include "install/release_install_progress.h"
#include "install/release_install_result.h"
#include "platform/cancel_token.h"
#include "platform/http.h"

namespace kst {

// An archive on this machine to install from instead of the feed.
struct LocalArchive {
  std::wstring path;
  std::wstring version;  // written to the version marker
  std::wstring sha256;   // the digest to check
  // Set only when the user said to install without a digest (sha256 empty):
  // an archive without one is refused otherwise.
  bool install_unverified = false;
};

// Installs one release into one folder: download (or copy of a local
// archive), checksum, extraction, finishing. Stateless; runs on the install
// worker thread.
class ReleaseInstaller {
 public:
  // The limits of the archive download (no limit on the whole transfer: an
  // archive may be large); tests shorten them.
  platform::HttpLimits download_limits;
  // The pauses before the download's retries; tests shorten them.
  std::vector<std::chrono::milliseconds> retry_pauses{std::chrono::seconds(1), std::chrono::seconds(2),
                                                      std::chrono::seconds(4)};
  // Segmented downloads (see ArchiveDownloadOptions): tests lower the
  // threshold; one connection forces the single-connection download.
  std::uint64_t segment_threshold = ArchiveDownloadOptions().segment_threshold;
  std::size_t max_connections = ArchiveDownloadOptions().max_connections;

  // cancel, when given, stops the install at the next read or between
  // stages; the result then says cancelled.
  ReleaseInstallResult install_release(const ReleaseInfo& release, const std::wstring& install_dir,
                                       ReleaseInstallProgressCallback progress,
                                       const platform::CancelToken* cancel = nullptr) const;

  ReleaseInstallResult install_from_file(const LocalArchive& archive, const std::wstring& install_dir,
                                         ReleaseInstallProgressCallback progress,
                                         const platform::CancelToken* cancel = nullptr) const;
};

// The temporary archive path of a release's URL: "kst" + 16 hexadecimal
// digits of a hash of the URL + ".zip", in the Hub's private downloads folder
// (made when missing; nothing else is created). Empty with error set when the
// folder cannot be had. The URL is the release's primary one, never a
// mirror's: a part and its resume state keep one name whichever server sent
// them, so that another mirror or a later run continues them.
std::wstring make_temp_archive_path(const std::wstring& url, std::wstring& error);

// "Not enough disk space: N MB needed on D:, M MB free." when the volume
// that holds path has less than needed bytes free; empty otherwise (or when
// the free space cannot be read).
std::wstring disk_space_problem(const std::wstring& path, std::uint64_t needed);

// Calls progress with one report, if it holds a target.
void report_progress(const ReleaseInstallProgressCallback& progress, InstallStage stage, int percent,
                     bool indeterminate, const std::wstring& status_text);

}  // namespace kst
