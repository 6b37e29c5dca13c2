#include "hub/release_install_job.h"

#include <utility>

#include "hub/hub_state.h"
#include "hub/worker_thread.h"
#include "platform/activity_log.h"
#include "platform/file_identity.h"
#include "platform/file_tree.h"
#include "platform/files.h"

namespace kst {

namespace {

constexpr wchar_t kUnexpectedError[] = L"The installation stopped because of an unexpected error.";

// A progress callback that hands each report over as a heap copy.
ReleaseInstallProgressCallback posting_callback(const PostInstallProgress& post) {
  if (!post) {
    return nullptr;
  }
  return [&post](const ReleaseInstallProgress& report) {
    hand_over(post, std::make_unique<ReleaseInstallProgress>(report));
  };
}

void post_outcome(const ReleaseInstallJob& job, std::unique_ptr<ReleaseInstallOutcome> outcome) {
  hand_over(job.post_outcome, std::move(outcome));
}

std::unique_ptr<ReleaseInstallOutcome> outcome_for(const ReleaseInstallJob& job) {
  auto outcome = std::make_unique<ReleaseInstallOutcome>();
  outcome->version_text = job.release.version;
  outcome->install_dir = job.install_dir;
  return outcome;
}

}  // namespace

std::wstring release_install_folder_name(std::wstring_view version) {
  std::wstring name = L"kestrune-";
  for (const wchar_t c : version) {
    const bool replaced = c == L' ' || c == L'/' || c == L':' || c == L'\\';
    name.push_back(replaced ? L'-' : c);
  }
  return name;
}

void run_release_install_job(std::unique_ptr<ReleaseInstallJob> job) noexcept {
  if (!job) {
    return;
  }
  // The one place where anything thrown below the install is caught: the
  // stages return their failures as values, and what unwinds through them
  // (out of memory, a throwing receiver) cleans up on the way.
  try {
    ReleaseInstallResult result =
        job->local_archive
            ? job->installer.install_from_file(*job->local_archive, job->install_dir,
                                               posting_callback(job->post_progress), job->cancel.get())
            : job->installer.install_release(job->release, job->install_dir,
                                             posting_callback(job->post_progress), job->cancel.get());
    auto outcome = outcome_for(*job);
    outcome->result = std::move(result);
    post_outcome(*job, std::move(outcome));
    return;
  } catch (...) {
  }
  try {
    write_log_line(std::wstring(L"Install release failed: ") + kUnexpectedError);
    auto outcome = outcome_for(*job);
    outcome->result.message = kUnexpectedError;
    post_outcome(*job, std::move(outcome));
  } catch (...) {
    // Not even the outcome could be made: there is nothing left to report
    // with, and the thread must end quietly.
  }
}

bool start_release_install_worker(std::unique_ptr<ReleaseInstallJob> job, std::wstring& error) {
  if (start_detached_worker(run_release_install_job, std::move(job))) {
    return true;
  }
  error = L"Failed to start the installation thread.";
  write_log_line(L"Install release failed: " + error);
  return false;
}

void complete_release_install(HubState& state, ReleaseInstallOutcome& outcome) {
  outcome.error_text.clear();
  outcome.success = state.register_installed_editor(outcome.result, outcome.error_text);
}

std::unique_ptr<ReleaseInstallOutcome> run_release_install_job_here(std::unique_ptr<ReleaseInstallJob> job,
                                                                    ReleaseInstallProgressCallback progress) {
  std::unique_ptr<ReleaseInstallOutcome> outcome;
  // Delivered on this very thread: each report goes straight to the callback.
  // The record is taken only once the callback returned; one that throws
  // leaves it with the sender, which frees it while the error unwinds.
  job->post_progress = [&progress](ReleaseInstallProgress* record) {
    if (progress) {
      progress(*record);
    }
    const std::unique_ptr<ReleaseInstallProgress> taken(record);
    return true;
  };
  job->post_outcome = [&outcome](ReleaseInstallOutcome* record) {
    outcome.reset(record);
    return true;
  };
  run_release_install_job(std::move(job));
  progress = nullptr;
  return outcome;
}

void remove_unregistered_install(const ReleaseInstallResult& result) {
  // Only the very folder the install made is removed: one put in its place
  // since then is not the install's.
  platform::FileIdentity identity;
  if (platform::entry_kind(result.install_dir) != platform::EntryKind::folder ||
      !platform::read_file_identity(result.install_dir, identity) || identity != result.install_identity) {
    write_log_line(L"Install not undone, the folder is no longer the one installed: " + result.install_dir);
    return;
  }
  if (!platform::remove_tree(result.install_dir)) {
    write_log_line(L"Failed to remove the install that could not be registered: " + result.install_dir);
    return;
  }
  if (result.install_dir_was_there) {
    platform::create_directories(result.install_dir);
  }
  write_log_line(L"Install undone, it could not be registered: " + result.install_dir);
}

}  // namespace kst
