/*
 * Turns what the user asked for into install requests and jobs: the folder for a version, the
 * default parent folder, the verdict on an archive on disk, and the job built with the Hub's
 * installer.
 */
#include "hub/install_request.h"

#include <utility>

#include "hub/hub_state.h"
#include "install/install_staging.h"
#include "platform/paths.h"

namespace kst {

namespace {

std::wstring trimmed(const std::wstring& text) {
  // Strips only spaces and tabs from both ends; text made only of blanks gives an empty string.
  const std::size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

}  // namespace

std::wstring install_dir_for(const std::wstring& parent, std::wstring_view version) {
  return platform::join_path(parent, release_install_folder_name(version));
}

std::wstring default_install_parent(const HubState& state, const std::wstring& current_folder) {
  const std::wstring last = state.last_install_parent();
  // When no editor the Hub installed is still registered, current_folder is used.
  return last.empty() ? current_folder : last;
}

ArchiveInstallPlan plan_archive_install(const std::wstring& archive_path, const std::wstring& typed_version,
                                        const DigestChoice& choice) {
  ArchiveInstallPlan plan;
  plan.archive.path = archive_path;
  plan.archive.version = trimmed(typed_version);
  // A blank version stops the plan before the archive is checked, so the verdict stays no_version.
  if (plan.archive.version.empty()) {
    plan.problem = L"Enter the version of the editor in the archive.";
    return plan;
  }
  const LocalArchiveCheck check = decide_local_archive_check(archive_path, choice);
  // problem is copied for every verdict, not only the failing ones.
  plan.problem = check.problem;
  switch (check.verdict) {
    case LocalArchiveCheck::Verdict::verify:
      // Only a verified archive carries its digest; an unverified one is marked to install without
      // one.
      plan.archive.sha256 = check.digest;
      plan.verdict = ArchiveInstallPlan::Verdict::ready;
      break;
    case LocalArchiveCheck::Verdict::unverified:
      plan.archive.install_unverified = true;
      plan.verdict = ArchiveInstallPlan::Verdict::ready;
      break;
    case LocalArchiveCheck::Verdict::ask_user:
      plan.verdict = ArchiveInstallPlan::Verdict::ask_user;
      break;
    case LocalArchiveCheck::Verdict::bad_digest:
      plan.verdict = ArchiveInstallPlan::Verdict::bad_digest;
      break;
    case LocalArchiveCheck::Verdict::bad_file_beside:
      plan.verdict = ArchiveInstallPlan::Verdict::bad_file_beside;
      break;
  }
  return plan;
}

InstallRequest archive_install_request(const LocalArchive& archive, const std::wstring& install_dir) {
  InstallRequest request;
  // For an archive only the release's version is filled; local_archive being set makes the job
  // read the file instead of a URL.
  request.release.version = archive.version;
  request.local_archive = archive;
  request.install_dir = install_dir;
  return request;
}

std::unique_ptr<ReleaseInstallJob> make_install_job(const HubState& state, const InstallRequest& request,
                                                    std::shared_ptr<platform::CancelToken> cancel) {
  auto job = std::make_unique<ReleaseInstallJob>();
  job->release = request.release;
  job->local_archive = request.local_archive;
  job->install_dir = request.install_dir;
  job->installer = state.installer();
  job->cancel = std::move(cancel);
  return job;
}

void clean_up_abandoned_installs() { sweep_abandoned_installs(); }

}  // namespace kst
