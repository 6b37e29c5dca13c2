#pragma once

#include <cstddef>
#include <string>

#include "feed/release_info.h"
#include "install/archive_download.h"
#include "install/release_install_progress.h"

namespace kst {

// Downloads a release's archive into target_path from its URL and, while
// that fails, from each of its mirror URLs in turn (see
// download_release_archive for one server). Whatever ends a server's try
// passes to the next: a refused or dropped connection after its retries, a
// time-out, an error status, a refused certificate, or bytes whose SHA-256
// is not the release's. A part one server left is continued by the next
// when that server names the part's validator as its own; each switch is
// logged with the redacted URL.
//
// True when a server's bytes have the release's SHA-256 (any bytes when the
// release has none); downloaded then describes that download. On failure
// error is the one server's text, or all_sources_failed_text with the last
// server's; a part that can be continued stays (resumable says so), a file
// of another digest never does. A failure of this machine (a full disk, say)
// or a cancel ends it at once.
bool download_release_from_sources(const ReleaseInfo& release, const std::wstring& target_path,
                                   DownloadedArchive& downloaded, std::wstring& error,
                                   const ReleaseInstallProgressCallback& progress,
                                   const ArchiveDownloadOptions& options);

// The failure of a download from the primary server and mirror_count
// mirrors, naming the last server's failure.
std::wstring all_sources_failed_text(std::size_t mirror_count, const std::wstring& last_failure);

}  // namespace kst
