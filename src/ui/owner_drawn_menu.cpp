/*
 * Builds popup menu items in the Hub's palette. Outside high contrast, items are owner drawn and
 * the popup gets the given background brush; in high contrast, items stay plain strings and the
 * background is left alone. The owner's WM_MEASUREITEM and WM_DRAWITEM handling calls
 * measure_menu_item and draw_menu_item with the same font and DPI. Each item is laid out as a
 * check column on the left, a right margin, and the text between them, with every length given at
 * 96 DPI and scaled.
 */
#include "ui/owner_drawn_menu.h"

#include <algorithm>

#include "ui/dpi_scale.h"
#include "ui/gdi_objects.h"
#include "ui/window_controls.h"

namespace kst::ui {
namespace {

// Lengths at 96 DPI: the check mark's column, the text's margin on the right
// and the least height of an item.
constexpr int kCheckColumn = 28;
constexpr int kRightMargin = 18;
constexpr int kItemHeight = 26;

// Draws a three-point tick, vertically centred: from 9 units in, down-right by 3, then up to 10
// units across and 4 above the middle. The pen is at least one pixel wide at any DPI.
void draw_check_mark(HDC dc, const RECT& item, COLORREF colour, int dpi) {
  const auto s = [dpi](int length) { return scale_to_dpi(length, dpi); };
  const LONG middle = (item.top + item.bottom) / 2;
  const LONG left = item.left + s(9);
  const POINT stroke[3] = {{left, middle}, {left + s(3), middle + s(3)}, {left + s(10), middle - s(4)}};
  const UniquePen pen(CreatePen(PS_SOLID, std::max(1, s(2)), colour));
  // Declared after the pen, so it is destroyed before the pen is.
  const SelectObjectGuard select_pen(dc, pen.get());
  Polyline(dc, stroke, 3);
}

}  // namespace

bool append_menu_item(HMENU menu, UINT id, const std::wstring& text, bool checked, ULONG_PTR data,
                      const Palette& colours) {
  MENUITEMINFOW item = {};
  item.cbSize = sizeof(item);
  item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_DATA;
  // With MFT_STRING the system draws the item; otherwise the owner receives WM_DRAWITEM.
  // MIIM_STRING stores the text either way.
  item.fType = colours.high_contrast ? MFT_STRING : MFT_OWNERDRAW;
  item.fState = checked ? MFS_CHECKED : MFS_UNCHECKED;
  item.wID = id;
  item.dwItemData = data;
  item.dwTypeData = const_cast<wchar_t*>(text.c_str());
  item.cch = static_cast<UINT>(text.size());
  // Inserts by position at the current item count, which puts the item last.
  return InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &item) != FALSE;
}

void set_menu_background(HMENU menu, HBRUSH brush, const Palette& colours) {
  if (colours.high_contrast) {
    return;
  }
  MENUINFO info = {};
  info.cbSize = sizeof(info);
  info.fMask = MIM_BACKGROUND;
  info.hbrBack = brush;
  SetMenuInfo(menu, &info);
}

SIZE measure_menu_item(HFONT font, const std::wstring& text, int dpi) {
  const SIZE text_size = measure_text(font, text);
  // Width is the scaled check column plus right margin plus the text width. Height is the larger
  // of the scaled item height and the text height plus 8. At 96 DPI, 15-pixel text gives max(26,
  // 23) = 26, and 20-pixel text gives 28.
  return {scale_to_dpi(kCheckColumn + kRightMargin, dpi) + text_size.cx,
          std::max<LONG>(scale_to_dpi(kItemHeight, dpi), text_size.cy + scale_to_dpi(8, dpi))};
}

void draw_menu_item(const DRAWITEMSTRUCT& item, const std::wstring& text, HFONT font, int dpi) {
  const Palette colours = current_palette();
  const bool hot = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
  fill_rect(item.hDC, item.rcItem, hot ? colours.selection : colours.button_face);
  COLORREF text_colour = hot ? colours.selection_text : colours.text;
  // The disabled colour overrides the hot text colour, so a disabled hot item keeps the selection
  // fill with muted text.
  if (disabled) {
    text_colour = colours.muted_text;
  }
  if ((item.itemState & ODS_CHECKED) != 0) {
    draw_check_mark(item.hDC, item.rcItem, text_colour, dpi);
  }
  const SelectObjectGuard select_font(item.hDC, font);
  SetTextColor(item.hDC, text_colour);
  SetBkMode(item.hDC, TRANSPARENT);
  RECT text_rect = item.rcItem;
  // The text always starts past the check column, so checked and unchecked items line up.
  text_rect.left += scale_to_dpi(kCheckColumn, dpi);
  text_rect.right -= scale_to_dpi(kRightMargin, dpi);
  // Catalogue names are shown as they are: "&" is a character, not a mnemonic.
  DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &text_rect,
            DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
}

}  // namespace kst::ui
