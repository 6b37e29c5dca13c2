#pragma once

#include <string>
#include <string_view>

#include "catalogue/engine_version.h"

namespace kst {

// What a project folder's project.godot declares.
struct ProjectFileInfo {
  bool loaded = false;  // read, with a non-empty project name
  std::wstring name;
  EngineVersion engine_version;  // from the first feature tag that reads as a version
  std::wstring message;
};

// Reads project.godot of a project folder. Stateless.
class ProjectFileReader {
 public:
  ProjectFileInfo read_project_file(const std::wstring& folder) const;
};

// What the bytes of a project.godot declare: the name and version lines.
// "Failed to open project.godot" when the regular-expression engine cannot
// judge a line (the file is then not read at all, rather than half read).
ProjectFileInfo parse_project_file_text(std::string_view bytes);

}  // namespace kst
