#pragma once

#include <string>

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

}  // namespace kst
