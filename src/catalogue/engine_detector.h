#pragma once

#include <string>
#include <string_view>

#include "catalogue/engine_version.h"

namespace kst {

// Result of validating an editor path or of looking for the editor beside the Hub.
struct EngineCandidate {
  bool found = false;
  std::wstring editor_exe_path;  // set only when found
  EngineVersion version;
  std::wstring message;
};

// Decides whether a path names a usable editor and which version it is.
// Stateless; every call reads the file system afresh.
class EngineDetector {
 public:
  // A picked folder is completed with the editor's file name; any existing
  // file is accepted as the editor.
  EngineCandidate validate_engine_executable(const std::wstring& picked_path) const;

  // The editor staged in the Hub's own folder.
  EngineCandidate find_staged_editor() const;

  // First version found in: the marker beside the executable, version.py one
  // folder up, the names of the executable's folder and four ancestors, and
  // the executable's own file name.
  EngineVersion detect_engine_version(const std::wstring& editor_exe_path) const;
};

// The version in a marker file's bytes: its first line, trimmed, read as
// UTF-8 (or, when it is not valid UTF-8, as an older marker's one byte per
// character), parsed.
EngineVersion parse_version_marker(std::string_view bytes);

// The version that a version.py's major, minor, patch and status assignments
// give; not parsed when major or minor is missing, a number is too large, or
// the regular-expression engine cannot judge a line.
EngineVersion parse_version_py(std::string_view bytes);

}  // namespace kst
