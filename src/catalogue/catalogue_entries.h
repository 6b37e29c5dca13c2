#pragma once

#include <string>

#include "catalogue/engine_version.h"

namespace kst {

// One registered project.
struct ProjectEntry {
  std::wstring name;
  std::wstring project_root_path;  // the folder as registered
  EngineVersion expected_engine_version;
  bool available = false;
};

// One registered editor install ("engine").
struct EngineEntry {
  std::wstring display_name;
  std::wstring editor_exe_path;
  EngineVersion engine_version;
  bool available = false;
};

}  // namespace kst
