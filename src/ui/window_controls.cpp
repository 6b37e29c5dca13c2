#include "ui/window_controls.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "ui/gdi_objects.h"
#include "ui/window_theme.h"

namespace kst::ui {
namespace {

// Vertical scroll bar, notify, owner-drawn with a fixed item height, no data
// (the rows hold nothing: the window draws each from its presenter, so a
// list is filled by giving its count alone), no integral height.
constexpr DWORD kListBoxStyle = 0x50202111;
static_assert(kListBoxStyle == (WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
                                LBS_NODATA | LBS_NOINTEGRALHEIGHT));

}  // namespace

HWND create_child_control(HWND parent, const wchar_t* class_name, const wchar_t* text, DWORD style, int id) {
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  return CreateWindowExW(0, class_name, text, style, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

HWND create_button(HWND parent, const wchar_t* caption, int id) {
  // A tab stop: the keyboard reaches every button.
  return create_child_control(parent, L"BUTTON", caption, kOwnerDrawnButtonStyle | WS_TABSTOP, id);
}

HWND create_label(HWND parent, const wchar_t* text) {
  return create_child_control(parent, L"STATIC", text, kStaticStyle, 0);
}

void place_control(HWND control, const RECT& rect) {
  MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

void set_control_visible(HWND control, bool visible) { ShowWindow(control, visible ? SW_SHOW : SW_HIDE); }

std::wstring control_text(HWND control, int buffer_units) {
  std::vector<wchar_t> buffer(static_cast<std::size_t>(buffer_units), L'\0');
  const int length = GetWindowTextW(control, buffer.data(), buffer_units);
  return std::wstring(buffer.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}

void fill_rect(HDC dc, const RECT& rect, COLORREF colour) {
  const UniqueBrush brush = make_solid_brush(colour);
  FillRect(dc, &rect, brush.get());
}

HWND create_card_list(HWND parent, int id) {
  const HWND list = create_child_control(parent, L"LISTBOX", L"", kListBoxStyle | WS_TABSTOP, id);
  theme_scrolling_control(list, !high_contrast_on());
  return list;
}

std::size_t selected_index(HWND list) {
  const LRESULT selection = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (selection < 0) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(selection);
}

void fill_list(HWND list, std::size_t count, std::optional<std::size_t> selected_row) {
  // The rows in view stay in view: a refresh must not take the user back to
  // the top of a long list.
  const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  // Drawn once, at the end. The rows come at once: adding a thousand one by
  // one took a fifth of the time to the window's first paint.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  SendMessageW(list, LB_SETCOUNT, count, 0);
  if (count > 0) {
    const std::size_t last = count - 1;
    SendMessageW(list, LB_SETTOPINDEX, std::min(static_cast<std::size_t>(top > 0 ? top : 0), last), 0);
    // Scrolls only when the row is out of view.
    SendMessageW(list, LB_SETCURSEL, std::min(selected_row.value_or(0), last), 0);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

void center_over_owner(HWND window, HWND owner) {
  RECT owner_rect = {};
  RECT own = {};
  if (owner == nullptr || !GetWindowRect(owner, &owner_rect) || !GetWindowRect(window, &own)) {
    return;
  }
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  const int x = owner_rect.left + ((owner_rect.right - owner_rect.left) - width) / 2;
  const int y = owner_rect.top + ((owner_rect.bottom - owner_rect.top) - height) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace kst::ui
