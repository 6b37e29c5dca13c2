// The install dialog as screen readers hear it: the channels as tabs, the
// releases as a list read from the rows the list view shows, the buttons
// and the status line.
// clang-format off
#include "ui/release_dialog_window.h"  // first: it brings windows.h, which the headers below need
// clang-format on

#include <commctrl.h>

#include <array>
#include <string>
#include <utility>

#include "ui/accessible_control.h"
#include "ui/window_controls.h"

namespace kst::ui {
namespace {

// The text is copied into a 1024-character buffer that starts as zeros. A row the list cannot read
// therefore yields an empty string.
std::wstring cell_text(HWND list, long row, int column) {
  std::array<wchar_t, 1024> text = {};
  LVITEMW request = {};
  request.iSubItem = column;
  request.pszText = text.data();
  request.cchTextMax = static_cast<int>(text.size());
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&request));
  return text.data();
}

// Without a header the count is 1, so a row is read only by its first cell.
int column_count(HWND list) {
  const auto header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  return header != nullptr ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
}

// A row: named by its first cell, the others (tags, address) described.
AccessibleText release_row(HWND list, long row, bool placeholder) {
  std::wstring description;
  // The non-empty cells are joined with "; ". For example, cells "a", "" and "b" give "a; b". The
  // column count is asked for again on each pass.
  for (int column = 1; column < column_count(list); ++column) {
    const std::wstring cell = cell_text(list, row, column);
    if (!cell.empty()) {
      description += (description.empty() ? L"" : L"; ") + cell;
    }
  }
  // "Loading releases..." stands in the list but cannot be chosen.
  long state = placeholder ? kStateReadOnly : kStateSelectable | kStateFocusable;
  // The selection is read from the list view when asked, so the state follows the user's clicks
  // without any bookkeeping here.
  if (!placeholder &&
      (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED) != 0) {
    state |= kStateSelected;
  }
  return AccessibleText{.name = cell_text(list, row, 0), .description = description, .state = state};
}

RECT row_rect(HWND list, long row) {
  RECT rect = {};
  // LVM_GETITEMRECT reads the wanted portion from `left`. LVIR_BOUNDS asks for the whole row, in
  // the list's client coordinates.
  rect.left = LVIR_BOUNDS;
  SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
  return rect;
}

// The title is copied into a 128-character buffer that starts as zeros, so an unread title comes
// back empty.
std::wstring header_title(HWND header, long index) {
  std::array<wchar_t, 128> title = {};
  HDITEMW column = {};
  column.mask = HDI_TEXT;
  column.pszText = title.data();
  column.cchTextMax = static_cast<int>(title.size());
  SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
  return title.data();
}

AccessibleParts column_headers(HWND header) {
  AccessibleParts parts;
  parts.role = AccessibleRole::list;
  parts.item_role = AccessibleRole::column_header;
  parts.control = [] { return AccessibleText{.name = L"Columns"}; };
  parts.item_count = [header] { return static_cast<long>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)); };
  parts.item = [header](long index) { return AccessibleText{.name = header_title(header, index)}; };
  parts.item_rect = [header](long index) {
    RECT rect = {};
    SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
    return rect;
  };
  return parts;
}

}  // namespace

void ReleaseDialog::_make_controls_accessible() {
  for (HWND label : {title_label, subtitle_label, status_label}) {
    make_accessible_text(label);
  }
  for (HWND button : {refresh_button, install_button, close_button}) {
    make_accessible_button(button);
  }

  // The channels switch the list: a tab each, the shown channel's selected.
  const std::array<std::pair<HWND, int>, 3> channel_buttons = {{{official_button, kOfficialChannel},
                                                                {prerelease_button, kPreReleaseChannel},
                                                                {archive_button, kArchiveChannel}}};
  for (const auto& [button, shown] : channel_buttons) {
    AccessibleParts tab;
    tab.role = AccessibleRole::page_tab;
    // The lambda reads `channel` each time it is asked, so the selected tab follows channel
    // switches without registering the buttons again.
    tab.control = [this, button = button, shown = shown] {
      return AccessibleText{.name = control_text(button, 64), .state = channel == shown ? kStateSelected : 0};
    };
    make_accessible(button, std::move(tab));
  }

  const HWND list = release_list.window();
  AccessibleParts releases;
  releases.role = AccessibleRole::list;
  releases.control = [] { return AccessibleText{.name = L"Releases"}; };
  releases.item_count = [list] { return static_cast<long>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); };
  // The placeholder state is checked at each query, so the loading row is read-only only while it
  // is shown.
  releases.item = [this, list](long row) {
    return release_row(list, row, release_list.showing_placeholder());
  };
  releases.focused_item = [list] {
    // Starting from -1 searches every row. When no row has focus the list view gives -1.
    return static_cast<long>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  };
  releases.item_rect = [list](long row) { return row_rect(list, row); };
  make_accessible(list, std::move(releases));
  make_accessible(release_list.header(), column_headers(release_list.header()));

  AccessibleParts progress;
  progress.role = AccessibleRole::progress_bar;
  progress.control = [this] {
    // An indeterminate strip reports no value. Otherwise the value is the percent, for example
    // "40%".
    const std::wstring value =
        progress_strip.indeterminate() ? L"" : std::to_wstring(progress_strip.percent()) + L"%";
    return AccessibleText{.name = L"Install progress", .value = value, .state = kStateReadOnly};
  };
  make_accessible(progress_strip.window(), std::move(progress));
}

}  // namespace kst::ui
