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
  // Fields of the entry in settings.json that the Hub does not know (another
  // tool's, a newer Hub's), as JSON members ("favorite":true): written back
  // after the entry's own so that saving loses nothing.
  std::string other_fields;
};

// One registered editor install ("engine").
struct EngineEntry {
  std::wstring display_name;
  std::wstring editor_exe_path;
  EngineVersion engine_version;
  bool available = false;
  std::string other_fields;  // as for ProjectEntry
};

}  // namespace kst
