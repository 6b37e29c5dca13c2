#include "ui/release_list_view.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <array>

#include "platform/http.h"
#include "ui/dpi_scale.h"
#include "ui/painted_controls.h"
#include "ui/window_controls.h"
#include "ui/window_theme.h"

namespace kst::ui {

namespace {

// Report view, single selection, selection always shown.
// A tab stop: the keyboard reaches the releases as it reaches the buttons.
constexpr DWORD kReleaseListStyle = 0x5001000D;
static_assert(kReleaseListStyle ==
              (WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS));
constexpr DWORD kReleaseListExStyle = LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER;
static_assert(kReleaseListExStyle == 0x14020);

struct Column {
  const wchar_t* title;
  int width;
};
constexpr Column kColumns[] = {{L"Version", 180}, {L"Tags", 210}, {L"Download URL", 350}};

void insert_column(HWND list, int index, const wchar_t* title, const Column& column, int dpi) {
  LVCOLUMNW item = {};
  item.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  item.pszText = const_cast<wchar_t*>(title);
  item.cx = scale_to_dpi(column.width, dpi);
  item.iSubItem = index;
  SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void insert_row(HWND list, int row, const ReleaseRow& shown) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = const_cast<wchar_t*>(shown.version.c_str());
  const int inserted =
      static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (inserted < 0) {
    return;
  }
  const std::wstring* texts[] = {&shown.tags, &shown.source};
  for (int column = 1; column <= 2; ++column) {
    LVITEMW sub_item = {};
    sub_item.iSubItem = column;
    sub_item.pszText = const_cast<wchar_t*>(texts[column - 1]->c_str());
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(inserted), reinterpret_cast<LPARAM>(&sub_item));
  }
}

// The list view receives its column header's notifications and does not
// pass the custom-draw ones on everywhere (Wine keeps them); the dialog draws
// the header, so they go on to it from here.
LRESULT CALLBACK forward_header_custom_draw(HWND list, UINT message, WPARAM wparam, LPARAM lparam,
                                            UINT_PTR subclass_id, DWORD_PTR) {
  if (message == WM_NOTIFY && lparam != 0) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header->code == NM_CUSTOMDRAW &&
        header->hwndFrom == reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0))) {
      return SendMessageW(GetParent(list), WM_NOTIFY, wparam, lparam);
    }
  }
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(list, forward_header_custom_draw, subclass_id);
  }
  return DefSubclassProc(list, message, wparam, lparam);
}

}  // namespace

std::wstring release_tags(const ReleaseInfo& release) {
  std::wstring tags;
  if (release.recommended) {
    tags = L"Recommended";
  }
  if (release.lts) {
    if (!tags.empty()) {
      tags += L", ";
    }
    tags += L"LTS";
  }
  return tags.empty() ? std::wstring(L"Standard") : tags;
}

ReleaseRow feed_release_row(const ReleaseInfo& release, bool installed) {
  const std::wstring tags = release_tags(release);
  // A relative address was completed from the feed's, user name and
  // password included.
  return {release.version, installed ? L"Installed, " + tags : tags, platform::redacted_url(release.url)};
}

void ReleaseListView::create(HWND parent, int id) {
  list_ = create_child_control(parent, WC_LISTVIEWW, L"", kReleaseListStyle, id);
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, kReleaseListExStyle, kReleaseListExStyle);
  apply_palette(current_palette());
  SetWindowSubclass(list_, forward_header_custom_draw, 1, 0);
}

void ReleaseListView::apply_palette(const Palette& colours) {
  SendMessageW(list_, LVM_SETBKCOLOR, 0, colours.panel);
  SendMessageW(list_, LVM_SETTEXTBKCOLOR, 0, colours.panel);
  SendMessageW(list_, LVM_SETTEXTCOLOR, 0, colours.text);
  theme_scrolling_control(list_, !colours.high_contrast);
  // The column header is a window of its own; its items and the part right
  // of them are drawn below whatever its theme.
  theme_list_header(header(), !colours.high_contrast);
}

HWND ReleaseListView::header() const {
  return list_ == nullptr ? nullptr : reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0));
}

void ReleaseListView::fill(const std::vector<ReleaseRow>& rows) {
  clear();
  while (SendMessageW(list_, LVM_DELETECOLUMN, 0, 0) != FALSE) {
  }
  for (int index = 0; index < static_cast<int>(std::size(kColumns)); ++index) {
    const bool source = index + 1 == static_cast<int>(std::size(kColumns));
    insert_column(list_, index, source ? source_title_.c_str() : kColumns[index].title, kColumns[index],
                  dpi_);
  }
  for (std::size_t row = 0; row < rows.size(); ++row) {
    insert_row(list_, static_cast<int>(row), rows[row]);
  }
}

void ReleaseListView::set_dpi(int dpi) {
  dpi_ = dpi;
  // A list view makes its rows as tall as its small images: an empty image
  // list of the row's height gives the rows room around their text.
  const HIMAGELIST rows = ImageList_Create(1, scale_to_dpi(kRowHeight, dpi_), ILC_COLOR32, 0, 1);
  if (rows != nullptr) {
    const auto old = reinterpret_cast<HIMAGELIST>(
        SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(rows)));
    if (old != nullptr) {
      ImageList_Destroy(old);  // the list view destroys only the one it has at its end
    }
  }
  for (int index = 0; index < static_cast<int>(std::size(kColumns)); ++index) {
    SendMessageW(list_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(index),
                 MAKELPARAM(scale_to_dpi(kColumns[index].width, dpi_), 0));
  }
}

void ReleaseListView::clear() {
  placeholder_ = false;
  SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
}

void ReleaseListView::show_placeholder(const std::wstring& text) {
  // No tags: the row is no release.
  fill({{text, L"", L""}});
  placeholder_ = true;
}

void ReleaseListView::select_first_row() { select_row(0); }

void ReleaseListView::select_row(int row) {
  LVITEMW state = {};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  SendMessageW(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

int ReleaseListView::selected_row() const {
  if (placeholder_) {
    return -1;
  }
  return static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

LRESULT ReleaseListView::draw_row(NMLVCUSTOMDRAW& draw) const {
  if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
    return CDRF_NOTIFYITEMDRAW;
  }
  if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
    const auto row = static_cast<WPARAM>(draw.nmcd.dwItemSpec);
    const bool selected = (SendMessageW(list_, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    const Palette colours = current_palette();
    const bool shows_selection = selected && !placeholder_;
    draw.clrText = placeholder_      ? colours.muted_text
                   : shows_selection ? colours.selection_text
                                     : colours.text;
    draw.clrTextBk = shows_selection ? colours.selection : colours.panel;
    // Otherwise the list paints a selected row in the system's highlight
    // colours instead of the ones just set.
    draw.nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
    return CDRF_NEWFONT;
  }
  return CDRF_DODEFAULT;
}

int header_focus_column(HWND header) { return static_cast<int>(GetWindowLongPtrW(header, GWLP_USERDATA)); }

void set_header_focus_column(HWND header, int column) { SetWindowLongPtrW(header, GWLP_USERDATA, column); }

LRESULT ReleaseListView::draw_header_item(NMCUSTOMDRAW& draw) {
  // The header is drawn here whole: left to itself it paints its items and
  // the part right of the last column in the system's face colour, over the
  // dark fill and under light text, which leaves the titles unreadable.
  const HWND header = draw.hdr.hwndFrom;
  switch (draw.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT: {
      const Palette colours = current_palette();
      fill_rect(draw.hdc, draw.rc, colours.header);
      std::array<wchar_t, 64> title = {};
      HDITEMW column = {};
      column.mask = HDI_TEXT | HDI_FORMAT | HDI_LPARAM;
      column.pszText = title.data();
      column.cchTextMax = static_cast<int>(title.size());
      SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(draw.dwItemSpec),
                   reinterpret_cast<LPARAM>(&column));
      // As the rows' text stands, at any scale; an item may name its own
      // inset in pixels (the project list's titles stand over the cards' texts),
      // from its right edge when its title is right-aligned.
      const int inset = scale_to_dpi(6, window_dpi(header));
      const bool right_aligned = (column.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT;
      const int own_inset = column.lParam > 0 ? static_cast<int>(column.lParam) : inset;
      RECT text_rect = {draw.rc.left + (right_aligned ? inset : own_inset), draw.rc.top,
                        draw.rc.right - (right_aligned ? own_inset : inset), draw.rc.bottom};
      SetTextColor(draw.hdc, colours.button_text);
      SetBkMode(draw.hdc, TRANSPARENT);
      DrawTextW(
          draw.hdc, title.data(), -1, &text_rect,
          DT_SINGLELINE | DT_VCENTER | (right_aligned ? DT_RIGHT : DT_LEFT) | DT_END_ELLIPSIS | DT_NOPREFIX);
      fill_rect(draw.hdc, {draw.rc.right - 1, draw.rc.top, draw.rc.right, draw.rc.bottom}, colours.border);
      if (GetFocus() == header && static_cast<int>(draw.dwItemSpec) == header_focus_column(header)) {
        RECT mark = draw.rc;
        InflateRect(&mark, -2, -2);
        DrawFocusRect(draw.hdc, &mark);
      }
      return CDRF_SKIPDEFAULT;
    }
    case CDDS_POSTPAINT: {
      RECT rest = {};
      GetClientRect(header, &rest);
      // Right of the rightmost item, whatever the items' order.
      const int count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
      rest.left = 0;
      for (int index = 0; index < count; ++index) {
        RECT item = {};
        if (SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(&item)) != FALSE) {
          rest.left = std::max(rest.left, item.right);
        }
      }
      if (rest.right > rest.left) {
        fill_rect(draw.hdc, rest, current_palette().header);
      }
      return CDRF_DODEFAULT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

}  // namespace kst::ui
