#pragma once

#include <string>

#include "platform/win32/windows_api.h"
#include "ui/theme_palette.h"

// Popup menus in the Hub's palette: on the dark theme their items are owner
// drawn (the system would draw them light); in high contrast they stay the
// system's own, in the system's colours.
namespace kst::ui {

// Appends a command. The text stays in the item however it is drawn (the
// keyboard's letter search, screen readers and tests read it there); data
// comes back with the item's WM_MEASUREITEM and WM_DRAWITEM. False when the
// item could not be added.
bool append_menu_item(HMENU menu, UINT id, const std::wstring& text, bool checked, ULONG_PTR data,
                      const Palette& colours);

// Paints the popup's own area (its margins) with the brush on the dark
// theme; the brush must outlive the menu's showing.
void set_menu_background(HMENU menu, HBRUSH brush, const Palette& colours);

// The size an item asks for (WM_MEASUREITEM) with its text in this font.
SIZE measure_menu_item(HFONT font, const std::wstring& text, int dpi);

// Draws an item (WM_DRAWITEM of ODT_MENU): the hot one in the selection's
// colours, a check mark before the chosen one.
void draw_menu_item(const DRAWITEMSTRUCT& item, const std::wstring& text, HFONT font, int dpi);

}  // namespace kst::ui
