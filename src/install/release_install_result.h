#pragma once

#include <string>

#include "platform/file_identity.h"

namespace kst {

// Outcome of one install.
struct ReleaseInstallResult {
  bool success = false;
  bool cancelled = false;        // stopped on request; the message says so
  std::wstring editor_exe_path;  // empty unless success
  std::wstring message;
  bool verified = false;  // the archive's SHA-256 was checked (false: installed "not verified")
  // On success, what the registration records, and what it takes back when
  // it fails: the install folder as made, its identity right after it was
  // put in place, the version, and whether the folder was there before (an
  // empty folder the user chose, which stays, empty).
  std::wstring install_dir;
  platform::FileIdentity install_identity;
  std::wstring version;
  bool install_dir_was_there = false;
};

}  // namespace kst
