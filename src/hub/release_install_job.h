#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "feed/release_info.h"
#include "install/release_install_progress.h"
#include "install/release_install_result.h"
#include "install/release_installer.h"
#include "platform/cancel_token.h"

// The one road from "install this release" to "registered and refreshed":
//   1. run_release_install_job runs the pipeline (on a worker thread started
//      by start_release_install_worker, or on the caller's thread) and hands
//      over a heap record for every progress report, then the outcome;
//   2. complete_release_install, on the thread that owns the catalogue,
//      registers the installed editor and refreshes the catalogue.
// The install dialog runs step 1 on a worker and step 2 when the outcome
// arrives; HubState::install_and_register runs both on one thread.
namespace kst {

class HubState;

// What the job hands over once, when the pipeline has ended.
struct ReleaseInstallOutcome {
  bool success = false;         // installed and registered (set by complete_release_install)
  std::wstring error_text;      // the failing step's text; empty on success
  std::wstring version_text;    // the release's version
  std::wstring install_dir;     // the job's install folder
  ReleaseInstallResult result;  // what the pipeline returned, to be registered by its receiver
};

// Hands a heap record to the receiving thread. Returns true when the receiver
// took it (it frees the record after handling); false when it could not be
// delivered, in which case the record still belongs to the sender.
using PostInstallProgress = std::function<bool(ReleaseInstallProgress* record)>;
using PostInstallOutcome = std::function<bool(ReleaseInstallOutcome* record)>;

// Created by the thread that starts the install; owned and freed by the job.
struct ReleaseInstallJob {
  ReleaseInfo release;
  // When set, the install reads this archive instead of the release's URL
  // (release.version is then the archive's version).
  std::optional<LocalArchive> local_archive;
  std::wstring install_dir;
  ReleaseInstaller installer;
  // Shared with the starter, who may cancel the install at any time.
  std::shared_ptr<platform::CancelToken> cancel;
  PostInstallProgress post_progress;
  PostInstallOutcome post_outcome;
};

// "kestrune-" + version, with every space, "/", ":" and "\" made "-".
std::wstring release_install_folder_name(std::wstring_view version);

// Runs the pipeline, posting a copy of every progress report, then posts the
// outcome. Nothing thrown gets out: an unexpected error (running out of
// memory, a progress receiver that throws) ends the install as a failure with
// "The installation stopped because of an unexpected error.". Every record it
// allocates is either taken by a post or freed here; the job is freed when it
// returns.
void run_release_install_job(std::unique_ptr<ReleaseInstallJob> job) noexcept;

// Starts one detached worker thread on run_release_install_job. False with
// error set when no thread could be started; the job is freed then too.
[[nodiscard]] bool start_release_install_worker(std::unique_ptr<ReleaseInstallJob> job, std::wstring& error);

// The catalogue's owner thread, when the outcome arrives: registers the
// installed editor and refreshes the catalogue (nothing is registered after a
// failed pipeline), then sets success and error_text.
void complete_release_install(HubState& state, ReleaseInstallOutcome& outcome);

// The job run on this thread: each progress report goes straight to
// progress; the outcome (none when the job could not hand one over). Every
// copy of progress is gone when this returns.
std::unique_ptr<ReleaseInstallOutcome> run_release_install_job_here(std::unique_ptr<ReleaseInstallJob> job,
                                                                    ReleaseInstallProgressCallback progress);

// Removes the install folder a pipeline made when its editor could not be
// registered: only the very folder it made (its identity), never one put in
// its place since; an empty folder that was there before is made again.
void remove_unregistered_install(const ReleaseInstallResult& result);

}  // namespace kst
