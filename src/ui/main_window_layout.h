#pragma once

#include "platform/win32/windows_api.h"

namespace kst::ui {

// Where everything of the main window goes for a client area of the given
// size: the controls, and what the window paints itself. The one place that
// names the window's geometry; creation, resizing and painting all read it.
struct MainWindowLayout {
  // Controls, in client coordinates.
  RECT page_title;
  RECT page_description;
  RECT projects_nav;
  RECT installs_nav;
  RECT open_with_label;
  RECT engine_selector;
  RECT create_project;
  RECT add_project;
  RECT open;
  RECT remove_project;
  RECT refresh_projects;
  RECT search_box;      // the project search, above the list
  RECT project_header;  // the project list's column headers
  RECT project_list;
  RECT add_existing;
  RECT install_editor;
  RECT install_from_file;
  RECT remove_engine;
  RECT uninstall_engine;
  RECT refresh_engines;
  RECT engine_list;
  RECT clean_up;         // below the editor list: removes the editors no project needs
  RECT clear_downloads;  // beside it: removes the partial downloads kept for resuming
  RECT status;
  RECT file_association;  // the Projects page's check box, below the project list

  // Painted by the window.
  RECT sidebar;              // filled with the sidebar colour; its right edge is the separator line
  RECT logo;                 // the sidebar logo (or the application icon)
  POINT brand_title;         // "Kestrune Hub"
  POINT brand_subtitle;      // "Engine manager"
  POINT navigation_heading;  // "NAVIGATION"
  RECT selector_frame;       // frame around the "Open with" selector
  RECT list_frame;           // frame around the list area of the Installs page
  RECT project_list_frame;   // frame around the column headers and the list of the Projects page
};

// The window's outer size when it is created, at 96 DPI.
inline constexpr int kMainWindowWidth = 1180;
inline constexpr int kMainWindowHeight = 760;

// Height of one card of the project and engine lists, at 96 DPI.
inline constexpr int kListItemHeight = 76;

// The layout at a DPI (96 is 100 percent): every length is named at 96 DPI
// and scaled. open_with_text_width is the measured width in pixels of the
// "Open with" label's text, which decides where the selector starts.
MainWindowLayout main_window_layout(int client_width, int client_height, int dpi = 96,
                                    int open_with_text_width = 0);

// The smallest client area the layout needs at a DPI: no button covers the
// "Open with" selector or the sidebar, and the project list keeps room for
// two cards above the status line.
SIZE main_window_minimum_client_size(int dpi, int open_with_text_width);

}  // namespace kst::ui
