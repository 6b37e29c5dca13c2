#pragma once

#include <string>

#include "install/release_install_progress.h"
#include "platform/http.h"

namespace kst {

// Downloads a release archive with one GET into target_path, reporting
// progress and logging each step. True when the whole body was written; on
// failure sets error, logs it and leaves any partly written file in place (the
// caller removes it). No file is created for a non-2xx answer.
bool download_release_archive(const std::wstring& url, const std::wstring& target_path, std::wstring& error,
                              const ReleaseInstallProgressCallback& progress,
                              const platform::HttpLimits& limits = platform::HttpLimits());

}  // namespace kst
