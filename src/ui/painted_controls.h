#pragma once

#include <memory>
#include <string>

#include "platform/win32/windows_api.h"
#include "ui/main_window_layout.h"

namespace Gdiplus {
class Image;
}

// The Hub's dark theme, drawn with plain GDI: owner-drawn buttons, catalogue
// cards with a status badge, the main window's sidebar and the sidebar logo.
namespace kst::ui {

// Palette.
inline constexpr COLORREF kBackgroundColour = RGB(15, 19, 27);
inline constexpr COLORREF kSidebarColour = RGB(8, 11, 18);
inline constexpr COLORREF kPanelColour = RGB(11, 14, 21);
inline constexpr COLORREF kTextColour = RGB(238, 242, 246);
inline constexpr COLORREF kMutedTextColour = RGB(147, 156, 170);
inline constexpr COLORREF kAccentColour = RGB(255, 98, 54);
inline constexpr COLORREF kAccentHoverColour = RGB(255, 120, 76);
inline constexpr COLORREF kAccentPressedColour = RGB(222, 85, 44);
inline constexpr COLORREF kBorderColour = RGB(36, 44, 58);
inline constexpr COLORREF kSecondaryFaceColour = RGB(22, 28, 38);
inline constexpr COLORREF kSecondaryHoverColour = RGB(31, 38, 51);
inline constexpr COLORREF kSecondaryPressedColour = RGB(41, 49, 64);
inline constexpr COLORREF kDisabledFaceColour = RGB(25, 28, 34);
inline constexpr COLORREF kNavigationPressedColour = RGB(27, 33, 45);
inline constexpr COLORREF kHeaderColour = RGB(18, 23, 33);
inline constexpr COLORREF kCardColour = RGB(17, 22, 31);
inline constexpr COLORREF kCardBorderColour = RGB(31, 38, 50);
inline constexpr COLORREF kSelectionColour = RGB(34, 44, 60);
inline constexpr COLORREF kBadgeGoodColour = RGB(93, 197, 133);
inline constexpr COLORREF kBadgeMissingColour = RGB(232, 124, 92);
inline constexpr COLORREF kWhiteColour = RGB(255, 255, 255);

// A 1-pixel outline with the hollow brush: the inside is left as it is.
void draw_frame_rect(HDC dc, const RECT& rect, COLORREF colour);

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
};

// The badge the card shows (a screen reader reads the same).
inline std::wstring card_badge(const CardModel& card) {
  return !card.checked ? std::wstring() : card.available ? card.available_badge : std::wstring(L"MISSING");
}

// A card as a list row; the path line is drawn in path_font.
void draw_card(const DRAWITEMSTRUCT& item, const CardModel& card, int dpi, HFONT path_font);

// Deletes the sidebar logo (defined where GDI+ is included).
struct GdiplusImageDeleter {
  void operator()(Gdiplus::Image* image) const noexcept;
};
using GdiplusImage = std::unique_ptr<Gdiplus::Image, GdiplusImageDeleter>;

// What the main window paints itself, besides its controls.
struct MainWindowPaintModel {
  RECT client = {};
  MainWindowLayout layout = {};
  bool projects_page = true;
  HBRUSH background = nullptr;
  HBRUSH sidebar = nullptr;
  const Gdiplus::Image* logo = nullptr;  // the application icon instead when none
  HICON icon = nullptr;
  HFONT bold = nullptr;
  HFONT regular = nullptr;
};

// The main window's own paint: background, sidebar, logo, headings, frames.
void paint_main_window(HDC dc, const MainWindowPaintModel& model);

// Loads tools\kestrune_hub\favicon.png beside the executable as the sidebar
// logo; none when the file cannot be read. GDI+ must be running.
GdiplusImage load_favicon();

}  // namespace kst::ui
