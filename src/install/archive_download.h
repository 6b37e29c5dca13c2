#pragma once

#include <cstdint>
#include <string>

#include "install/release_install_progress.h"
#include "platform/http.h"

namespace kst {

// What a finished download wrote.
struct DownloadedArchive {
  std::wstring sha256;  // of the bytes written, 64 lower-case hexadecimal digits
  std::uint64_t size = 0;
};

// Downloads a release archive with one GET into a new file at target_path,
// hashing the bytes as they are written, reporting progress and logging each
// step. The file is created exclusively: anything already at the path (a
// planted link included) makes the download fail, and no file is created for
// a non-2xx answer. True when the whole body was written; on failure sets
// error, logs it and leaves any partly written file in place (the caller
// removes it).
bool download_release_archive(const std::wstring& url, const std::wstring& target_path,
                              DownloadedArchive& downloaded, std::wstring& error,
                              const ReleaseInstallProgressCallback& progress,
                              const platform::HttpLimits& limits = platform::HttpLimits());

}  // namespace kst
