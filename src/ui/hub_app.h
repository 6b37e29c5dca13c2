#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/editor_offer.h"
#include "hub/editor_sizes_job.h"
#include "hub/hub_state.h"
#include "platform/cancel_token.h"
#include "platform/win32/windows_api.h"
// After windows.h: drop handles.
#include <shellapi.h>

#include "platform/win32/windows_handles.h"
#include "ui/dpi_scale.h"
#include "ui/engine_list_presenter.h"
#include "ui/gdi_objects.h"
#include "ui/main_window_layout.h"
#include "ui/main_window_toolbar.h"
#include "ui/painted_controls.h"
#include "ui/project_list_presenter.h"
#include "ui/sidebar_logo.h"
#include "ui/status_line.h"
#include "ui/ui_dialogs.h"

namespace kst::ui {

// Caption of the main window and of its message boxes.
inline constexpr wchar_t kMainWindowTitle[] = L"Kestrune Engine LTS - Hub";

// How often the window looks whether the settings folder changed, so that a
// change another Hub program made (the command line) shows within a second.
inline constexpr UINT_PTR kCatalogueWatchTimerId = 1;
inline constexpr UINT kCatalogueWatchPeriodMs = 500;

// The main window: it shows the Hub's state through its presenters (the
// project list, the editor list, the toolbar, the status line), asks the
// Hub's state for every decision, and keeps the drawing resources. One lives
// on the entry's stack.
class HubApp {
 public:
  explicit HubApp(HINSTANCE module_instance);
  ~HubApp();
  HubApp(const HubApp&) = delete;
  HubApp& operator=(const HubApp&) = delete;

  // Creates and shows the main window; false when the window class or the
  // window cannot be created.
  bool create_main_window(int show_command);

  void show_page(int page);
  int page() const { return current_page; }
  // Shows the catalogue as the state holds it, the selections kept.
  void refresh_lists();
  // The catalogue index of the selected project (of no project: the largest
  // index), and selecting one (the search is cleared when it hides it).
  std::size_t selected_project() const;
  void select_project(std::size_t index);
  // Reads the catalogue again when another program changed settings.json
  // and shows it, the selections kept.
  void reload_changed_catalogue();

  // The keyboard, for every message of this thread before it is dispatched
  // (the message loop calls it): Tab and Shift+Tab between the controls,
  // Enter opens the selected project (or presses the focused button), Delete
  // removes the selected entry, F5 refreshes, Ctrl+1 and Ctrl+2 switch pages,
  // Ctrl+F goes to the search, Alt+underlined letter presses a button. True
  // when the message was handled (it must not be dispatched again).
  bool handle_keyboard(MSG& message);

  // Takes in a path dropped on the window or handed over by a second start:
  // a project folder (or its project.godot) is registered as by "Add
  // project", an editor executable as by "Add existing", with the same
  // messages, and the new entry is shown selected. A handed-over path that
  // is already registered is selected instead.
  void take_path(const std::wstring& path, bool select_if_registered);
  // Opens a project file as the shell asks ("KestruneHub.exe --open
  // ...\project.godot"): the project is registered when it is not yet,
  // selected, and opened as "Open" opens it, with its own editor (the one it
  // was last opened with) rather than the one chosen for another project.
  // Any file not named project.godot is refused with a message.
  void open_project_file(const std::wstring& path);
  // Fetches the release feed in the background (at start-up; tests call it
  // again after pointing the Hub elsewhere) into release_feed_cache.
  void prefetch_release_feed();

  // The child control of this id (see main_window_toolbar.h).
  HWND control(int id) const { return GetDlgItem(main_window, id); }
  // The presenters of the two lists (tests read what they show).
  const ProjectListPresenter& projects() const { return projects_; }
  const EngineListPresenter& engines() const { return engines_; }
  // The index of the editor chosen under "Open with"; -1 for none.
  int open_with_engine() const { return selected_engine_index; }
  int dpi() const { return dpi_; }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // What the install dialog opened over this window uses too.
  HINSTANCE instance = nullptr;
  HWND main_window = nullptr;
  HICON app_icon = nullptr;  // a shared resource icon: never destroyed
  // Checked right after the window first shows (see create_main_window).
  HubState state{CatalogueCheck::deferred};
  // Message boxes and pickers; tests replace them.
  UiDialogs dialogs = system_ui_dialogs();
  // The feed as last fetched in the background; none before it arrives or
  // when it could not be had.
  std::optional<ReleaseChannels> release_feed_cache;

  // Shows text in a message box owned by the main window, with its caption.
  int show_message(const std::wstring& text, UINT type);

 private:
  void _create_controls();
  // Screen readers hear every control (hub_app_accessibility.cpp).
  void _make_controls_accessible();
  void _apply_dpi(int new_dpi);
  // Places every control for a client area of this size (see main_window_layout.h).
  void _layout(int width, int height);
  // The smallest the window may be made at its DPI (WM_GETMINMAXINFO).
  void _limit_size(MINMAXINFO& limits) const;
  MainWindowLayout _current_layout() const;
  void _update_page_texts();
  // Tells the user what the catalogue's file could not give (once).
  void _show_settings_notice();
  // Keeps "Open with" on the chosen editor, wherever the list moved it.
  void _update_engine_selector();
  // On the watch timer: reloads when the settings folder reported a change.
  void _watch_catalogue();

  LRESULT _handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  bool _handle_command(WPARAM wparam);
  LRESULT _handle_notify(const NMHDR& header);
  LRESULT _handle_created();
  void _handle_draw_item(const DRAWITEMSTRUCT* item);
  bool _handle_measure_item(MEASUREITEMSTRUCT* item);
  // Takes the current palette (at the start, and when high contrast or the
  // system's colours change): brushes, title bar, the lists' theme, a repaint.
  void _apply_palette();
  void _paint();
  bool _handle_key_down(WPARAM key);

  // Command handlers.
  void open_selected_project();
  // "Open" on this project, with the editor given (none: the project's
  // default editor), through the version checks, warning and install offer.
  void _open_project(std::size_t project_index, std::optional<std::size_t> engine);
  // The "Open project files with Kestrune Hub" check box
  // (hub_app_association.cpp): shown checked only when .godot files open
  // with this very program, as the registry says now; a click associates
  // or removes the association.
  void _create_file_association_box();
  void _show_file_association();
  void _toggle_file_association();
  void choose_engine_from_menu();
  void add_project_from_folder();
  void add_engine_from_file();
  void remove_selected();
  void uninstall_selected_engine();
  // Enables "Uninstall" exactly when the selected engine is one the Hub installed.
  void update_uninstall_button();
  void refresh_catalogue_and_lists();
  // The Installs page's disk use (hub_app_disk.cpp). "Clean up..." asks with
  // the list of the editors no project needs and the space they take, then
  // uninstalls them; "Clear downloads" removes the partial downloads no
  // running install holds and names the space it frees (grey when none).
  void clean_up_editors();
  void clear_downloads();
  // Once the catalogue is shown: the downloads button's caption, and the
  // editors' sizes measured on a worker thread (the cards name them when
  // they arrive; one measurement at a time, another after it when the
  // catalogue changed meanwhile).
  void _update_disk_use();
  void _take_editor_sizes(std::unique_ptr<EditorSizesResult> result);
  void _measure_editor_sizes();
  void create_project_with_selected_engine();
  void open_install_dialog();
  // "Install from file...": a local archive, its version and digest, a
  // parent folder; then the install dialog runs the install.
  void install_from_file();
  // The archive's version and digest as the user confirms them (the
  // checksum file beside it proposes one); none when the user gives up.
  std::optional<LocalArchive> _describe_archive(const std::wstring& archive);
  void _take_dropped_files(HDROP drop);
  bool _select_registered(const std::wstring& path, bool project);
  // Runs the install dialog on the offered release; once it is installed,
  // "Open with" takes it and the selected project opens with it.
  void _install_offered_editor(const EditorOffer& offer);
  // Chooses the editor under "Open with".
  void _choose_engine(std::size_t index);
  // The editor the user chose under "Open with"; none while the selector
  // shows the selected project's default editor.
  std::optional<std::size_t> _chosen_engine() const;

  // The selector's and the menu's text for an engine: name and version.
  std::wstring engine_label(std::size_t index) const;
  void _show_error(const std::wstring& text);

  ProjectListPresenter projects_;
  EngineListPresenter engines_;
  StatusLine status_;
  // The controls the commands read and change directly.
  HWND engine_selector_button = nullptr;
  HWND uninstall_engine_button = nullptr;
  HWND engine_list = nullptr;  // engines_.list()
  HWND file_association_box = nullptr;
  HWND clear_downloads_button = nullptr;
  unsigned editor_sizes_generation = 0;
  bool editor_sizes_running = false;
  bool editor_sizes_again = false;

  SidebarLogo logo;
  UniqueBrush background_brush;
  UniqueBrush sidebar_brush;
  UniqueBrush panel_brush;
  int current_page = kProjectsPage;
  int selected_engine_index = -1;
  // The executable of the editor chosen under "Open with", which the index
  // follows when the list changes.
  std::wstring selected_engine_path;
  std::shared_ptr<platform::CancelToken> release_feed_cancel;
  unsigned release_feed_generation = 0;
  // Signalled when a file in the settings folder is written or renamed;
  // none while the folder does not exist yet.
  platform::UniqueChangeNotification catalogue_change;
  // The window's DPI, and the fonts made for it.
  int dpi_ = kDefaultDpi;
  UiFonts fonts;
  // The "Open with" label's text measured in fonts.regular (it decides where
  // the selector starts).
  int open_with_text_width = 0;
  bool window_class_registered_ = false;
};

}  // namespace kst::ui
