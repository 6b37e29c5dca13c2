#pragma once

#include <string>

#include "platform/win32/windows_api.h"
#include "ui/main_window_layout.h"

// The main window's fixed controls: the sidebar's navigation, each page's
// heading and buttons, the "Open with" label. One table says for each which
// page shows it, where the layout puts it, and how it is drawn and pressed.
namespace kst::ui {

// Command and control ids of the main window.
enum MainWindowId : int {
  kProjectsNavId = 1001,
  kInstallsNavId = 1002,
  kProjectListId = 1101,
  kEngineSelectorId = 1102,
  kAddProjectId = 1103,
  kOpenId = 1104,
  kRemoveProjectId = 1105,
  kRefreshProjectsId = 1106,
  kCreateProjectId = 1107,
  kSearchEditId = 1108,
  kProjectHeaderId = 1109,
  kPageTitleId = 1110,
  kPageDescriptionId = 1111,
  kOpenWithLabelId = 1112,
  kStatusLabelId = 1113,
  kEngineListId = 1201,
  kAddExistingId = 1202,
  kInstallEditorId = 1203,
  kRemoveEngineId = 1204,
  kRefreshEnginesId = 1205,
  kUninstallEngineId = 1206,
  kInstallFromFileId = 1207,
  kCleanUpId = 1208,
  kClearDownloadsId = 1209,
  kEngineMenuFirstId = 10000,  // + engine index in the "Open with" menu
};

// The main window's style: children are never painted over by it.
inline constexpr DWORD kMainWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

inline constexpr int kProjectsPage = 0;
inline constexpr int kInstallsPage = 1;

// Creates the button of this id with its caption (the "Open with" selector's
// caption is the editor chosen, set later). The caller creates the controls
// in the order the keyboard's Tab visits them.
HWND create_toolbar_button(HWND window, int id);

// Shows the controls of the page and hides the other page's, and sets the
// page's heading.
void show_toolbar_page(HWND window, int page);
void show_page_heading(HWND window, int page);

// Places the fixed controls where the layout says.
void place_toolbar(HWND window, const MainWindowLayout& at);

// Whether the button is drawn in the accent colour (the page's main action).
bool is_primary_button(int id);

// Where the letter that Alt presses the main window's button with stands in
// its caption (drawn underlined); -1 for a button without one.
int access_key_position(HWND button, int id);

// Presses the shown, enabled button whose access key is this letter; false
// when there is none.
bool press_access_key(HWND window, WPARAM letter);

}  // namespace kst::ui
