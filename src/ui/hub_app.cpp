#include "ui/hub_app.h"

#include <commctrl.h>

#include <string>

#include "catalogue/engine_version.h"
#include "hub/open_plan.h"
#include "hub/single_instance_guard.h"
#include "ui/accessible_control.h"
#include "ui/attached_window.h"
#include "ui/main_window_layout.h"
#include "ui/painted_controls.h"
#include "ui/startup_trace.h"
#include "ui/window_controls.h"
#include "ui/window_theme.h"

namespace kst::ui {
namespace {

constexpr int kAppIconResource = 101;
constexpr UINT kErrorBox = MB_ICONERROR | MB_OK;  // 16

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
  background_brush.reset();
  sidebar_brush.reset();
  panel_brush.reset();
}

bool HubApp::create_main_window(int show_command) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  trace_startup_step("common controls");

  const Palette colours = current_palette();
  background_brush = make_solid_brush(colours.background);
  sidebar_brush = make_solid_brush(colours.sidebar);
  panel_brush = make_solid_brush(colours.panel);

  app_icon = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  if (app_icon == nullptr) {
    app_icon = LoadIconW(nullptr, IDI_APPLICATION);
  }
  trace_startup_step("brushes and icon");

  bool registered_here = false;
  if (!register_window_class(instance, kMainWindowClassName, &HubApp::window_procedure, app_icon,
                             background_brush.get(), registered_here)) {
    return false;
  }
  window_class_registered_ = window_class_registered_ || registered_here;
  trace_startup_step("window class");

  const HWND window =
      // WS_EX_ACCEPTFILES: files dropped on it arrive as WM_DROPFILES.
      CreateWindowExW(WS_EX_ACCEPTFILES, kMainWindowClassName, kMainWindowTitle, kMainWindowStyle,
                      CW_USEDEFAULT, CW_USEDEFAULT, kMainWindowWidth, kMainWindowHeight, nullptr, nullptr,
                      instance, this);
  if (window == nullptr) {
    return false;
  }
  trace_startup_step("window created");

  // Created at the 96-DPI size; on a scaled screen it grows to match.
  if (dpi_ != kDefaultDpi) {
    SetWindowPos(main_window, nullptr, 0, 0, scale_to_dpi(kMainWindowWidth, dpi_),
                 scale_to_dpi(kMainWindowHeight, dpi_), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  logo.load();
  trace_startup_step("logo");
  // Before it shows: the title bar never flashes light.
  apply_window_frame(main_window, colours);
  trace_startup_step("title bar");
  ShowWindow(main_window, show_command);
  trace_startup_step("window shown");
  // The window and every control show first, with the catalogue as the
  // file lists it; then each project and editor is checked (a thousand
  // projects take a moment) and the lists show the result.
  RedrawWindow(main_window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  trace_startup_step("window and controls painted");
  // In the background: the offer of a missing editor on "Open" needs the
  // feed, and nothing waits for it. Started once the window is painted, so
  // that its thread (and the network library it loads) does not compete
  // with the first paint.
  prefetch_release_feed();
  trace_startup_step("feed fetch started");
  state.check_catalogue();
  trace_startup_step("catalogue checked");
  refresh_lists();
  trace_startup_step("lists refreshed");
  UpdateWindow(main_window);
  trace_startup_step("window updated");
  return true;
}

void HubApp::_create_controls() {
  // Created in the order Tab visits them.
  create_child_control(main_window, L"STATIC", L"", kStaticStyle, kPageTitleId);
  create_child_control(main_window, L"STATIC", L"", kStaticStyle, kPageDescriptionId);
  create_toolbar_button(main_window, kProjectsNavId);
  create_toolbar_button(main_window, kInstallsNavId);
  create_child_control(main_window, L"STATIC", L"Open with", kStaticStyle, kOpenWithLabelId);
  engine_selector_button = create_toolbar_button(main_window, kEngineSelectorId);
  for (const int id : {kCreateProjectId, kAddProjectId, kOpenId, kRemoveProjectId, kRefreshProjectsId}) {
    create_toolbar_button(main_window, id);
  }
  projects_.create(main_window, kSearchEditId, kProjectHeaderId, kProjectListId);
  _create_file_association_box();
  for (const int id : {kAddExistingId, kInstallEditorId, kInstallFromFileId, kRemoveEngineId}) {
    create_toolbar_button(main_window, id);
  }
  uninstall_engine_button = create_toolbar_button(main_window, kUninstallEngineId);
  create_toolbar_button(main_window, kRefreshEnginesId);
  engine_list = engines_.create(main_window, kEngineListId);
  create_toolbar_button(main_window, kCleanUpId);
  clear_downloads_button = create_toolbar_button(main_window, kClearDownloadsId);
  status_.create(main_window, kStatusLabelId);
  trace_startup_step("controls created");
  _make_controls_accessible();
  trace_startup_step("controls made accessible");
  _apply_dpi(window_dpi(main_window));
  trace_startup_step("fonts and layout");
}

void HubApp::_apply_dpi(int new_dpi) {
  dpi_ = new_dpi;
  fonts = create_ui_fonts(dpi_);
  open_with_text_width = static_cast<int>(measure_text(fonts.regular.get(), L"Open with").cx);
  // Headings, navigation and the cards' first lines in bold; the rest in
  // the message font as it is.
  set_font_of_children(main_window, fonts.regular.get());
  for (const int id : {kPageTitleId, kProjectsNavId, kInstallsNavId, kProjectListId, kEngineListId}) {
    SendDlgItemMessageW(main_window, id, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.bold.get()), TRUE);
  }
  for (HWND list : {projects_.list(), engines_.list()}) {
    SendMessageW(list, LB_SETITEMHEIGHT, 0, MAKELPARAM(scale_to_dpi(kListItemHeight, dpi_), 0));
  }
  RECT client = {};
  GetClientRect(main_window, &client);
  _layout(client.right, client.bottom);
  InvalidateRect(main_window, nullptr, TRUE);
}

void HubApp::_apply_palette() {
  const Palette colours = current_palette();
  UniqueBrush background = make_solid_brush(colours.background);
  // The class paints with the brush: it names the new one before the old goes.
  SetClassLongPtrW(main_window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(background.get()));
  background_brush = std::move(background);
  sidebar_brush = make_solid_brush(colours.sidebar);
  panel_brush = make_solid_brush(colours.panel);
  const bool dark = !colours.high_contrast;
  theme_scrolling_control(projects_.list(), dark);
  theme_scrolling_control(engines_.list(), dark);
  theme_list_header(projects_.header(), dark);
  apply_window_frame(main_window, colours);
  RedrawWindow(main_window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

MainWindowLayout HubApp::_current_layout() const {
  RECT client = {};
  GetClientRect(main_window, &client);
  return main_window_layout(client.right, client.bottom, dpi_, open_with_text_width);
}

void HubApp::_layout(int width, int height) {
  const MainWindowLayout at = main_window_layout(width, height, dpi_, open_with_text_width);
  place_toolbar(main_window, at);
  projects_.place(at, dpi_);
  place_control(engines_.list(), at.engine_list);
  place_control(status_.label(), at.status);
  place_control(file_association_box, at.file_association);
  // The cards span the list's width: each is drawn again for the new one.
  InvalidateRect(projects_.list(), nullptr, TRUE);
  InvalidateRect(engines_.list(), nullptr, TRUE);
}

void HubApp::_limit_size(MINMAXINFO& limits) const {
  const SIZE client = main_window_minimum_client_size(dpi_, open_with_text_width);
  RECT outer = {0, 0, client.cx, client.cy};
  AdjustWindowRectEx(&outer, kMainWindowStyle, FALSE, 0);
  limits.ptMinTrackSize.x = outer.right - outer.left;
  limits.ptMinTrackSize.y = outer.bottom - outer.top;
}

void HubApp::show_page(int page) {
  current_page = page;
  show_toolbar_page(main_window, page);
  ShowWindow(file_association_box, page == kProjectsPage ? SW_SHOW : SW_HIDE);
  if (page == kProjectsPage) {
    _show_file_association();  // another program may have changed it meanwhile
  }
  InvalidateRect(main_window, nullptr, TRUE);
  // The window does not paint over its children: the sidebar's buttons show
  // which page is shown, so both are drawn again.
  for (const int id : {kProjectsNavId, kInstallsNavId}) {
    InvalidateRect(control(id), nullptr, TRUE);
    announce_state_change(control(id));  // one is selected now, the other not
  }
}

void HubApp::_update_page_texts() { show_page_heading(main_window, current_page); }

std::wstring HubApp::engine_label(std::size_t index) const {
  const EngineEntry& engine = state.engines[index];
  // A name that says its version already ("kestrune-4.3-stable") is not
  // followed by it again.
  if (engine.engine_version.valid &&
      engine.display_name.find(engine.engine_version.text) != std::wstring::npos) {
    return engine.display_name;
  }
  return engine.display_name + L"  [" + engine_version_display_text(engine.engine_version) + L"]";
}

void HubApp::refresh_lists() {
  projects_.show(state.projects);
  engines_.show(state.engines);
  _update_engine_selector();
  update_uninstall_button();
  _update_disk_use();

  _update_page_texts();
  status_.show(state, projects_.rows().size());
  InvalidateRect(main_window, nullptr, TRUE);
  _show_settings_notice();
}

void HubApp::_update_engine_selector() {
  if (state.engines.empty()) {
    selected_engine_index = -1;
    selected_engine_path.clear();
    SetWindowTextW(engine_selector_button, L"No engines registered");
    EnableWindow(engine_selector_button, FALSE);
    return;
  }
  // The editor chosen under "Open with" is followed by its executable,
  // wherever the lists moved it (another editor removed, another program's
  // change). Without a choice, or when the chosen one is gone, the selector
  // shows the editor the selected project opens with by default: the same
  // one the command line takes.
  std::optional<std::size_t> shown = engine_with_executable(state.engines, selected_engine_path);
  if (!shown) {
    selected_engine_path.clear();
    const std::size_t project = selected_project();
    shown = project < state.projects.size() ? project_editor(state.engines, state.projects[project])
                                            : default_editor(state.engines, EngineVersion{});
  }
  selected_engine_index = static_cast<int>(shown.value_or(0));
  const std::wstring label = engine_label(static_cast<std::size_t>(selected_engine_index));
  if (label != control_text(engine_selector_button, 1024)) {
    SetWindowTextW(engine_selector_button, label.c_str());
    announce_value_change(engine_selector_button);
  }
  EnableWindow(engine_selector_button, TRUE);
}

std::optional<std::size_t> HubApp::_chosen_engine() const {
  if (selected_engine_path.empty() || selected_engine_index < 0) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(selected_engine_index);
}

void HubApp::_show_settings_notice() {
  // Said once: the state hands each notice over a single time.
  const std::wstring notice = state.take_settings_notice();
  if (!notice.empty()) {
    show_message(notice, MB_ICONWARNING | MB_OK);
  }
}

int HubApp::show_message(const std::wstring& text, UINT type) {
  return dialogs.show_message({main_window, text, kMainWindowTitle, type});
}

void HubApp::_show_error(const std::wstring& text) { show_message(text, kErrorBox); }

LRESULT CALLBACK HubApp::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return dispatch_to_owner(window, message, wparam, lparam, &HubApp::main_window, &HubApp::_handle_message);
}

}  // namespace kst::ui
