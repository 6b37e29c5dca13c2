#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_entries.h"
#include "hub/project_view.h"
#include "platform/win32/windows_api.h"
#include "ui/main_window_layout.h"
#include "ui/painted_controls.h"

namespace kst::ui {

// The Projects page's list with its search box and column headers: which
// projects show in what order, and which one is selected. The selection is a
// project, known by its folder: it stays on that project through a new
// search or sort, a refresh, and a change of the catalogue around it.
class ProjectListPresenter {
 public:
  // Creates the search box, the column headers and the list, in this order
  // (the order Tab visits them), as children of the window with these ids.
  void create(HWND window, int search_id, int header_id, int list_id);
  HWND list() const { return list_; }
  HWND search_box() const { return search_; }
  HWND header() const { return header_; }

  // The catalogue index of the project of each row.
  const std::vector<std::size_t>& rows() const { return rows_; }
  const ProjectViewOptions& options() const { return options_; }

  // Fills the list for the projects, the search and the sort. The project
  // selected before stays selected while it shows; else the first row is.
  void show(const std::vector<ProjectEntry>& projects);
  // The catalogue index of the selected project (of no project: the largest index).
  std::size_t selected_project() const;
  // Selects the project of this catalogue index; the search is cleared when
  // it hides it.
  void select_project(std::size_t index, const std::vector<ProjectEntry>& projects);
  // Selects the project registered with this folder (compared as the
  // catalogue compares folders); false when none is.
  bool select_folder(const std::wstring& folder, const std::vector<ProjectEntry>& projects);

  // The search box's text changed.
  void search_changed(const std::vector<ProjectEntry>& projects);
  // A click on the column header of this index.
  void sort_by_column(int column, const std::vector<ProjectEntry>& projects);
  // The keyboard on the headers: Left and Right move to another column,
  // Enter and Space sort by it as a click does.
  void move_column_focus(int step);
  void sort_by_focused_column(const std::vector<ProjectEntry>& projects);

  // Places the search box, the headers and the list.
  void place(const MainWindowLayout& at, int dpi);
  // What the list's row asks to be drawn; none for a row that names no project.
  std::optional<CardModel> card(const DRAWITEMSTRUCT& item, const std::vector<ProjectEntry>& projects,
                                const std::vector<EngineEntry>& engines, bool checked) const;
  std::optional<CardModel> card_of_row(std::size_t row, const std::vector<ProjectEntry>& projects,
                                       const std::vector<EngineEntry>& engines, bool checked) const;

  // The column headers as the list is sorted now: each title, and whether
  // the list is sorted by it and which way.
  struct ColumnHeading {
    std::wstring title;
    bool sorted = false;
    bool descending = false;
  };
  std::vector<ColumnHeading> column_headings() const;

 private:
  void _create_header(HWND window, int id);
  void _update_header();
  // The row that shows the project of this folder.
  std::optional<std::size_t> _row_of(const std::wstring& folder) const;

  HWND search_ = nullptr;
  HWND header_ = nullptr;
  HWND list_ = nullptr;
  int dpi_ = 96;
  ProjectViewOptions options_;
  // Until the user sorts by a column, the order is the default one for the
  // catalogue's length (default_project_view).
  bool order_chosen_ = false;
  std::vector<std::size_t> rows_;
  // The folder of each row's project, as it was when the list was filled:
  // the selection is found again by it after the catalogue changed.
  std::vector<std::wstring> row_folders_;
};

}  // namespace kst::ui
