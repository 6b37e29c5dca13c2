#pragma once

#include <string_view>

#include "platform/win32/windows_api.h"
#include "ui/gdi_objects.h"

// Sizes for the screen a window is on. Geometry is named in pixels at 96 DPI
// (100 percent) and scaled from there; text is drawn in the system's message
// font made for the window's DPI, so that it grows with everything else.
namespace kst::ui {

inline constexpr int kDefaultDpi = 96;

// Sent to a per-monitor aware window when its DPI changes (moved to another
// screen, or the scale changed): the new DPI in both words of wParam, the
// suggested window rectangle at lParam.
inline constexpr UINT kDpiChangedMessage = 0x02E0;

// Makes the process per-monitor DPI aware (v2 where the system has it) when
// its manifest was not read for that (some systems and loaders ignore it).
// Called before the first window.
void declare_dpi_awareness();

// The window's DPI (the system's where the per-window call is missing).
int window_dpi(HWND window);

// On a DPI change: moves the window to the rectangle the system suggests
// (the message's long parameter; nothing when there is none).
void move_to_suggested_rect(HWND window, LPARAM suggested_rect);

// A length at 96 DPI, at this DPI.
int scale_to_dpi(int value, int dpi);
RECT scale_rect(const RECT& rect, int dpi);
POINT scale_point(const POINT& point, int dpi);

// The fonts the Hub's windows draw with: the message font for the DPI, in
// its regular weight and bold.
struct UiFonts {
  UniqueFont regular;
  UniqueFont bold;
};
UiFonts create_ui_fonts(int dpi);

// Width and height in pixels of one line of text in the font.
SIZE measure_text(HFONT font, std::wstring_view text);

// Gives the font to the window and all its children.
void set_font_of_children(HWND parent, HFONT font);

}  // namespace kst::ui
