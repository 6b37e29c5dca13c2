#pragma once

#include <memory>
#include <string>

#include "platform/win32/windows_api.h"
#include "ui/main_window_layout.h"
#include "ui/sidebar_logo.h"
#include "ui/theme_palette.h"

// The Hub's theme, drawn with plain GDI in the current palette (see
// theme_palette.h): owner-drawn buttons, catalogue cards with a status badge,
// the main window's sidebar and the sidebar logo.
namespace kst::ui {

// A 1-pixel outline with the hollow brush: the inside is left as it is.
void draw_frame_rect(HDC dc, const RECT& rect, COLORREF colour);

// The focus mark around a rectangle: the system's dotted one on the dark
// theme, a line in text_colour (the colour of the text it surrounds) in high
// contrast.
void draw_focus_rect(HDC dc, const RECT& rect, const Palette& colours, COLORREF text_colour);

// The sidebar's "Projects" and "Installs" buttons.
void draw_nav_button(const DRAWITEMSTRUCT& item, bool is_active, int dpi);

// Every other push button of the Hub's windows.
// access_key is the position in the caption of the letter Alt presses it
// with (underlined), or -1.
void draw_button(const DRAWITEMSTRUCT& item, bool primary, int access_key = -1);

// The "Open with" selector of the Projects page.
void draw_engine_selector(const DRAWITEMSTRUCT& item, int dpi);

// What one card of the project or the engine list shows.
struct CardModel {
  std::wstring name;
  std::wstring version_text;  // as the catalogue writes the version, "Version " goes before it
  bool checked = false;       // false until the start-up has looked at the path: no badge yet
  bool available = false;
  std::wstring available_badge;  // the badge of an entry found on the disk
  bool badge_warns = false;      // the badge says what is missing ("NEEDS 4.1")
  std::wstring path;
  // On the second line under the version, when there is one: "Opened
  // yesterday".
  std::wstring corner_text;
};

// The badge the card shows (a screen reader reads the same).
inline std::wstring card_badge(const CardModel& card) {
  return !card.checked ? std::wstring() : card.available ? card.available_badge : std::wstring(L"MISSING");
}

// Where a card in a row from row_left to row_right draws its texts: the name
// and (on the second line) the path start at name_left and path_left; the
// version is right-aligned in a box from version_left to version_right. The
// project list's column headers stand over them.
struct CardTextColumns {
  LONG name_left = 0;
  LONG path_left = 0;
  LONG version_left = 0;
  LONG version_right = 0;
};
CardTextColumns card_text_columns(LONG row_left, LONG row_right, int dpi);

// A card as a list row; the path line is drawn in path_font.
void draw_card(const DRAWITEMSTRUCT& item, const CardModel& card, int dpi, HFONT path_font);

// What the main window paints itself, besides its controls.
struct MainWindowPaintModel {
  RECT client = {};
  MainWindowLayout layout = {};
  bool projects_page = true;
  HBRUSH background = nullptr;
  HBRUSH sidebar = nullptr;
  const SidebarLogo* logo = nullptr;  // the application icon instead when none is loaded
  HICON icon = nullptr;
  HFONT bold = nullptr;
  HFONT regular = nullptr;
};

// The main window's own paint: background, sidebar, logo, headings, frames.
void paint_main_window(HDC dc, const MainWindowPaintModel& model);

}  // namespace kst::ui
