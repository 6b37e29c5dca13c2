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
  // The editor the project was last opened with, as its executable was
  // registered, and when, in UTC ("2026-12-13T22:05:00Z"); both empty until
  // the Hub opens it. Kept in settings.json beside the entries (not inside
  // them), so that a reader of the entries' fixed form still reads the file.
  std::wstring pinned_editor_exe_path;
  std::wstring last_opened;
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
