#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/win32/windows_api.h"

// What the main window and the install dialog both do by hand: create child
// controls, place them, show or hide them, read their text and fill
// rectangles.
namespace kst::ui {

// Static text, and a push button whose face the window draws itself.
inline constexpr DWORD kStaticStyle = WS_CHILD | WS_VISIBLE | SS_LEFT;
inline constexpr DWORD kOwnerDrawnButtonStyle = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_OWNERDRAW;

// A rectangle from its left and top edges, width and height.
constexpr RECT rect_at(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

// A child control with the id; the layout gives it its place afterwards.
HWND create_child_control(HWND parent, const wchar_t* class_name, const wchar_t* text, DWORD style, int id);

// An owner-drawn push button, and a static text without an id.
HWND create_button(HWND parent, const wchar_t* caption, int id);
HWND create_label(HWND parent, const wchar_t* text);

// Moves a control onto the rectangle (client coordinates of its parent) and repaints it.
void place_control(HWND control, const RECT& rect);

void set_control_visible(HWND control, bool visible);

// The control's text, of which at most BufferUnits - 1 characters are read.
std::wstring control_text(HWND control, int buffer_units);

void fill_rect(HDC dc, const RECT& rect, COLORREF colour);

// An owner-drawn list box of cards with a fixed row height, drawn by its
// window without the system theme.
HWND create_card_list(HWND parent, int id);

// A list box's selected row; no selection becomes the largest index, which
// no list reaches.
std::size_t selected_index(HWND list);

// Fills a card list (create_card_list) with count empty rows (the window draws
// them) and selects the row (none: the first), keeping the rows that were
// in view where they were.
void fill_list(HWND list, std::size_t count, std::optional<std::size_t> selected_row);

// Moves window so that its centre is its owner's (a dialog opens over the
// window it belongs to, not where the system puts new windows).
void center_over_owner(HWND window, HWND owner);

}  // namespace kst::ui
