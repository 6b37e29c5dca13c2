#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_entries.h"

namespace kst {

// The columns the project list can be sorted by.
enum class ProjectColumn { none, name, version, path, last_opened };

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

// Clicking a column's header: a new column sorts ascending (last opened: the
// most recent first), the same one again turns the order round.
void click_project_column(ProjectViewOptions& options, ProjectColumn column);

// The order a catalogue is shown in until the user picks one. A few projects
// stay in the order they were added, where each is where the user put it;
// beyond what the window shows without scrolling at its first size (six
// cards), the projects last opened come first, so that the ones in use are
// on the first screen however long the list grows.
inline constexpr std::size_t kRecentFirstAbove = 6;
ProjectViewOptions default_project_view(std::size_t project_count);

// When a project was last opened, as its card says it: "Opened today",
// "Opened yesterday", "Opened 5 days ago", then "Opened on 2026-11-02".
// Days are the user's: both moments are moved by the local time's offset
// from UTC (the catalogue keeps UTC). Empty when it was never opened or the
// time cannot be read.
std::wstring last_opened_text(const std::wstring& last_opened, std::chrono::system_clock::time_point now,
                              std::chrono::minutes utc_offset);

// Text folded for a search that ignores case (Unicode lower case).
std::wstring fold_case(std::wstring_view text);

// The badge of a project found on the disk: "READY" when an available
// editor fits its version (or its version is unknown), else what it needs
// ("NEEDS 4.1").
std::wstring project_badge(const ProjectEntry& project, const std::vector<EngineEntry>& engines);

}  // namespace kst
