#pragma once

#include <string>

namespace kst {

// Outcome of one install.
struct ReleaseInstallResult {
  bool success = false;
  std::wstring editor_exe_path;  // empty unless success
  std::wstring message;
};

}  // namespace kst
