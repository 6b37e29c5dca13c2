// The install the dialog runs: started on a worker, its progress and its end
// received on the window's thread, cancelled on request.
// clang-format off
#include "ui/release_dialog_window.h"  // first: it brings windows.h, which shlobj.h needs
// clang-format on

#include <shlobj.h>

#include <memory>
#include <string>
#include <utility>

#include "hub/hub_state.h"
#include "hub/install_request.h"
#include "platform/activity_log.h"
#include "platform/paths.h"
#include "ui/gui_thread_post.h"
#include "ui/hub_app.h"
#include "ui/window_controls.h"

namespace kst::ui {

void ReleaseDialog::_on_install_selected() {
  const int row = release_list.selected_row();
  if (row < 0) {
    _show_message(L"Select a release first.", kWarningBox);
    return;
  }
  const std::vector<ReleaseInfo>& releases = _shown_releases();
  if (static_cast<std::size_t>(row) >= releases.size()) {
    return;
  }
  if (from_disk_) {
    // Again, after a failure: the archive and its folder were chosen before.
    _start_install(releases.front(), start_.local_archive, start_.install_dir);
    return;
  }
  const ReleaseInfo& release = releases[static_cast<std::size_t>(row)];
  if (!_install_again_confirmed(release)) {
    return;
  }
  std::wstring parent_folder;
  if (!dialogs->pick_folder({window, L"Select a parent folder for the editor installation",
                             BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, hub_state->last_install_parent()},
                            parent_folder) ||
      parent_folder.empty()) {
    _set_status(L"Installation canceled.");
    return;
  }
  _start_install(release, std::nullopt, install_dir_for(parent_folder, release.version));
}

bool ReleaseDialog::_install_again_confirmed(const ReleaseInfo& release) {
  const std::optional<InstalledVersion> installed = hub_state->installed_version(release.version);
  if (!installed) {
    return true;
  }
  // Asked, not only told: a second copy elsewhere is a real need (one kept
  // beside a project, one on another drive), but never the default.
  const std::wstring already = already_installed_text(release.version, *installed);
  const int choice = dialogs->choose({window,
                                      kReleaseDialogTitle,
                                      already,
                                      L"Installing it again puts a second copy in another folder; the Hub "
                                      L"lists both.",
                                      {L"Install again elsewhere"},
                                      L"Cancel",
                                      kNoChoice,
                                      false});
  if (choice != 0) {
    _set_status(already);
    return false;
  }
  return true;
}

void ReleaseDialog::_start_install(const ReleaseInfo& release,
                                   const std::optional<LocalArchive>& local_archive,
                                   const std::wstring& install_dir) {
  if (const std::wstring problem = hub_state->install_target_problem(install_dir, release.version);
      !problem.empty()) {
    _set_status(problem);
    _show_message(problem, kWarningBox);
    return;
  }
  _set_status(L"Installing " + release.version + L" to " + install_dir + L"...");
  _set_busy(true);

  install_cancel = std::make_shared<platform::CancelToken>();
  std::unique_ptr<ReleaseInstallJob> job =
      make_install_job(*hub_state, {release, local_archive, install_dir}, install_cancel);
  const HWND target = window;
  job->post_progress = window_poster<ReleaseInstallProgress>(target, kInstallProgressMessage);
  job->post_outcome = window_poster<ReleaseInstallOutcome>(target, kInstallFinishedMessage);
  std::wstring error;
  if (!start_release_install_worker(std::move(job), error)) {
    _set_busy(false);
    _set_status(error);
  }
}

void ReleaseDialog::_on_install_progress(std::unique_ptr<ReleaseInstallProgress> report) {
  progress_strip.show(report->percent, report->indeterminate);
  if (install_cancel && install_cancel->requested()) {
    return;  // the status line says the install is being cancelled
  }
  if (report->indeterminate || report->text_has_percent) {
    _set_status(report->status_text);
  } else {
    _set_status(report->status_text + L" (" + std::to_wstring(report->percent) + L"%)");
  }
}

void ReleaseDialog::_on_install_finished(std::unique_ptr<ReleaseInstallOutcome> outcome) {
  _set_busy(false);
  install_cancel.reset();
  if (outcome->result.cancelled) {
    // Nothing was installed and the user asked for that: no box.
    _set_status(outcome->result.message);
    return;
  }
  // The worker only installed: the editor is registered here, on the thread
  // that owns the catalogue, then the catalogue is refreshed once more.
  complete_release_install(*hub_state, *outcome);
  hub_state->refresh_catalogue();
  if (outcome->success) {
    installed_editor_ = outcome->result.editor_exe_path;
    _set_status(outcome->result.message);
    _show_message(L"Installed " + outcome->version_text + L" to:\n" + outcome->install_dir +
                      (outcome->result.verified ? L"" : L"\n\nNot verified: no SHA-256 was given."),
                  kInformationBox);
    DestroyWindow(window);
    return;
  }
  _set_status(L"Install failed. See Kestrune Hub.log for details.\n" + outcome->error_text);
  _show_message(outcome->error_text, kErrorBox);
}

void ReleaseDialog::_request_cancel() {
  if (!install_cancel || install_cancel->requested()) {
    return;
  }
  install_cancel->request();
  _set_status(L"Canceling installation...");
  EnableWindow(close_button, FALSE);
}

}  // namespace kst::ui
