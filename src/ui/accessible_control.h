#pragma once

#include <functional>
#include <string>

#include "platform/win32/windows_api.h"

// What screen readers learn about the Hub's controls. The system's own
// answers for painted buttons and card lists say little more than "client",
// so each control answers WM_GETOBJECT itself with an object that asks the
// window (through the callbacks below) what the control shows right now.
namespace kst::ui {

// The roles the Hub's controls take (the system's ROLE_SYSTEM_* values).
enum class AccessibleRole : long {
  push_button = 0x2B,
  page_tab = 0x25,
  combo_box = 0x2E,
  editable_text = 0x2A,
  list = 0x21,
  list_item = 0x22,
  column_header = 0x19,
  static_text = 0x29,
  progress_bar = 0x30,
  check_button = 0x2C,
};

// The states the callbacks set (the system's STATE_SYSTEM_* values). Whether
// the control is disabled, hidden, a tab stop or focused is read from its
// window and added to them.
inline constexpr long kStateSelected = 0x2;
inline constexpr long kStateFocused = 0x4;
inline constexpr long kStatePressed = 0x8;
inline constexpr long kStateChecked = 0x10;
inline constexpr long kStateReadOnly = 0x40;
inline constexpr long kStateHasPopup = 0x40000000;
inline constexpr long kStateSelectable = 0x200000;
inline constexpr long kStateFocusable = 0x100000;

// The control or one of its items as a screen reader names it.
// (The initializers let a description name only the fields it has.)
struct AccessibleText {
  std::wstring name{};
  std::wstring value{};
  std::wstring description{};
  long state = 0;
  std::wstring shortcut{};  // "Alt+O": the keys that press it
};

// How a control describes itself; the callbacks run on the window's thread
// whenever a screen reader asks, so they always tell what shows now.
struct AccessibleParts {
  AccessibleRole role = AccessibleRole::push_button;
  std::function<AccessibleText()> control;
  // A control with items (a list, a column header): how many, each of them
  // (from 0) and which one has the keyboard's caret (-1 for none). The
  // items take item_role.
  AccessibleRole item_role = AccessibleRole::list_item;
  std::function<long()> item_count;
  std::function<AccessibleText(long index)> item;
  std::function<long()> focused_item;
  // Where an item stands in the control's client area (for readers that
  // show or follow it); the whole control when there is no callback.
  std::function<RECT(long index)> item_rect;
};

// Makes the control answer screen readers as parts describes it, and
// announce when the keyboard focus reaches it or moves between its items.
// The callbacks are dropped when the control is destroyed: what they read
// may go with it. Called once per control. False when the control cannot be
// subclassed.
bool make_accessible(HWND control, AccessibleParts parts);

// Tells screen readers that what a control shows changed without the focus
// moving: its value (the editor under "Open with") or its state (the page
// or channel shown). They read it again and say it.
void announce_value_change(HWND control);
void announce_state_change(HWND control);

// Shortcuts for the common controls, named by their window text.
bool make_accessible_button(HWND button);
bool make_accessible_text(HWND label);

// The states of a list box's row: selectable, and selected or focused as
// the list box says.
long list_box_item_state(HWND list, long index);
RECT list_box_item_rect(HWND list, long index);

}  // namespace kst::ui
