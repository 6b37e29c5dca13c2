#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "feed/release_info.h"
#include "install/release_install_progress.h"
#include "install/release_installer.h"

// The hand-off between the install dialog and its worker thread, apart from
// the windows: the worker runs the install pipeline alone and posts heap
// records; the GUI thread registers the new editor when the outcome arrives,
// so the hub state is only ever touched by the GUI thread.
namespace kst {

class HubState;

// What the worker posts once, when the pipeline has ended.
struct ReleaseInstallOutcome {
  bool success = false;         // installed and registered (set by complete_release_install)
  std::wstring error_text;      // the failing step's text; empty on success
  std::wstring version_text;    // the release's version
  std::wstring install_dir;     // the job's install folder
  ReleaseInstallResult result;  // what the pipeline returned, to be registered on the GUI thread
};

// Hands a heap record to the receiving thread. Returns true when the receiver
// took it (it frees the record after handling); false when it could not be
// delivered, in which case the record still belongs to the sender.
using PostInstallProgress = std::function<bool(ReleaseInstallProgress* record)>;
using PostInstallOutcome = std::function<bool(ReleaseInstallOutcome* record)>;

// Created by the GUI thread; owned and freed by the worker thread.
struct ReleaseInstallJob {
  ReleaseInfo release;
  std::wstring install_dir;
  ReleaseInstaller installer;
  PostInstallProgress post_progress;
  PostInstallOutcome post_outcome;
};

// "kestrune-" + version, with every space, "/", ":" and "\" made "-".
std::wstring release_install_folder_name(std::wstring_view version);

// The worker's whole life: runs the pipeline, posting a copy of every progress
// report, then posts the outcome. Every record it allocates is either taken
// by a post or freed here; the job is freed when it returns.
void run_release_install_job(std::unique_ptr<ReleaseInstallJob> job) noexcept;

// Starts one detached worker thread on the job. False with error set when no
// thread could be started; the job is freed then too.
[[nodiscard]] bool start_release_install_worker(std::unique_ptr<ReleaseInstallJob> job, std::wstring& error);

// GUI thread, when the outcome arrives: registers the installed editor and
// refreshes the catalogue (nothing is registered after a failed pipeline),
// then sets success and error_text.
void complete_release_install(HubState& state, ReleaseInstallOutcome& outcome);

}  // namespace kst
