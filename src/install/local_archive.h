#pragma once

#include <string>

#include "install/archive_download.h"
#include "install/release_install_progress.h"
#include "platform/cancel_token.h"

namespace kst {

// Copies an archive the user picked into a new file at target_path (in the
// Hub's private downloads folder, where nobody else can change it), hashing
// the bytes as they are written and reporting progress. The result is as a
// download's (never resumable). True when the whole file was copied; on
// failure sets error, logs it and removes what was written.
bool copy_local_archive(const std::wstring& source_path, const std::wstring& target_path,
                        DownloadedArchive& copied, std::wstring& error,
                        const ReleaseInstallProgressCallback& progress, const platform::CancelToken* cancel);

}  // namespace kst
