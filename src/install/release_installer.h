#pragma once

#include <string>

#include "feed/release_info.h"
#include "install/release_install_progress.h"
#include "install/release_install_result.h"
#include "platform/http.h"

namespace kst {

// Installs one release into one folder: download, checksum, extraction,
// finishing. Stateless; runs on the install worker thread.
class ReleaseInstaller {
 public:
  // The limits of the archive download (no limit on the whole transfer: an
  // archive may be large); tests shorten them.
  platform::HttpLimits download_limits;

  ReleaseInstallResult install_release(const ReleaseInfo& release, const std::wstring& install_dir,
                                       ReleaseInstallProgressCallback progress) const;
};

// The temporary archive path of a release's URL: "kst" + 16 hexadecimal
// digits of a hash of the URL + ".zip", in the Hub's private downloads folder
// (made when missing; nothing else is created). Empty with error set when the
// folder cannot be had.
std::wstring make_temp_archive_path(const std::wstring& url, std::wstring& error);

// Calls progress with one report, if it holds a target.
void report_progress(const ReleaseInstallProgressCallback& progress, int percent, bool indeterminate,
                     const std::wstring& status_text);

}  // namespace kst
