#include "hub/project_view.h"

#include <algorithm>
#include <tuple>

#include "platform/text.h"

namespace kst {
namespace {

// Versions that were not parsed sort before every parsed one.
bool version_less(const EngineVersion& a, const EngineVersion& b) {
  return std::tie(a.valid, a.major, a.minor, a.patch, a.text) <
         std::tie(b.valid, b.major, b.minor, b.patch, b.text);
}

}  // namespace

std::wstring fold_case(std::wstring_view text) { return platform::lowercase_text(text); }

std::vector<std::size_t> project_view(const std::vector<ProjectEntry>& projects,
                                      const ProjectViewOptions& options) {
  const std::wstring needle = fold_case(options.search);
  // Each text folded once, not once per comparison.
  std::vector<std::wstring> folded_names(projects.size());
  std::vector<std::wstring> folded_paths(projects.size());
  std::vector<std::size_t> shown;
  shown.reserve(projects.size());
  for (std::size_t i = 0; i < projects.size(); ++i) {
    folded_names[i] = fold_case(projects[i].name);
    folded_paths[i] = fold_case(projects[i].project_root_path);
    if (needle.empty() || folded_names[i].find(needle) != std::wstring::npos ||
        folded_paths[i].find(needle) != std::wstring::npos) {
      shown.push_back(i);
    }
  }
  if (options.sort_by == ProjectColumn::none) {
    return shown;
  }
  const auto key = [&](std::size_t i) -> const std::wstring& {
    return options.sort_by == ProjectColumn::path ? folded_paths[i] : folded_names[i];
  };
  const auto ascending = [&](std::size_t a, std::size_t b) {
    if (options.sort_by == ProjectColumn::version) {
      return version_less(projects[a].expected_engine_version, projects[b].expected_engine_version);
    }
    return key(a) < key(b);
  };
  std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
    return options.descending ? ascending(b, a) : ascending(a, b);
  });
  return shown;
}

void click_project_column(ProjectViewOptions& options, ProjectColumn column) {
  if (options.sort_by == column) {
    options.descending = !options.descending;
    return;
  }
  options.sort_by = column;
  options.descending = false;
}

}  // namespace kst
