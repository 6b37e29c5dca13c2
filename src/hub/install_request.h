#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "feed/release_info.h"
#include "hub/release_install_job.h"
#include "install/local_archive.h"
#include "platform/cancel_token.h"

// One install the user asked for, from the feed or from an archive on disk,
// and the one place that turns it into the job that runs it. The install
// dialog runs the job on a worker; the command line on its own thread.
namespace kst {

class HubState;

struct InstallRequest {
  // The release; for an archive on disk only its version counts.
  ReleaseInfo release;
  // When set, the archive read instead of the release's URL.
  std::optional<LocalArchive> local_archive;
  std::wstring install_dir;
};

// The install folder of a version under the parent folder the user picked:
// parent\kestrune-<version> (see release_install_folder_name).
std::wstring install_dir_for(const std::wstring& parent, std::wstring_view version);

// The parent folder an install goes to when the user names none: the one
// of the last editor the Hub installed, else current_folder.
std::wstring default_install_parent(const HubState& state, const std::wstring& current_folder);

// An archive on disk as the user describes it: its version (blanks around
// it do not count) and how its digest is to be had.
struct ArchiveInstallPlan {
  enum class Verdict {
    ready,            // archive holds what to install
    no_version,       // the version is empty
    ask_user,         // no digest: install only if the user says so (problem says why)
    bad_digest,       // the typed digest is not 64 hexadecimal digits
    bad_file_beside,  // the checksum file beside the archive names no digest (problem)
  };
  Verdict verdict = Verdict::no_version;
  LocalArchive archive;
  std::wstring problem;
};
[[nodiscard]] ArchiveInstallPlan plan_archive_install(const std::wstring& archive_path,
                                                      const std::wstring& typed_version,
                                                      const DigestChoice& choice);

// The request for an archive that plan_archive_install found ready.
InstallRequest archive_install_request(const LocalArchive& archive, const std::wstring& install_dir);

// The job that runs the request with the Hub's installer; the caller sets
// how it reports (post_progress, post_outcome).
std::unique_ptr<ReleaseInstallJob> make_install_job(const HubState& state, const InstallRequest& request,
                                                    std::shared_ptr<platform::CancelToken> cancel);

// Removes what installs of a Hub that was killed left behind (staging
// folders, partial downloads no running install holds). The window's
// primary instance calls it once it is up.
void clean_up_abandoned_installs();

}  // namespace kst
