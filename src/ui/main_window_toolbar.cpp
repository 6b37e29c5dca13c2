/*
 * Keeps one table of the main window's fixed buttons, giving each id its caption, the page that
 * shows it, whether it is the accent-coloured action, its Alt letter and a member pointer to its
 * rectangle in MainWindowLayout, plus a smaller table of the other per-page controls. Every
 * function finds the controls as children of the window by these ids with GetDlgItem, so they only
 * take effect once the controls exist under those ids. show_toolbar_page switches visibility by
 * page and also sets the heading texts, and place_toolbar moves each control to the rectangle its
 * member pointer names.
 */
#include "ui/main_window_toolbar.h"

#include <cwctype>

#include "ui/window_controls.h"

namespace kst::ui {
namespace {

// Page value of the navigation buttons, which show_toolbar_page leaves as they are.
constexpr int kBothPages = -1;

// The main window's buttons; a letter of 0 has no access key (the first
// caption letter equal to it is underlined and pressed with Alt).
struct ToolbarButton {
  int id;
  const wchar_t* caption;
  int page;
  bool primary;
  wchar_t access_letter;
  // Member pointer read as at.*place by place_toolbar, so each entry names the layout rectangle
  // its control goes to.
  RECT MainWindowLayout::*place;
};
// Table order is also the order press_access_key tries. Letters repeat across pages (A, R, E, C),
// and the first visible, enabled match wins, so the hidden page's twin is passed over.
constexpr ToolbarButton kButtons[] = {
    {kProjectsNavId, L"Projects", kBothPages, false, 0, &MainWindowLayout::projects_nav},
    {kInstallsNavId, L"Installs", kBothPages, false, 0, &MainWindowLayout::installs_nav},
    {kEngineSelectorId, L"", kProjectsPage, false, 0, &MainWindowLayout::engine_selector},
    {kCreateProjectId, L"Create project", kProjectsPage, true, L'C', &MainWindowLayout::create_project},
    {kAddProjectId, L"Add project", kProjectsPage, false, L'A', &MainWindowLayout::add_project},
    {kOpenId, L"Open", kProjectsPage, true, L'O', &MainWindowLayout::open},
    {kRemoveProjectId, L"Remove", kProjectsPage, false, L'R', &MainWindowLayout::remove_project},
    {kRefreshProjectsId, L"Refresh", kProjectsPage, false, L'E', &MainWindowLayout::refresh_projects},
    {kAddExistingId, L"Add existing", kInstallsPage, false, L'A', &MainWindowLayout::add_existing},
    {kInstallEditorId, L"Install editor", kInstallsPage, true, L'I', &MainWindowLayout::install_editor},
    {kInstallFromFileId, L"Install from file...", kInstallsPage, false, L'F',
     &MainWindowLayout::install_from_file},
    {kRemoveEngineId, L"Remove", kInstallsPage, false, L'R', &MainWindowLayout::remove_engine},
    {kUninstallEngineId, L"Uninstall", kInstallsPage, false, L'U', &MainWindowLayout::uninstall_engine},
    {kRefreshEnginesId, L"Refresh", kInstallsPage, false, L'E', &MainWindowLayout::refresh_engines},
    {kCleanUpId, L"Clean up...", kInstallsPage, false, L'C', &MainWindowLayout::clean_up},
    {kClearDownloadsId, L"Clear downloads", kInstallsPage, false, L'D', &MainWindowLayout::clear_downloads},
};

// The other controls one page shows (the lists and the search are made and
// placed by their presenters).
struct PageControl {
  int id;
  int page;
};
constexpr PageControl kPageControls[] = {
    {kOpenWithLabelId, kProjectsPage}, {kSearchEditId, kProjectsPage}, {kProjectHeaderId, kProjectsPage},
    {kProjectListId, kProjectsPage},   {kEngineListId, kInstallsPage},
};

// Linear search; an id missing from the table gives nullptr, which every caller checks.
const ToolbarButton* find_button(int id) {
  for (const ToolbarButton& button : kButtons) {
    if (button.id == id) {
      return &button;
    }
  }
  return nullptr;
}

}  // namespace

HWND create_toolbar_button(HWND window, int id) {
  const ToolbarButton* button = find_button(id);
  // An id missing from the table still gets a button, with an empty caption.
  return create_button(window, button != nullptr ? button->caption : L"", id);
}

void show_toolbar_page(HWND window, int page) {
  for (const ToolbarButton& button : kButtons) {
    // kBothPages entries are skipped, so the navigation keeps whatever visibility it has.
    if (button.page != kBothPages) {
      set_control_visible(GetDlgItem(window, button.id), button.page == page);
    }
  }
  for (const PageControl& control : kPageControls) {
    set_control_visible(GetDlgItem(window, control.id), control.page == page);
  }
  show_page_heading(window, page);
}

void show_page_heading(HWND window, int page) {
  // Any page other than kProjectsPage gets the Installs heading.
  if (page == kProjectsPage) {
    SetDlgItemTextW(window, kPageTitleId, L"Projects");
    SetDlgItemTextW(window, kPageDescriptionId,
                    L"Open a registered project directly in the selected Kestrune editor install.");
  } else {
    SetDlgItemTextW(window, kPageTitleId, L"Installs");
    SetDlgItemTextW(
        window, kPageDescriptionId,
        L"Manage installed editors and browse versions available from the configured releases API.");
  }
}

void place_toolbar(HWND window, const MainWindowLayout& at) {
  place_control(GetDlgItem(window, kPageTitleId), at.page_title);
  place_control(GetDlgItem(window, kPageDescriptionId), at.page_description);
  place_control(GetDlgItem(window, kOpenWithLabelId), at.open_with_label);
  for (const ToolbarButton& button : kButtons) {
    // The navigation buttons and the selector are placed here too, since they are entries of
    // kButtons.
    place_control(GetDlgItem(window, button.id), at.*button.place);
  }
}

bool is_primary_button(int id) {
  const ToolbarButton* button = find_button(id);
  return button != nullptr && button->primary;
}

int access_key_position(HWND button, int id) {
  const ToolbarButton* entry = find_button(id);
  if (entry == nullptr || entry->access_letter == 0) {
    return -1;
  }
  // The caption is read back from the control rather than the table, so a caption changed after
  // creation is searched as shown.
  const std::wstring caption = control_text(button, 128);
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // Upper-cases each caption character before comparing, so a lowercase letter matches the
    // table's capital. For "Refresh" with 'E': 'R' fails and 'e' becomes 'E' at index 1, so 1 is
    // returned.
    if (static_cast<wchar_t>(towupper(caption[i])) == entry->access_letter) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool press_access_key(HWND window, WPARAM letter) {
  for (const ToolbarButton& entry : kButtons) {
    const HWND button = GetDlgItem(window, entry.id);
    // The WPARAM is compared unchanged with the table's capital, so only that character code
    // presses a button.
    if (entry.access_letter != 0 && static_cast<WPARAM>(entry.access_letter) == letter && button != nullptr &&
        IsWindowVisible(button) && IsWindowEnabled(button)) {
      // Sent rather than posted, so the window's click handling runs before true is returned.
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(entry.id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
      return true;
    }
  }
  return false;
}

}  // namespace kst::ui
