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
  std::wstring parent_folder;
  if (!dialogs->pick_folder({window, L"Select a parent folder for the editor installation",
                             BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, hub_state->last_install_parent()},
                            parent_folder) ||
      parent_folder.empty()) {
    _set_status(L"Installation canceled.");
    return;
  }

  const ReleaseInfo& release = releases[static_cast<std::size_t>(row)];
  _start_install(release, std::nullopt, install_dir_for(parent_folder, release.version));
}

void ReleaseDialog::_start_install(const ReleaseInfo& release,
                                   const std::optional<LocalArchive>& local_archive,
                                   const std::wstring& install_dir) {
  if (const std::wstring problem = hub_state->install_target_problem(install_dir); !problem.empty()) {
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
