// The main window's lists: their selections, and following settings.json
// when another Hub program changes it.
// clang-format off
#include "ui/hub_app.h"  // first: it brings windows.h, which the headers below need
// clang-format on

#include "platform/paths.h"

namespace kst::ui {

std::size_t HubApp::selected_project() const { return projects_.selected_project(); }

void HubApp::select_project(std::size_t index) {
  projects_.select_project(index, state.projects);
  _update_engine_selector();
}

void HubApp::reload_changed_catalogue() {
  // The lists keep their selections on the same project and editor,
  // wherever the new catalogue puts them.
  if (state.reload_if_changed()) {
    refresh_lists();
  }
}

void HubApp::_watch_catalogue() {
  if (!catalogue_change) {
    // The folder appears with the first save of any Hub program; until the
    // notification can be had, the file itself is compared.
    const std::wstring folder = platform::parent_path(state.settings_file_path());
    catalogue_change.reset(FindFirstChangeNotificationW(
        folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE));
    reload_changed_catalogue();
    return;
  }
  if (WaitForSingleObject(catalogue_change.get(), 0) != WAIT_OBJECT_0) {
    return;
  }
  // Re-armed before reading, so that a change made while reading is seen
  // on the next tick.
  if (!FindNextChangeNotification(catalogue_change.get())) {
    catalogue_change.reset();
  }
  reload_changed_catalogue();
}

}  // namespace kst::ui
