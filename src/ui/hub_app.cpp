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

#include "catalogue/engine_version.h"
#include "catalogue/path_equality.h"
#include "hub/release_feed_job.h"
#include "hub/single_instance_guard.h"
#include "hub/taken_path.h"
#include "platform/http.h"
#include "ui/attached_window.h"
#include "ui/first_paint_signal.h"
#include "ui/gdiplus_api.h"
#include "ui/main_window_layout.h"
#include "ui/painted_controls.h"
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

constexpr UINT kErrorBox = MB_ICONERROR | MB_OK;  // 16

constexpr DWORD kSearchStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
// EM_SETCUEBANNER: the grey hint an empty search box shows.
constexpr UINT kSetCueBannerMessage = 0x1501;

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
  open_with_text_width = static_cast<int>(measure_text(fonts.regular.get(), L"Open with").cx);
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
  return main_window_layout(client.right, client.bottom, dpi, open_with_text_width);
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
         std::to_wstring(state.engines.size()) + L"  |  API: " + platform::redacted_url(state.feed.api_base_url);
}

void HubApp::refresh_lists() {
  shown_projects = project_view(state.projects, project_view_options);
  fill_list(project_list, shown_projects.size());
  fill_list(engine_list, state.engines.size());

  const int engine_count = static_cast<int>(state.engines.size());
  if (engine_count > 0) {
    // The chosen editor is followed by its executable, wherever the lists
    // moved it (another editor removed, another program's change); when it
    // is gone, the first editor is the choice again.
    selected_engine_index = 0;
    for (int i = 0; i < engine_count && !selected_engine_path.empty(); ++i) {
      if (paths_lexically_equal(state.engines[static_cast<std::size_t>(i)].editor_exe_path,
                                selected_engine_path)) {
        selected_engine_index = i;
      }
    }
    selected_engine_path = state.engines[static_cast<std::size_t>(selected_engine_index)].editor_exe_path;
    SetWindowTextW(engine_selector_button,
                   engine_label(static_cast<std::size_t>(selected_engine_index)).c_str());
  } else {
    selected_engine_index = -1;
    selected_engine_path.clear();
    SetWindowTextW(engine_selector_button, L"No engines registered");
  }
  EnableWindow(engine_selector_button, engine_count > 0 ? TRUE : FALSE);
  update_uninstall_button();

  update_page_texts();
  SetWindowTextW(status_label, status_text().c_str());
  InvalidateRect(main_window, nullptr, TRUE);
  show_settings_notice();
}

void HubApp::show_settings_notice() {
  // Said once: the state hands each notice over a single time.
  const std::wstring notice = state.take_settings_notice();
  if (!notice.empty()) {
    show_message(notice, MB_ICONWARNING | MB_OK);
  }
}

void HubApp::layout(int width, int height) {
  const MainWindowLayout at = main_window_layout(width, height, dpi, open_with_text_width);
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
          _sort_projects_by(reinterpret_cast<const NMHEADERW*>(lparam)->iItem);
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
