#pragma once

#include <string>

namespace kst {

// Outcome of one install.
struct ReleaseInstallResult {
  bool success = false;
  bool cancelled = false;        // stopped on request; the message says so
  std::wstring editor_exe_path;  // empty unless success
  std::wstring message;
};

}  // namespace kst
