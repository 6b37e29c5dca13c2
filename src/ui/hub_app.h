#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/editor_offer.h"
#include "hub/hub_state.h"
#include "hub/project_view.h"
#include "platform/cancel_token.h"
#include "platform/win32/windows_api.h"
// After windows.h: drop handles.
#include <shellapi.h>

#include "platform/win32/windows_handles.h"
#include "ui/dpi_scale.h"
#include "ui/gdi_objects.h"
#include "ui/main_window_layout.h"
#include "ui/ui_dialogs.h"

namespace Gdiplus {
class Image;
}

namespace kst::ui {

// Caption of the main window and of its message boxes.
inline constexpr wchar_t kMainWindowTitle[] = L"Kestrune Engine LTS - Hub";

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
  kEngineListId = 1201,
  kAddExistingId = 1202,
  kInstallEditorId = 1203,
  kRemoveEngineId = 1204,
  kRefreshEnginesId = 1205,
  kUninstallEngineId = 1206,
  kInstallFromFileId = 1207,
  kSearchEditId = 1108,
  kProjectHeaderId = 1109,
  kEngineMenuFirstId = 10000,  // + engine index in the "Open with" menu
};

// Posted by the worker that fetches the release feed in the background; the
// long parameter holds a ReleaseFeedResult that the window frees.
inline constexpr UINT kReleaseFeedCachedMessage = WM_APP + 10;

// How often the window looks whether the settings folder changed, so that a
// change another Hub program made (the command line) shows within a second.
inline constexpr UINT_PTR kCatalogueWatchTimerId = 1;
inline constexpr UINT kCatalogueWatchPeriodMs = 500;

inline constexpr int kProjectsPage = 0;
inline constexpr int kInstallsPage = 1;

// Where the letter that Alt presses the main window's button with stands in
// its caption (drawn underlined); -1 for a button without one.
int access_key_position(HWND button, int id);

// Deletes the sidebar logo (defined where GDI+ is included).
struct GdiplusImageDeleter {
  void operator()(Gdiplus::Image* image) const noexcept;
};

// The application object: the main window, its controls, the drawing
// resources and the Hub's state. One lives on the entry's stack.
class HubApp {
 public:
  explicit HubApp(HINSTANCE module_instance);
  ~HubApp();
  HubApp(const HubApp&) = delete;
  HubApp& operator=(const HubApp&) = delete;

  // Creates and shows the main window; false when the window class or the
  // window cannot be created.
  bool create_main_window(int show_command);

  void create_controls();
  void show_page(int page);
  void update_page_texts();
  void refresh_lists();
  // Tells the user what the catalogue's file could not give (once).
  void show_settings_notice();
  // Fills the project list again for the search and the sort, keeping the
  // selected project selected while it is shown.
  void show_projects();
  // The catalogue index of the selected project (of no project: the largest
  // index), and selecting one (the search is cleared when it hides it).
  std::size_t selected_project() const;
  void select_project(std::size_t index);
  // Reads the catalogue again when another program changed settings.json
  // and shows it, the selections kept.
  void reload_changed_catalogue();
  // On the watch timer: reloads when the settings folder reported a change.
  void watch_catalogue();
  // Places every control for a client area of this size (see main_window_layout.h).
  void layout(int width, int height);
  // Makes the fonts and the list items for this DPI and lays the window out
  // again (at creation, and when the window moves to a screen of another scale).
  void apply_dpi(int new_dpi);
  // The layout of the current client area at the window's DPI.
  MainWindowLayout current_layout() const;

  // The keyboard, for every message of this thread before it is dispatched
  // (the message loop calls it): Tab and Shift+Tab between the controls,
  // Enter opens the selected project (or presses the focused button), Delete
  // removes the selected entry, F5 refreshes, Ctrl+1 and Ctrl+2 switch pages,
  // Ctrl+F goes to the search, Alt+underlined letter presses a button. True
  // when the message was handled (it must not be dispatched again).
  bool handle_keyboard(MSG& message);

  // Command handlers.
  void open_selected_project();
  void choose_engine_from_menu();
  void add_project_from_folder();
  void add_engine_from_file();
  void remove_selected();
  void uninstall_selected_engine();
  // Enables "Uninstall" exactly when the selected engine is one the Hub installed.
  void update_uninstall_button();
  void refresh_catalogue_and_lists();
  void create_project_with_selected_engine();
  void open_install_dialog();
  // "Install from file...": a local archive, its version and digest, a
  // parent folder; then the install dialog runs the install.
  void install_from_file();
  // Takes in a path dropped on the window or handed over by a second start:
  // a project folder (or its project.godot) is registered as by "Add
  // project", an editor executable as by "Add existing", with the same
  // messages, and the new entry is shown selected. A handed-over path that
  // is already registered is selected instead.
  void take_path(const std::wstring& path, bool select_if_registered);
  // Fetches the release feed in the background (at start-up; tests call it
  // again after pointing the Hub elsewhere) into release_feed_cache.
  void prefetch_release_feed();

  // The selector's and the menu's text for an engine: name and version.
  std::wstring engine_label(std::size_t index) const;
  std::wstring status_text() const;

  // Shows text in a message box owned by the main window, with its caption.
  int show_message(const std::wstring& text, UINT type);

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HINSTANCE instance = nullptr;
  HWND main_window = nullptr;
  HWND page_title_label = nullptr;
  HWND page_description_label = nullptr;
  HWND projects_nav_button = nullptr;
  HWND installs_nav_button = nullptr;
  HWND project_list = nullptr;
  HWND search_edit = nullptr;
  HWND project_header = nullptr;
  HWND open_with_label = nullptr;
  HWND engine_selector_button = nullptr;
  HWND engine_list = nullptr;
  HWND status_label = nullptr;
  HWND add_project_button = nullptr;
  HWND create_project_button = nullptr;
  HWND add_existing_button = nullptr;
  HWND install_editor_button = nullptr;
  HWND open_button = nullptr;
  HWND remove_project_button = nullptr;
  HWND remove_engine_button = nullptr;
  HWND uninstall_engine_button = nullptr;
  HWND install_from_file_button = nullptr;
  HWND refresh_projects_button = nullptr;
  HWND refresh_engines_button = nullptr;
  HICON app_icon = nullptr;  // a shared resource icon: never destroyed
  std::uint64_t gdiplus_token = 0;
  std::unique_ptr<Gdiplus::Image, GdiplusImageDeleter> favicon;
  UniqueBrush background_brush;
  UniqueBrush sidebar_brush;
  UniqueBrush panel_brush;
  int current_page = kProjectsPage;
  int selected_engine_index = -1;
  // The executable of the editor chosen under "Open with", which the index
  // follows when the list changes.
  std::wstring selected_engine_path;
  // The feed as last fetched in the background; none before it arrives or
  // when it could not be had.
  std::optional<ReleaseChannels> release_feed_cache;
  std::shared_ptr<platform::CancelToken> release_feed_cancel;
  unsigned release_feed_generation = 0;
  // Signalled when a file in the settings folder is written or renamed;
  // none while the folder does not exist yet.
  platform::UniqueChangeNotification catalogue_change;
  // How the project list is searched and sorted, and the catalogue index of
  // each of its rows.
  ProjectViewOptions project_view_options;
  std::vector<std::size_t> shown_projects;
  // Checked right after the window first shows (see create_main_window).
  HubState state{CatalogueCheck::deferred};
  // The window's DPI, and the fonts made for it.
  int dpi = kDefaultDpi;
  UiFonts fonts;
  // The "Open with" label's text measured in fonts.regular (it decides where
  // the selector starts).
  int open_with_text_width = 0;

  // Message boxes and pickers; tests replace them.
  UiDialogs dialogs = system_ui_dialogs();

 private:
  LRESULT _handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  bool _handle_command(WPARAM wparam);
  void _handle_draw_item(const DRAWITEMSTRUCT* item);
  void _show_error(const std::wstring& text);
  HWND _create_list(int id);
  // The release to offer when the project's major.minor has no registered
  // editor and the feed has one.
  void _take_dropped_files(HDROP drop);
  void _create_project_header();
  // A click on the project list's column header of this index.
  void _sort_projects_by(int column);
  void _update_project_header();
  bool _select_registered(const std::wstring& path, bool project);
  void _install_offered_editor(const EditorOffer& offer);

  bool window_class_registered_ = false;
};

}  // namespace kst::ui
