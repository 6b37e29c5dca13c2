#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_entries.h"

namespace kst {

// The columns the project list can be sorted by.
enum class ProjectColumn { none, name, version, path };

// How the project list is shown: which projects (a search text matched,
// without regard to case, against name and folder) and in what order (the
// catalogue's, or by a column either way).
struct ProjectViewOptions {
  std::wstring search;
  ProjectColumn sort_by = ProjectColumn::none;
  bool descending = false;
};

// The catalogue indices of the projects shown, in their shown order. Sorting
// is stable: equal keys keep the catalogue's order.
std::vector<std::size_t> project_view(const std::vector<ProjectEntry>& projects,
                                      const ProjectViewOptions& options);

// Clicking a column's header: a new column sorts ascending, the same one
// again turns the order round.
void click_project_column(ProjectViewOptions& options, ProjectColumn column);

// Text folded for a search that ignores case (Unicode lower case).
std::wstring fold_case(std::wstring_view text);

// The badge of a project found on the disk: "READY" when an available
// editor fits its version (or its version is unknown), else what it needs
// ("NEEDS 4.1").
std::wstring project_badge(const ProjectEntry& project, const std::vector<EngineEntry>& engines);

}  // namespace kst
