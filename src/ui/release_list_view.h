#pragma once

#include <string>
#include <utility>
#include <vector>

#include "feed/release_info.h"
#include "platform/win32/windows_api.h"
#include "ui/theme_palette.h"
// After windows.h, which it needs.
// clang-format off
#include <commctrl.h>
// clang-format on

// The install dialog's list of releases: a report-style list view in the
// Hub's dark colours, with the columns "Version", "Tags" and "Download URL"
// (or "Archive" when the dialog installs an archive from the disk).
namespace kst::ui {

// "Recommended", "LTS", both joined by ", ", or "Standard".
std::wstring release_tags(const ReleaseInfo& release);

// One row as the list shows it.
struct ReleaseRow {
  std::wstring version;
  std::wstring tags;
  std::wstring source;  // the download URL, or the archive's path
};
// A feed release's row; a version a registered editor already has is tagged
// "Installed" first, where the eye meets it.
ReleaseRow feed_release_row(const ReleaseInfo& release, bool installed);

// The header column the keyboard is on (kept with the header window); 0
// until set.
int header_focus_column(HWND header);
void set_header_focus_column(HWND header, int column);

class ReleaseListView {
 public:
  // A row's height at 96 DPI.
  static constexpr int kRowHeight = 26;

  // Creates the list view as a child of parent with the id.
  void create(HWND parent, int id);

  HWND window() const { return list_; }
  // Colours and theme for the palette (again when the system's colours change).
  void apply_palette(const Palette& colours);
  // The list's column header, which the parent draws too.
  HWND header() const;

  // The title of the third column from the next fill on.
  void set_source_title(std::wstring title) { source_title_ = std::move(title); }
  // Re-creates the columns and lists the rows in order.
  void fill(const std::vector<ReleaseRow>& rows);
  void clear();
  // Column widths are named at 96 DPI: this scales them.
  void set_dpi(int dpi);

  // One row that is no release, in the muted colour (for example "Loading
  // releases..."): it cannot be selected for an install.
  void show_placeholder(const std::wstring& text);
  bool showing_placeholder() const { return placeholder_; }

  // Selects and focuses the first row, or the given one (scrolled into view).
  void select_first_row();
  void select_row(int row);
  // The selected row; -1 when none is (or the placeholder shows).
  int selected_row() const;

  // Custom-draw answers: rows in the list's colours, the header whole.
  LRESULT draw_row(NMLVCUSTOMDRAW& draw) const;
  // The header is drawn whole, with a focus mark on the keyboard's column
  // (header_focus_column) while it has the focus.
  static LRESULT draw_header_item(NMCUSTOMDRAW& draw);

 private:
  HWND list_ = nullptr;
  bool placeholder_ = false;
  int dpi_ = 96;
  std::wstring source_title_ = L"Download URL";
};

}  // namespace kst::ui
