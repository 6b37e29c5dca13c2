// The Installs page's disk use: the editors' sizes, "Clean up..." and
// "Clear downloads". Every decision is the core's (hub/prune_plan.h,
// install/partial_downloads.h); the window shows it and asks.
// clang-format off
#include "ui/hub_app.h"  // first: it brings windows.h, which the headers below need
// clang-format on

#include "hub/folder_size_cache.h"
#include "hub/prune_plan.h"
#include "install/editor_uninstall.h"
#include "install/partial_downloads.h"
#include "ui/gui_thread_post.h"
#include "ui/window_controls.h"
#include "ui/window_messages.h"

namespace kst::ui {

void HubApp::_update_disk_use() {
  // A handful of files in the Hub's own folder: listed on this thread.
  const std::uint64_t freeable = freeable_bytes(list_partial_downloads());
  const std::wstring caption =
      freeable == 0 ? std::wstring(L"Clear downloads") : L"Clear downloads (" + size_text(freeable) + L")";
  if (caption != control_text(clear_downloads_button, 256)) {
    SetWindowTextW(clear_downloads_button, caption.c_str());
  }
  const bool had_keyboard = GetFocus() == clear_downloads_button;
  EnableWindow(clear_downloads_button, freeable > 0 ? TRUE : FALSE);
  if (had_keyboard && freeable == 0) {
    SetFocus(engine_list);
  }
  _measure_editor_sizes();
}

void HubApp::_measure_editor_sizes() {
  if (editor_sizes_running) {
    editor_sizes_again = true;
    return;
  }
  auto job = std::make_unique<EditorSizesJob>();
  job->engines = state.engines;
  job->records = state.install_records();
  job->cache_file = folder_sizes_path(state.settings_file_path());
  job->generation = ++editor_sizes_generation;
  job->post_result = window_poster<EditorSizesResult>(main_window, kEditorSizesMessage);
  // Without a thread the cards show no sizes; nothing else depends on them.
  editor_sizes_running = start_editor_sizes_worker(std::move(job));
}

void HubApp::_take_editor_sizes(std::unique_ptr<EditorSizesResult> result) {
  editor_sizes_running = false;
  if (result) {
    engines_.show_sizes(result->executables, result->sizes);
  }
  if (editor_sizes_again) {
    editor_sizes_again = false;
    _measure_editor_sizes();
  }
}

void HubApp::clean_up_editors() {
  // The sizes the cards show; one not measured yet counts for nothing.
  std::vector<std::optional<std::uint64_t>> sizes;
  for (const EngineEntry& engine : state.engines) {
    sizes.push_back(engines_.size_of(engine.editor_exe_path));
  }
  const PrunePlan plan = plan_prune(state.projects, state.engines, state.install_records(), 1, sizes);
  const std::size_t going = plan.going();
  if (going == 0) {
    show_message(prune_summary(plan), MB_ICONINFORMATION | MB_OK);
    return;
  }
  const ChoiceRequest ask{main_window,
                          kMainWindowTitle,
                          L"Uninstall the editors no project needs?",
                          prune_summary(plan),
                          {L"Uninstall " + std::to_wstring(going) +
                           (going == 1 ? L" editor (" : L" editors (") + size_text(plan.bytes_freed) + L")"}};
  if (dialogs.choose(ask) != 0) {
    return;
  }
  std::wstring failures;
  for (const PruneRemoval& removal : carry_out_prune(state, plan)) {
    if (!removal.removed) {
      failures += (failures.empty() ? L"" : L"\n") + removal.item.version + L": " + removal.error;
    }
  }
  refresh_lists();
  if (!failures.empty()) {
    _show_error(failures);
  }
}

void HubApp::clear_downloads() {
  const PartialDownloadCleaning cleaning = clean_partial_downloads();
  _update_disk_use();
  if (!cleaning.failed.empty()) {
    _show_error(cleaning_text(cleaning));
  } else {
    show_message(cleaning_text(cleaning), MB_ICONINFORMATION | MB_OK);
  }
}

}  // namespace kst::ui
