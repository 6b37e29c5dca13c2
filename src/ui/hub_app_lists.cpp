// The main window's lists: the project list's search, column headers and
// sort, and following settings.json when another Hub program changes it.
// clang-format off
#include "ui/hub_app.h"  // first: it brings windows.h, which the headers below need
// clang-format on

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <iterator>
#include <limits>

#include "platform/paths.h"
#include "ui/window_controls.h"

namespace kst::ui {
namespace {

// The project list's columns, in header order.
struct HeaderColumn {
  const wchar_t* title;
  ProjectColumn column;
};
constexpr HeaderColumn kProjectColumns[] = {
    {L"Name", ProjectColumn::name}, {L"Version", ProjectColumn::version}, {L"Path", ProjectColumn::path}};
// Widths at 96 DPI of the first two; the path takes the rest.
constexpr int kNameColumnWidth = 360;
constexpr int kVersionColumnWidth = 120;

}  // namespace

void HubApp::show_projects() {
  const std::size_t selected = selected_project();
  shown_projects = project_view(state.projects, project_view_options);
  fill_list(project_list, shown_projects.size());
  for (std::size_t row = 0; row < shown_projects.size(); ++row) {
    if (shown_projects[row] == selected) {
      SendMessageW(project_list, LB_SETCURSEL, row, 0);
    }
  }
}

std::size_t HubApp::selected_project() const {
  const std::size_t row = selected_index(project_list);
  return row < shown_projects.size() ? shown_projects[row] : std::numeric_limits<std::size_t>::max();
}

void HubApp::select_project(std::size_t index) {
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t row = 0; row < shown_projects.size(); ++row) {
      if (shown_projects[row] == index) {
        SendMessageW(project_list, LB_SETCURSEL, row, 0);
        return;
      }
    }
    // Hidden by the search: the search goes.
    SetWindowTextW(search_edit, L"");
    show_projects();
  }
}

void HubApp::_create_project_header() {
  project_header = CreateWindowExW(
      0, WC_HEADERW, L"", WS_CHILD | WS_VISIBLE | HDS_BUTTONS | HDS_HORZ, 0, 0, 0, 0, main_window,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProjectHeaderId)), instance, nullptr);
  SetWindowTheme(project_header, L"", L"");
  for (int i = 0; i < static_cast<int>(std::size(kProjectColumns)); ++i) {
    HDITEMW item = {};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.pszText = const_cast<wchar_t*>(kProjectColumns[i].title);
    item.cxy = 100;
    item.fmt = HDF_LEFT | HDF_STRING;
    SendMessageW(project_header, HDM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
}

void HubApp::_update_project_header() {
  RECT header = {};
  GetClientRect(project_header, &header);
  const int name_width = scale_to_dpi(kNameColumnWidth, dpi);
  const int version_width = scale_to_dpi(kVersionColumnWidth, dpi);
  const int widths[] = {name_width, version_width,
                        std::max(0, static_cast<int>(header.right) - name_width - version_width)};
  for (int i = 0; i < static_cast<int>(std::size(kProjectColumns)); ++i) {
    // The sorted column's title carries the order's arrow.
    std::wstring title = kProjectColumns[i].title;
    if (project_view_options.sort_by == kProjectColumns[i].column) {
      title += project_view_options.descending ? L" \u25BC" : L" \u25B2";
    }
    HDITEMW item = {};
    item.mask = HDI_TEXT | HDI_WIDTH;
    item.pszText = title.data();
    item.cxy = widths[i];
    SendMessageW(project_header, HDM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
}

void HubApp::reload_changed_catalogue() {
  // The selection stays on the same project and editor, wherever they moved.
  const auto selected_key = [](HWND list, const auto& entries, auto key_of) {
    const std::size_t index = selected_index(list);
    return index < entries.size() ? key_of(entries[index]) : std::wstring();
  };
  const auto project_key = [](const ProjectEntry& entry) { return entry.project_root_path; };
  const auto engine_key = [](const EngineEntry& entry) { return entry.editor_exe_path; };
  const std::size_t project_index = selected_project();
  const std::wstring project =
      project_index < state.projects.size() ? project_key(state.projects[project_index]) : std::wstring();
  const std::wstring engine = selected_key(engine_list, state.engines, engine_key);
  if (!state.reload_if_changed()) {
    return;
  }
  refresh_lists();
  const auto reselect = [](HWND list, const auto& entries, auto key_of, const std::wstring& key) {
    for (std::size_t i = 0; i < entries.size() && !key.empty(); ++i) {
      if (key_of(entries[i]) == key) {
        SendMessageW(list, LB_SETCURSEL, i, 0);
      }
    }
  };
  for (std::size_t i = 0; i < state.projects.size() && !project.empty(); ++i) {
    if (project_key(state.projects[i]) == project) {
      select_project(i);
    }
  }
  reselect(engine_list, state.engines, engine_key, engine);
  update_uninstall_button();
}

void HubApp::watch_catalogue() {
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

void HubApp::_sort_projects_by(int column) {
  if (column < 0 || column >= static_cast<int>(std::size(kProjectColumns))) {
    return;
  }
  click_project_column(project_view_options, kProjectColumns[column].column);
  _update_project_header();
  show_projects();
}

}  // namespace kst::ui
