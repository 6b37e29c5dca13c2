#pragma once

#include <string>

namespace kst {

// Outcome of one install.
struct ReleaseInstallResult {
  bool success = false;
  bool cancelled = false;        // stopped on request; the message says so
  std::wstring editor_exe_path;  // empty unless success
  std::wstring message;
  bool verified = false;  // the archive's SHA-256 was checked (false: installed "not verified")
};

}  // namespace kst
