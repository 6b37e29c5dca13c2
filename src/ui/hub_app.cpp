#include "ui/hub_app.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <uxtheme.h>

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "app/activity_log.h"
#include "app/release_feed_job.h"
#include "app/release_install_job.h"
#include "app/single_instance_guard.h"
#include "app/taken_path.h"
#include "catalogue/engine_version.h"
#include "catalogue/path_equality.h"
#include "install/local_archive.h"
#include "platform/paths.h"
#include "ui/attached_window.h"
#include "ui/first_paint_signal.h"
#include "ui/gdiplus_api.h"
#include "ui/main_window_layout.h"
#include "ui/painted_controls.h"
#include "ui/release_dialog.h"
#include "ui/release_list_view.h"
#include "ui/window_controls.h"

namespace kst::ui {
namespace {

constexpr int kAppIconResource = 101;
// Vertical scroll bar, notify, owner-drawn with a fixed item height, strings,
// no integral height.
constexpr DWORD kListBoxStyle = 0x50200151;
static_assert(kListBoxStyle == (WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
                                LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT));

// Description and pattern pairs; the literal's own terminator ends the list.
constexpr wchar_t kExecutableFilter[] = L"Executable Files\0*.exe\0All Files\0*.*\0";
constexpr wchar_t kZipArchiveFilter[] = L"Zip Archives\0*.zip\0All Files\0*.*\0";

constexpr UINT kErrorBox = MB_ICONERROR | MB_OK;                   // 16
constexpr UINT kVersionWarningBox = MB_ICONWARNING | MB_OKCANCEL;  // 49
constexpr UINT kEditorOfferBox = MB_ICONWARNING | MB_YESNOCANCEL;

constexpr DWORD kSearchStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
// EM_SETCUEBANNER: the grey hint an empty search box shows.
constexpr UINT kSetCueBannerMessage = 0x1501;

// The project list's columns, in header order.
struct HeaderColumn {
  const wchar_t* title;
  ProjectColumn column;
};
constexpr HeaderColumn kProjectColumns[] = {
    {L"Name", ProjectColumn::name}, {L"Version", ProjectColumn::version}, {L"Path", ProjectColumn::path}};
// The buttons Alt and a letter of their caption press (the first such
// letter of the caption is underlined), on the page that shows them.
struct AccessKey {
  int id;
  wchar_t letter;
};
constexpr AccessKey kAccessKeys[] = {
    {kCreateProjectId, L'C'},   {kAddProjectId, L'A'},      {kOpenId, L'O'},
    {kRemoveProjectId, L'R'},   {kRefreshProjectsId, L'E'}, {kAddExistingId, L'A'},
    {kInstallEditorId, L'I'},   {kInstallFromFileId, L'F'}, {kRemoveEngineId, L'R'},
    {kUninstallEngineId, L'U'}, {kRefreshEnginesId, L'E'},
};

// Where the button's access letter is in its caption; -1 when it has none.
int access_key_position(HWND button, int id) {
  for (const AccessKey& key : kAccessKeys) {
    if (key.id == id) {
      const std::wstring caption = control_text(button, 128);
      for (std::size_t i = 0; i < caption.size(); ++i) {
        if (towupper(caption[i]) == key.letter) {
          return static_cast<int>(i);
        }
      }
    }
  }
  return -1;
}

// Widths at 96 DPI of the first two; the path takes the rest.
constexpr int kNameColumnWidth = 360;
constexpr int kVersionColumnWidth = 120;

// A list box's selection as a catalogue index; no selection becomes the
// largest index, which no list reaches.
std::size_t selected_index(HWND list) {
  const LRESULT selection = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (selection < 0) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(selection);
}

void fill_list(HWND list, std::size_t count) {
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (std::size_t i = 0; i < count; ++i) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L""));
  }
  if (count > 0) {
    SendMessageW(list, LB_SETCURSEL, 0, 0);
  }
}

}  // namespace

HubApp::HubApp(HINSTANCE module_instance) : instance(module_instance) {}

HubApp::~HubApp() {
  // A window that outlives its application object must not call back into it.
  if (main_window != nullptr && IsWindow(main_window)) {
    SetWindowLongPtrW(main_window, GWLP_USERDATA, 0);
    DestroyWindow(main_window);
  }
  if (window_class_registered_) {
    // The class holds background_brush: it goes before the brush does.
    UnregisterClassW(kMainWindowClassName, instance);
  }
  favicon.reset();
  if (gdiplus_token != 0) {
    Gdiplus::GdiplusShutdown(static_cast<ULONG_PTR>(gdiplus_token));
  }
  background_brush.reset();
  sidebar_brush.reset();
  panel_brush.reset();
}

bool HubApp::create_main_window(int show_command) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  Gdiplus::GdiplusStartupInput gdiplus_input;
  ULONG_PTR token = 0;
  gdiplus_token = Gdiplus::GdiplusStartup(&token, &gdiplus_input, nullptr) == Gdiplus::Ok ? token : 0;

  background_brush = make_solid_brush(kBackgroundColour);
  sidebar_brush = make_solid_brush(kSidebarColour);
  panel_brush = make_solid_brush(kPanelColour);

  app_icon = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  if (app_icon == nullptr) {
    app_icon = LoadIconW(nullptr, IDI_APPLICATION);
  }

  bool registered_here = false;
  if (!register_window_class(instance, kMainWindowClassName, &HubApp::window_procedure, app_icon,
                             background_brush.get(), registered_here)) {
    return false;
  }
  window_class_registered_ = window_class_registered_ || registered_here;

  const HWND window =
      CreateWindowExW(0, kMainWindowClassName, kMainWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, kMainWindowWidth, kMainWindowHeight, nullptr, nullptr, instance, this);
  if (window == nullptr) {
    return false;
  }

  // Created at the 96-DPI size; on a scaled screen it grows to match.
  if (dpi != kDefaultDpi) {
    SetWindowPos(main_window, nullptr, 0, 0, scale_to_dpi(kMainWindowWidth, dpi),
                 scale_to_dpi(kMainWindowHeight, dpi), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  load_favicon(*this);
  ShowWindow(main_window, show_command);
  // The window and every control show first, with the catalogue as the
  // file lists it; then each project and editor is checked (a thousand
  // projects take a moment) and the lists show the result.
  RedrawWindow(main_window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  state.check_catalogue();
  refresh_lists();
  UpdateWindow(main_window);
  return true;
}

HWND HubApp::_create_list(int id) {
  const HWND list = create_child_control(main_window, L"LISTBOX", L"", kListBoxStyle | WS_TABSTOP, id);
  SetWindowTheme(list, L"", L"");
  return list;
}

void HubApp::create_controls() {
  page_title_label = create_label(main_window, L"");
  page_description_label = create_label(main_window, L"");
  projects_nav_button = create_button(main_window, L"Projects", kProjectsNavId);
  installs_nav_button = create_button(main_window, L"Installs", kInstallsNavId);
  open_with_label = create_label(main_window, L"Open with");
  engine_selector_button = create_button(main_window, L"", kEngineSelectorId);
  create_project_button = create_button(main_window, L"Create project", kCreateProjectId);
  add_project_button = create_button(main_window, L"Add project", kAddProjectId);
  open_button = create_button(main_window, L"Open", kOpenId);
  remove_project_button = create_button(main_window, L"Remove", kRemoveProjectId);
  refresh_projects_button = create_button(main_window, L"Refresh", kRefreshProjectsId);
  search_edit = create_child_control(main_window, L"EDIT", L"", kSearchStyle, kSearchEditId);
  SendMessageW(search_edit, kSetCueBannerMessage, TRUE,
               reinterpret_cast<LPARAM>(L"Search projects by name or folder (Ctrl+F)"));
  _create_project_header();
  project_list = _create_list(kProjectListId);
  add_existing_button = create_button(main_window, L"Add existing", kAddExistingId);
  install_editor_button = create_button(main_window, L"Install editor", kInstallEditorId);
  install_from_file_button = create_button(main_window, L"Install from file...", kInstallFromFileId);
  remove_engine_button = create_button(main_window, L"Remove", kRemoveEngineId);
  uninstall_engine_button = create_button(main_window, L"Uninstall", kUninstallEngineId);
  refresh_engines_button = create_button(main_window, L"Refresh", kRefreshEnginesId);
  engine_list = _create_list(kEngineListId);
  status_label = create_label(main_window, L"");
  apply_dpi(window_dpi(main_window));
}

void HubApp::apply_dpi(int new_dpi) {
  dpi = new_dpi;
  fonts = create_ui_fonts(dpi);
  // Headings, navigation and the cards' first lines in bold; the rest in
  // the message font as it is.
  set_font_of_children(main_window, fonts.regular.get());
  for (HWND control :
       {page_title_label, projects_nav_button, installs_nav_button, project_list, engine_list}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.bold.get()), TRUE);
  }
  for (HWND list : {project_list, engine_list}) {
    SendMessageW(list, LB_SETITEMHEIGHT, 0, MAKELPARAM(scale_to_dpi(kListItemHeight, dpi), 0));
  }
  RECT client = {};
  GetClientRect(main_window, &client);
  layout(client.right, client.bottom);
  InvalidateRect(main_window, nullptr, TRUE);
}

MainWindowLayout HubApp::current_layout() const {
  RECT client = {};
  GetClientRect(main_window, &client);
  return main_window_layout(client.right, client.bottom, dpi,
                            static_cast<int>(measure_text(fonts.regular.get(), L"Open with").cx));
}

void HubApp::show_page(int page) {
  current_page = page;
  for (HWND control :
       {open_with_label, engine_selector_button, create_project_button, add_project_button, open_button,
        remove_project_button, refresh_projects_button, search_edit, project_header, project_list}) {
    set_control_visible(control, page == kProjectsPage);
  }
  for (HWND control : {add_existing_button, install_editor_button, install_from_file_button,
                       remove_engine_button, uninstall_engine_button, refresh_engines_button, engine_list}) {
    set_control_visible(control, page == kInstallsPage);
  }
  update_page_texts();
  InvalidateRect(main_window, nullptr, TRUE);
}

void HubApp::update_page_texts() {
  if (current_page == kProjectsPage) {
    SetWindowTextW(page_title_label, L"Projects");
    SetWindowTextW(page_description_label,
                   L"Open a registered project directly in the selected Kestrune editor install.");
  } else {
    SetWindowTextW(page_title_label, L"Installs");
    SetWindowTextW(
        page_description_label,
        L"Manage installed editors and browse versions available from the configured releases API.");
  }
}

std::wstring HubApp::engine_label(std::size_t index) const {
  const EngineEntry& engine = state.engines[index];
  return engine.display_name + L"  [" + engine_version_display_text(engine.engine_version) + L"]";
}

std::wstring HubApp::status_text() const {
  return L"Projects: " + std::to_wstring(state.projects.size()) + L"  |  Installs: " +
         std::to_wstring(state.engines.size()) + L"  |  API: " + state.api_base_url;
}

void HubApp::refresh_lists() {
  shown_projects = project_view(state.projects, project_view_options);
  fill_list(project_list, shown_projects.size());
  fill_list(engine_list, state.engines.size());

  const int engine_count = static_cast<int>(state.engines.size());
  if (engine_count > 0) {
    if (selected_engine_index < 0 || selected_engine_index >= engine_count) {
      selected_engine_index = 0;
    }
    SetWindowTextW(engine_selector_button,
                   engine_label(static_cast<std::size_t>(selected_engine_index)).c_str());
  } else {
    selected_engine_index = -1;
    SetWindowTextW(engine_selector_button, L"No engines registered");
  }
  EnableWindow(engine_selector_button, engine_count > 0 ? TRUE : FALSE);
  update_uninstall_button();

  update_page_texts();
  SetWindowTextW(status_label, status_text().c_str());
  InvalidateRect(main_window, nullptr, TRUE);
}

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
    const std::wstring folder = platform::parent_path(state.settings_store.settings_file_path());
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

void HubApp::layout(int width, int height) {
  const MainWindowLayout at = main_window_layout(
      width, height, dpi, static_cast<int>(measure_text(fonts.regular.get(), L"Open with").cx));
  place_control(page_title_label, at.page_title);
  place_control(page_description_label, at.page_description);
  place_control(projects_nav_button, at.projects_nav);
  place_control(installs_nav_button, at.installs_nav);
  place_control(open_with_label, at.open_with_label);
  place_control(engine_selector_button, at.engine_selector);
  place_control(create_project_button, at.create_project);
  place_control(add_project_button, at.add_project);
  place_control(open_button, at.open);
  place_control(remove_project_button, at.remove_project);
  place_control(refresh_projects_button, at.refresh_projects);
  place_control(search_edit, at.search_box);
  // Room between the box's edge and its text.
  SendMessageW(search_edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
               MAKELPARAM(scale_to_dpi(8, dpi), scale_to_dpi(8, dpi)));
  place_control(project_header, at.project_header);
  _update_project_header();
  place_control(project_list, at.project_list);
  place_control(add_existing_button, at.add_existing);
  place_control(install_editor_button, at.install_editor);
  place_control(install_from_file_button, at.install_from_file);
  place_control(remove_engine_button, at.remove_engine);
  place_control(uninstall_engine_button, at.uninstall_engine);
  place_control(refresh_engines_button, at.refresh_engines);
  place_control(engine_list, at.engine_list);
  place_control(status_label, at.status);
}

int HubApp::show_message(const std::wstring& text, UINT type) {
  return dialogs.show_message({main_window, text, kMainWindowTitle, type});
}

void HubApp::_show_error(const std::wstring& text) { show_message(text, kErrorBox); }

void HubApp::open_selected_project() {
  const std::size_t project_index = selected_project();
  std::optional<std::size_t> engine_index;
  if (selected_engine_index >= 0) {
    engine_index = static_cast<std::size_t>(selected_engine_index);
  }
  bool blocking = true;
  const std::wstring prompt = state.check_project_open(project_index, engine_index, blocking);
  if (blocking) {
    _show_error(prompt);
    return;
  }
  if (!prompt.empty()) {
    const std::optional<EditorOffer> offer = _editor_offer_for(project_index);
    if (!offer) {
      if (show_message(prompt, kVersionWarningBox) != IDOK) {
        return;
      }
    } else {
      const int answer = show_message(editor_offer_text(prompt, offer->release.version), kEditorOfferBox);
      if (answer == IDYES) {
        _install_offered_editor(*offer);
        return;
      }
      if (answer != IDNO) {
        return;
      }
    }
  }
  std::wstring error;
  if (!state.open_project(project_index, engine_index, error)) {
    _show_error(error);
  }
}

void HubApp::choose_engine_from_menu() {
  if (state.engines.empty()) {
    return;
  }
  const UniqueMenu menu(CreatePopupMenu());
  if (!menu) {
    return;
  }
  for (std::size_t i = 0; i < state.engines.size(); ++i) {
    const UINT check = static_cast<int>(i) == selected_engine_index ? MF_CHECKED : MF_UNCHECKED;
    AppendMenuW(menu.get(), MF_STRING | check, kEngineMenuFirstId + i, engine_label(i).c_str());
  }
  RECT selector = {};
  GetWindowRect(engine_selector_button, &selector);
  const int command = dialogs.track_popup_menu(
      {main_window, menu.get(), selector.left, selector.bottom, TPM_RETURNCMD | TPM_NONOTIFY});
  const int count = static_cast<int>(state.engines.size());
  if (command >= kEngineMenuFirstId && command < kEngineMenuFirstId + count) {
    selected_engine_index = command - kEngineMenuFirstId;
    SetWindowTextW(engine_selector_button,
                   engine_label(static_cast<std::size_t>(selected_engine_index)).c_str());
    InvalidateRect(engine_selector_button, nullptr, TRUE);
  }
}

void HubApp::add_project_from_folder() {
  std::wstring folder;
  if (!dialogs.pick_folder({main_window, L"Select a Kestrune project folder",
                            BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, std::wstring()},
                           folder) ||
      folder.empty()) {
    return;
  }
  std::wstring error;
  if (!state.register_project(folder, error)) {
    _show_error(error);
    return;
  }
  refresh_lists();
}

void HubApp::add_engine_from_file() {
  OpenFileRequest request;
  request.owner = main_window;
  request.filter = std::wstring(kExecutableFilter, std::size(kExecutableFilter));
  request.filter_index = 1;
  request.title = L"Select kestrune.editor.exe";
  request.default_extension = L"exe";
  request.flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  request.buffer_units = 260;
  std::wstring path;
  if (!dialogs.pick_open_file(request, path) || path.empty()) {
    return;
  }
  std::wstring error;
  if (!state.register_engine(path, error)) {
    _show_error(error);
    return;
  }
  refresh_lists();
}

void HubApp::remove_selected() {
  // Asked first, naming the entry; with nothing selected the catalogue's
  // own error follows.
  const bool projects_page = current_page == kProjectsPage;
  const std::size_t index = projects_page ? selected_project() : selected_index(engine_list);
  const std::wstring* name = nullptr;
  if (projects_page && index < state.projects.size()) {
    name = &state.projects[index].name;
  } else if (!projects_page && index < state.engines.size()) {
    name = &state.engines[index].display_name;
  }
  if (name != nullptr && show_message(L"Remove " + *name + L" from the list? Its files are not touched.",
                                      MB_ICONQUESTION | MB_YESNO) != IDYES) {
    return;
  }
  std::wstring error;
  const bool removed = current_page != kProjectsPage ? state.remove_engine(selected_index(engine_list), error)
                                                     : state.remove_project(selected_project(), error);
  if (!removed) {
    _show_error(error);
    return;
  }
  refresh_lists();
}

bool HubApp::_select_registered(const std::wstring& path, bool project) {
  const auto select = [this](HWND list, int page, std::size_t index) {
    show_page(page);
    SendMessageW(list, LB_SETCURSEL, index, 0);
    update_uninstall_button();
    return true;
  };
  for (std::size_t i = 0; project && i < state.projects.size(); ++i) {
    if (paths_lexically_equal(state.projects[i].project_root_path, path)) {
      show_page(kProjectsPage);
      select_project(i);
      return true;
    }
  }
  for (std::size_t i = 0; !project && i < state.engines.size(); ++i) {
    if (paths_lexically_equal(state.engines[i].editor_exe_path, path)) {
      return select(engine_list, kInstallsPage, i);
    }
  }
  return false;
}

void HubApp::take_path(const std::wstring& path, bool select_if_registered) {
  const TakenPath taken = classify_taken_path(path);
  if (taken.kind == TakenPath::Kind::unknown) {
    _show_error(L"Not a project folder, a project.godot file or an editor executable: " + path);
    return;
  }
  const bool project = taken.kind == TakenPath::Kind::project_folder;
  if (select_if_registered && _select_registered(taken.path, project)) {
    return;
  }
  std::wstring error;
  const bool registered =
      project ? state.register_project(taken.path, error) : state.register_engine(taken.path, error);
  if (!registered) {
    _show_error(error);
    return;
  }
  refresh_lists();
  // The new entry is the last one of its list.
  const std::size_t count = project ? state.projects.size() : state.engines.size();
  show_page(project ? kProjectsPage : kInstallsPage);
  if (project) {
    select_project(count - 1);
  } else {
    SendMessageW(engine_list, LB_SETCURSEL, count - 1, 0);
  }
  update_uninstall_button();
}

void HubApp::_take_dropped_files(HDROP drop) {
  std::vector<std::wstring> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    if (length > 0 && DragQueryFileW(drop, i, path.data(), length + 1) == length) {
      path.resize(length);
      paths.push_back(std::move(path));
    }
  }
  DragFinish(drop);
  // Each one as if added by hand, in the order dropped.
  for (const std::wstring& path : paths) {
    take_path(path, false);
  }
}

bool HubApp::handle_keyboard(MSG& message) {
  if (main_window == nullptr || (message.hwnd != main_window && !IsChild(main_window, message.hwnd))) {
    return false;
  }
  const HWND focus = GetFocus();
  if (message.message == WM_KEYDOWN) {
    const bool control = GetKeyState(VK_CONTROL) < 0;
    switch (message.wParam) {
      case VK_F5:
        refresh_catalogue_and_lists();
        return true;
      case VK_DELETE:
        // In the search box Delete edits the text.
        if (focus == project_list || focus == engine_list) {
          remove_selected();
          return true;
        }
        break;
      case VK_RETURN:
        if (focus == project_list || focus == search_edit) {
          open_selected_project();
          return true;
        }
        if (focus != nullptr && GetParent(focus) == main_window && focus != engine_list) {
          const int id = GetDlgCtrlID(focus);
          SendMessageW(main_window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(focus));
          return true;
        }
        break;
      case VK_ESCAPE:
        if (focus == search_edit && GetWindowTextLengthW(search_edit) > 0) {
          SetWindowTextW(search_edit, L"");
          return true;
        }
        break;
      case '1':
      case '2':
        if (control) {
          show_page(message.wParam == '1' ? kProjectsPage : kInstallsPage);
          SetFocus(message.wParam == '1' ? project_list : engine_list);
          return true;
        }
        break;
      case 'F':
        if (control) {
          show_page(kProjectsPage);
          SetFocus(search_edit);
          SendMessageW(search_edit, EM_SETSEL, 0, -1);
          return true;
        }
        break;
      default:
        break;
    }
  }
  // Alt and a letter: lParam's bit 29 says Alt is down.
  if (message.message == WM_SYSKEYDOWN && (message.lParam & (1L << 29)) != 0) {
    for (const AccessKey& key : kAccessKeys) {
      const HWND button = GetDlgItem(main_window, key.id);
      if (static_cast<WPARAM>(key.letter) == message.wParam && button != nullptr && IsWindowVisible(button) &&
          IsWindowEnabled(button)) {
        SendMessageW(main_window, WM_COMMAND, MAKEWPARAM(key.id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        return true;
      }
    }
  }
  // Tab, Shift+Tab and the arrows between controls, as in a dialog.
  return IsDialogMessageW(main_window, &message) != FALSE;
}

std::wstring editor_offer_text(const std::wstring& warning, const std::wstring& version) {
  return warning + L"\n\nKestrune " + version +
         L" can be installed from the releases feed.\n\nYes: install " + version +
         L".\nNo: open with the selected engine anyway.\nCancel: do nothing.";
}

void HubApp::update_uninstall_button() {
  InstalledEditorFolder folder;
  const bool enabled = state.engine_is_uninstallable(selected_index(engine_list), folder);
  EnableWindow(uninstall_engine_button, enabled ? TRUE : FALSE);
}

void HubApp::uninstall_selected_engine() {
  const std::size_t index = selected_index(engine_list);
  InstalledEditorFolder folder;
  if (!state.engine_is_uninstallable(index, folder)) {
    update_uninstall_button();
    return;
  }
  const std::wstring question = L"Uninstall " + state.engines[index].display_name +
                                L"?\n\nThis deletes the folder " + folder.folder + L" (" +
                                size_text(folder_size(folder.folder)) + L") with everything in it.";
  if (show_message(question, MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2) != IDYES) {
    return;
  }
  std::wstring error;
  const bool uninstalled = state.uninstall_engine(index, error);
  refresh_lists();
  if (!uninstalled) {
    _show_error(error);
  }
}

void HubApp::refresh_catalogue_and_lists() {
  state.refresh_catalogue();
  refresh_lists();
}

void HubApp::create_project_with_selected_engine() {
  std::optional<std::size_t> engine_index;
  if (selected_engine_index >= 0) {
    engine_index = static_cast<std::size_t>(selected_engine_index);
  }
  std::wstring error;
  if (!state.create_project(engine_index, error)) {
    _show_error(error);
  }
}

void HubApp::open_install_dialog() {
  // Whatever happens inside the dialog, the Installs page is shown
  // afterwards with fresh lists.
  run_release_dialog(*this);
  show_page(kInstallsPage);
  refresh_lists();
}

std::optional<EditorOffer> HubApp::_editor_offer_for(std::size_t project_index) const {
  if (!release_feed_cache || project_index >= state.projects.size()) {
    return std::nullopt;
  }
  const EngineVersion& expected = state.projects[project_index].expected_engine_version;
  if (!expected.valid || state.has_compatible_engine(expected)) {
    return std::nullopt;  // the user can pick the editor that fits
  }
  return find_editor_offer(*release_feed_cache, expected);
}

void HubApp::_install_offered_editor(const EditorOffer& offer) {
  ReleaseDialogStart start;
  start.select_version = offer.release.version;
  start.select_channel = static_cast<int>(offer.channel);
  run_release_dialog(*this, start);
  show_page(kInstallsPage);
  refresh_lists();
}

void HubApp::prefetch_release_feed() {
  if (release_feed_cancel) {
    release_feed_cancel->request();
  }
  auto job = std::make_unique<ReleaseFeedJob>();
  job->client = state.release_feed;
  job->api_base_url = state.api_base_url;
  job->generation = ++release_feed_generation;
  release_feed_cancel = std::make_shared<platform::CancelToken>();
  job->cancel = release_feed_cancel;
  const HWND target = main_window;
  job->post_result = [target](ReleaseFeedResult* record) {
    return PostMessageW(target, kReleaseFeedCachedMessage, 0, reinterpret_cast<LPARAM>(record)) != FALSE;
  };
  std::wstring error;
  if (!start_release_feed_worker(std::move(job), error)) {
    write_log_line(L"Failed to start the release feed fetch: " + error);
  }
}

void HubApp::install_from_file() {
  OpenFileRequest request;
  request.owner = main_window;
  request.filter = std::wstring(kZipArchiveFilter, std::size(kZipArchiveFilter));
  request.filter_index = 1;
  request.title = L"Select an editor release archive";
  request.default_extension = L"zip";
  request.flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  request.buffer_units = 32768;
  std::wstring archive;
  if (!dialogs.pick_open_file(request, archive) || archive.empty()) {
    return;
  }
  ArchiveDetailsRequest ask{
      main_window, archive, {version_from_archive_name(archive), read_sha256_beside(archive)}};
  LocalArchive local;
  local.path = archive;
  for (;;) {
    ArchiveDetails details;
    if (!dialogs.ask_archive_details(ask, details)) {
      return;
    }
    ask.proposed = details;
    const std::size_t first = details.version.find_first_not_of(L" \t");
    const std::size_t last = details.version.find_last_not_of(L" \t");
    if (first == std::wstring::npos) {
      _show_error(L"Enter the version of the editor in the archive.");
    } else if (!normalize_sha256_text(details.sha256, local.sha256)) {
      _show_error(L"The SHA-256 must be 64 hexadecimal digits, or left empty.");
    } else {
      local.version = details.version.substr(first, last - first + 1);
      break;
    }
  }
  std::wstring parent_folder;
  if (!dialogs.pick_folder({main_window, L"Select a parent folder for the editor installation",
                            BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, state.last_install_parent()},
                           parent_folder) ||
      parent_folder.empty()) {
    return;
  }
  ReleaseDialogStart start;
  start.install_dir = platform::join_path(parent_folder, release_install_folder_name(local.version));
  start.local_archive = local;
  run_release_dialog(*this, start);
  show_page(kInstallsPage);
  refresh_lists();
}

void HubApp::_handle_draw_item(const DRAWITEMSTRUCT* item) {
  if (item == nullptr) {
    return;
  }
  switch (item->CtlID) {
    case kProjectsNavId:
      draw_nav_button(*item, current_page == kProjectsPage, dpi);
      break;
    case kInstallsNavId:
      draw_nav_button(*item, current_page == kInstallsPage, dpi);
      break;
    case kProjectListId:
      draw_project_card(*this, *item);
      break;
    case kEngineListId:
      draw_engine_card(*this, *item);
      break;
    case kEngineSelectorId:
      draw_engine_selector(*item, dpi);
      break;
    case kCreateProjectId:
    case kOpenId:
    case kInstallEditorId:
      draw_button(*item, true, access_key_position(item->hwndItem, static_cast<int>(item->CtlID)));
      break;
    default:
      draw_button(*item, false, access_key_position(item->hwndItem, static_cast<int>(item->CtlID)));
      break;
  }
}

bool HubApp::_handle_command(WPARAM wparam) {
  const int id = LOWORD(wparam);
  const int code = HIWORD(wparam);
  if (id == kProjectListId && code == LBN_DBLCLK) {
    open_selected_project();
    return true;
  }
  if (id == kSearchEditId && code == EN_CHANGE) {
    project_view_options.search = control_text(search_edit, 1024);
    show_projects();
    return true;
  }
  if (id == kEngineListId && code == LBN_SELCHANGE) {
    update_uninstall_button();
    return true;
  }
  switch (id) {
    case kProjectsNavId:
      show_page(kProjectsPage);
      return true;
    case kInstallsNavId:
      show_page(kInstallsPage);
      return true;
    case kEngineSelectorId:
      choose_engine_from_menu();
      return true;
    case kAddProjectId:
      add_project_from_folder();
      return true;
    case kOpenId:
      open_selected_project();
      return true;
    case kRemoveProjectId:
    case kRemoveEngineId:
      remove_selected();
      return true;
    case kRefreshProjectsId:
    case kRefreshEnginesId:
      refresh_catalogue_and_lists();
      return true;
    case kCreateProjectId:
      create_project_with_selected_engine();
      return true;
    case kAddExistingId:
      add_engine_from_file();
      return true;
    case kInstallEditorId:
      open_install_dialog();
      return true;
    case kUninstallEngineId:
      uninstall_selected_engine();
      return true;
    case kInstallFromFileId:
      install_from_file();
      return true;
    default:
      return false;
  }
}

LRESULT HubApp::_handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      create_controls();
      show_page(kProjectsPage);
      refresh_lists();
      // In the background: the offer of a missing editor on "Open" needs
      // the feed, and nothing waits for it.
      prefetch_release_feed();
      SetTimer(main_window, kCatalogueWatchTimerId, kCatalogueWatchPeriodMs, nullptr);
      DragAcceptFiles(main_window, TRUE);
      return 0;
    case WM_DROPFILES:
      _take_dropped_files(reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_COPYDATA: {
      // A second start hands over its path; anything else is refused.
      const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      const std::optional<std::wstring> path =
          copy == nullptr ? std::nullopt : read_handed_over_path(copy->dwData, copy->lpData, copy->cbData);
      if (!path) {
        return FALSE;
      }
      // Answered first: the sender waits on this message, and the boxes
      // taking the path may show must not keep it waiting.
      ReplyMessage(TRUE);
      take_path(*path, true);
      return TRUE;
    }
    case WM_TIMER:
      if (wparam == kCatalogueWatchTimerId) {
        watch_catalogue();
        return 0;
      }
      break;
    case WM_DESTROY:
      KillTimer(main_window, kCatalogueWatchTimerId);
      if (release_feed_cancel) {
        release_feed_cancel->request();
      }
      PostQuitMessage(0);
      return 0;
    case kReleaseFeedCachedMessage: {
      const std::unique_ptr<ReleaseFeedResult> result(reinterpret_cast<ReleaseFeedResult*>(lparam));
      if (result && result->success && result->generation == release_feed_generation) {
        release_feed_cache = std::move(result->channels);
      }
      return 0;
    }
    case WM_SIZE:
      layout(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
      return 0;
    case kDpiChangedMessage: {
      // Another screen or another scale: new fonts and geometry, and the
      // window takes the place the system suggests for it.
      apply_dpi(HIWORD(wparam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      if (suggested != nullptr) {
        SetWindowPos(main_window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    case WM_PAINT: {
      {
        const PaintScope paint(main_window);
        paint_main_window(*this, paint.dc());
      }
      signal_first_paint();
      return 0;
    }
    case WM_DRAWITEM:
      _handle_draw_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_CTLCOLORSTATIC: {
      const HDC dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, kTextColour);
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(background_brush.get());
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header != nullptr && header->hwndFrom == project_header) {
        if (header->code == NM_CUSTOMDRAW) {
          return ReleaseListView::draw_header_item(*reinterpret_cast<NMCUSTOMDRAW*>(lparam));
        }
        if (header->code == HDN_ITEMCLICKW) {
          const int column = reinterpret_cast<const NMHEADERW*>(lparam)->iItem;
          if (column >= 0 && column < static_cast<int>(std::size(kProjectColumns))) {
            click_project_column(project_view_options, kProjectColumns[column].column);
            _update_project_header();
            show_projects();
          }
          return 0;
        }
      }
      break;
    }
    case WM_CTLCOLOREDIT: {
      const HDC dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, kTextColour);
      SetBkColor(dc, kPanelColour);
      return reinterpret_cast<LRESULT>(panel_brush.get());
    }
    case WM_CTLCOLORLISTBOX: {
      const HDC dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, kTextColour);
      SetBkColor(dc, kPanelColour);
      return reinterpret_cast<LRESULT>(panel_brush.get());
    }
    case WM_COMMAND:
      if (_handle_command(wparam)) {
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(main_window, message, wparam, lparam);
}

LRESULT CALLBACK HubApp::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return dispatch_to_owner(window, message, wparam, lparam, &HubApp::main_window, &HubApp::_handle_message);
}

}  // namespace kst::ui
