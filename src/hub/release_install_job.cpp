#include "hub/release_install_job.h"

#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "hub/hub_state.h"
#include "platform/activity_log.h"

namespace kst {

namespace {

constexpr wchar_t kUnexpectedError[] = L"The installation stopped because of an unexpected error.";

// A progress callback that hands each report over as a heap copy.
ReleaseInstallProgressCallback posting_callback(const PostInstallProgress& post) {
  if (!post) {
    return nullptr;
  }
  return [&post](const ReleaseInstallProgress& report) {
    auto copy = std::make_unique<ReleaseInstallProgress>(report);
    if (post(copy.get())) {
      static_cast<void>(copy.release());  // the receiver frees it now
    }
  };
}

void post_outcome(const ReleaseInstallJob& job, std::unique_ptr<ReleaseInstallOutcome> outcome) {
  if (job.post_outcome && job.post_outcome(outcome.get())) {
    static_cast<void>(outcome.release());  // the receiver frees it now
  }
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
  try {
    std::thread worker(run_release_install_job, std::move(job));
    worker.detach();
    return true;
  } catch (const std::system_error&) {
    // The thread's state held the job and has freed it.
  } catch (const std::bad_alloc&) {
  }
  error = L"Failed to start the installation thread.";
  write_log_line(L"Install release failed: " + error);
  return false;
}

void complete_release_install(HubState& state, ReleaseInstallOutcome& outcome) {
  outcome.error_text.clear();
  outcome.success = state.register_installed_editor(outcome.result, outcome.error_text);
}

}  // namespace kst
