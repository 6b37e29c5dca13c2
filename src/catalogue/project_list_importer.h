#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kst {

// Reads the editor's own list of known projects (projects.cfg). Stateless.
class ProjectListImporter {
 public:
  // %APPDATA%\Kestrune\projects.cfg; empty when APPDATA is not set.
  std::wstring engine_project_list_path() const;

  // The section folders of the list that still hold project.godot, in file order.
  std::vector<std::wstring> read_engine_project_list(const std::wstring& list_path) const;

  // Both steps; an empty list when there is no list file. Never fails.
  std::vector<std::wstring> import_engine_project_list() const;

  // Every section folder of the list, whether or not it still holds
  // project.godot: for a caller that looks at each folder anyway (the
  // refresh, which does it for many folders at once).
  std::vector<std::wstring> engine_project_list_sections() const;
};

// The folders named by the section headers of a projects.cfg, in file order,
// before any is looked for. Nothing when the regular-expression engine cannot
// judge a line.
std::vector<std::wstring> parse_project_list_sections(std::string_view bytes);

}  // namespace kst
