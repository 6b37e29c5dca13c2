#include "ui/project_list_presenter.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>

#include "catalogue/engine_version.h"
#include "catalogue/path_equality.h"
#include "hub/entry_lookup.h"
#include "hub/utc_timestamp.h"
#include "ui/dpi_scale.h"
#include "ui/list_empty_text.h"
#include "ui/release_list_view.h"
#include "ui/window_controls.h"
#include "ui/window_theme.h"

namespace kst::ui {
namespace {

constexpr DWORD kSearchStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
// EM_SETCUEBANNER: the grey hint an empty search box shows.
constexpr UINT kSetCueBannerMessage = 0x1501;

// The list's columns, in header order.
struct HeaderColumn {
  const wchar_t* title;
  ProjectColumn column;
};
constexpr HeaderColumn kProjectColumns[] = {{L"Name", ProjectColumn::name},
                                            {L"Version", ProjectColumn::version},
                                            {L"Path", ProjectColumn::path},
                                            {L"Last opened", ProjectColumn::last_opened}};
// The order they show in: the titles stand over the cards' texts, and a
// card draws the path left of the version, and when it was last opened
// under the version.
constexpr int kShownOrder[] = {0, 2, 3, 1};
// How far a header's title stands from its item's edge, at 96 DPI (as
// ReleaseListView::draw_header_item insets it).
constexpr int kTitleInset = 6;

// The header as a tab stop: it shows the keyboard's column only while it
// has the focus, and leaves Tab to the window (the header control would keep
// it, and the focus with it).
LRESULT CALLBACK header_as_tab_stop(HWND header, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                    DWORD_PTR) {
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
    InvalidateRect(header, nullptr, TRUE);
  }
  if (message == WM_GETDLGCODE) {
    return DLGC_WANTARROWS;
  }
  return DefSubclassProc(header, message, wparam, lparam);
}

}  // namespace

void ProjectListPresenter::create(HWND window, int search_id, int header_id, int list_id) {
  search_ = create_child_control(window, L"EDIT", L"", kSearchStyle, search_id);
  SendMessageW(search_, kSetCueBannerMessage, TRUE,
               reinterpret_cast<LPARAM>(L"Search projects by name or folder (Ctrl+F)"));
  _create_header(window, header_id);
  list_ = create_card_list(window, list_id);
}

void ProjectListPresenter::_create_header(HWND window, int id) {
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
  // A tab stop: the keyboard sorts too (Left and Right choose the column,
  // Enter or Space sorts by it).
  header_ =
      CreateWindowExW(0, WC_HEADERW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | HDS_BUTTONS | HDS_HORZ, 0, 0,
                      0, 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  theme_list_header(header_, !high_contrast_on());
  SetWindowSubclass(header_, header_as_tab_stop, 1, 0);
  for (int i = 0; i < static_cast<int>(std::size(kProjectColumns)); ++i) {
    HDITEMW item = {};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.pszText = const_cast<wchar_t*>(kProjectColumns[i].title);
    item.cxy = 100;
    item.fmt = HDF_LEFT | HDF_STRING;
    SendMessageW(header_, HDM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
}

void ProjectListPresenter::show(const std::vector<ProjectEntry>& projects) {
  const std::size_t row = selected_index(list_);
  const std::wstring selected = row < row_folders_.size() ? row_folders_[row] : std::wstring();
  if (!order_chosen_) {
    const ProjectViewOptions order = default_project_view(projects.size());
    if (order.sort_by != options_.sort_by || order.descending != options_.descending) {
      options_.sort_by = order.sort_by;
      options_.descending = order.descending;
      _update_header();
    }
  }
  rows_ = project_view(projects, options_);
  row_folders_.clear();
  row_folders_.reserve(rows_.size());
  for (const std::size_t index : rows_) {
    row_folders_.push_back(projects[index].project_root_path);
  }
  // The selected project stays selected wherever it went; when it is gone,
  // the row that took its place is.
  std::optional<std::size_t> keep = _row_of(selected);
  if (!keep && !selected.empty()) {
    keep = row;
  }
  fill_list(list_, rows_.size(), keep);
  // A search that hides every project says so, rather than show nothing.
  set_list_empty_text(list_, rows_.empty() && !options_.search.empty() && !projects.empty()
                                 ? L"No projects match \"" + options_.search + L"\"."
                                 : std::wstring());
  // The scroll bar came or went: the cards, and the titles over them, moved.
  _update_header();
}

std::optional<std::size_t> ProjectListPresenter::_row_of(const std::wstring& folder) const {
  for (std::size_t row = 0; row < row_folders_.size() && !folder.empty(); ++row) {
    if (paths_lexically_equal(row_folders_[row], folder)) {
      return row;
    }
  }
  return std::nullopt;
}

std::size_t ProjectListPresenter::selected_project() const {
  const std::size_t row = selected_index(list_);
  return row < rows_.size() ? rows_[row] : std::numeric_limits<std::size_t>::max();
}

void ProjectListPresenter::select_project(std::size_t index, const std::vector<ProjectEntry>& projects) {
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
      if (rows_[row] == index) {
        SendMessageW(list_, LB_SETCURSEL, row, 0);
        return;
      }
    }
    // Hidden by the search: the search goes.
    options_.search.clear();
    SetWindowTextW(search_, L"");
    show(projects);
  }
}

bool ProjectListPresenter::select_folder(const std::wstring& folder,
                                         const std::vector<ProjectEntry>& projects) {
  // Any form of the folder (another case, a separator at the end, a link)
  // names the registered project, as registering it would find.
  const std::optional<std::size_t> found = find_registered_project(projects, folder);
  if (found) {
    select_project(*found, projects);
  }
  return found.has_value();
}

void ProjectListPresenter::search_changed(const std::vector<ProjectEntry>& projects) {
  options_.search = control_text(search_, 1024);
  show(projects);
}

void ProjectListPresenter::sort_by_column(int column, const std::vector<ProjectEntry>& projects) {
  if (column < 0 || column >= static_cast<int>(std::size(kProjectColumns))) {
    return;
  }
  order_chosen_ = true;
  click_project_column(options_, kProjectColumns[column].column);
  _update_header();
  show(projects);
}

void ProjectListPresenter::move_column_focus(int step) {
  // Left and Right go by the order the titles show in, not the items' own.
  const int count = static_cast<int>(std::size(kShownOrder));
  const auto shown = std::find(std::begin(kShownOrder), std::end(kShownOrder), header_focus_column(header_));
  const int position = shown == std::end(kShownOrder) ? 0 : static_cast<int>(shown - std::begin(kShownOrder));
  set_header_focus_column(header_, kShownOrder[std::clamp(position + step, 0, count - 1)]);
  InvalidateRect(header_, nullptr, TRUE);
}

void ProjectListPresenter::sort_by_focused_column(const std::vector<ProjectEntry>& projects) {
  sort_by_column(header_focus_column(header_), projects);
}

void ProjectListPresenter::place(const MainWindowLayout& at, int dpi) {
  dpi_ = dpi;
  // A single-line edit draws its text at its top, whatever its height: it is
  // made one line high and centred in the box, whose frame and face the
  // window paints around it.
  const auto font = reinterpret_cast<HFONT>(SendMessageW(search_, WM_GETFONT, 0, 0));
  const LONG box_height = at.search_box.bottom - at.search_box.top;
  const LONG line = std::min(box_height, measure_text(font, L"Ag").cy);
  const LONG top = at.search_box.top + (box_height - line) / 2;
  place_control(search_, {at.search_box.left, top, at.search_box.right, top + line});
  // Room between the box's edge and its text.
  SendMessageW(search_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
               MAKELPARAM(scale_to_dpi(8, dpi), scale_to_dpi(8, dpi)));
  place_control(header_, at.project_header);
  place_control(list_, at.project_list);
  _update_header();
}

void ProjectListPresenter::_update_header() {
  RECT header = {};
  GetClientRect(header_, &header);
  // The cards span the list's client area (less a scroll bar when one
  // shows); the header starts where the list does.
  RECT rows = {};
  GetClientRect(list_, &rows);
  const CardTextColumns at = card_text_columns(0, rows.right, dpi_);
  const LONG inset = scale_to_dpi(kTitleInset, dpi_);
  const LONG path_item = std::max<LONG>(0, at.path_left - inset);
  const LONG version_item = std::max(path_item, at.version_left);
  // Each item's width and its title's inset in pixels (see draw_header_item),
  // in item order: the name's title over the card's name, the path's over
  // its path, the version's right-aligned over its version.
  const LONG opened_item = std::clamp<LONG>(at.corner_left - inset, path_item, version_item);
  const LONG widths[] = {path_item, std::max<LONG>(0, header.right - version_item), opened_item - path_item,
                         version_item - opened_item};
  const LONG insets[] = {at.name_left, std::max<LONG>(inset, header.right - at.version_right), inset, inset};
  const int formats[] = {HDF_LEFT, HDF_RIGHT, HDF_LEFT, HDF_RIGHT};
  const std::vector<ColumnHeading> headings = column_headings();
  for (int i = 0; i < static_cast<int>(headings.size()); ++i) {
    // The sorted column's title carries the order's arrow.
    const ColumnHeading& heading = headings[static_cast<std::size_t>(i)];
    std::wstring title = heading.title;
    if (heading.sorted) {
      title += heading.descending ? L" \u25BC" : L" \u25B2";
    }
    HDITEMW item = {};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_LPARAM;
    item.pszText = title.data();
    item.cxy = static_cast<int>(widths[i]);
    item.fmt = formats[i] | HDF_STRING;
    item.lParam = static_cast<LPARAM>(insets[i]);
    SendMessageW(header_, HDM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  int order[std::size(kShownOrder)] = {};
  std::copy(std::begin(kShownOrder), std::end(kShownOrder), std::begin(order));
  SendMessageW(header_, HDM_SETORDERARRAY, std::size(order), reinterpret_cast<LPARAM>(order));
}

std::vector<ProjectListPresenter::ColumnHeading> ProjectListPresenter::column_headings() const {
  std::vector<ColumnHeading> headings;
  for (const HeaderColumn& column : kProjectColumns) {
    const bool sorted = options_.sort_by == column.column;
    headings.push_back({column.title, sorted, sorted && options_.descending});
  }
  return headings;
}

std::optional<CardModel> ProjectListPresenter::card(const DRAWITEMSTRUCT& item,
                                                    const std::vector<ProjectEntry>& projects,
                                                    const std::vector<EngineEntry>& engines,
                                                    bool checked) const {
  return card_of_row(item.itemID, projects, engines, checked);
}

std::optional<CardModel> ProjectListPresenter::card_of_row(std::size_t row,
                                                           const std::vector<ProjectEntry>& projects,
                                                           const std::vector<EngineEntry>& engines,
                                                           bool checked) const {
  // An owner-drawn list asks for row -1 (UINT) when it is empty: no card.
  if (row >= rows_.size() || rows_[row] >= projects.size()) {
    return std::nullopt;
  }
  const ProjectEntry& project = projects[rows_[row]];
  const std::wstring badge = project_badge(project, engines);
  return CardModel{
      project.name,
      engine_version_display_text(project.expected_engine_version),
      checked,
      project.available,
      badge,
      badge != L"READY",
      project.project_root_path,
      last_opened_text(project.last_opened, std::chrono::system_clock::now(), local_utc_offset())};
}

}  // namespace kst::ui
