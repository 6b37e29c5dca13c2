#pragma once

// The back end this build talks to the operating system through, and what
// it fetches and verifies with: kestrune-hub --version --json names them, so
// that a build machine can tell which Hub it runs.
namespace kst::platform {

struct Backend {
  const wchar_t* name;    // "win32" or "posix"
  const wchar_t* http;    // "WinHTTP" or "libcurl"
  const wchar_t* crypto;  // "BCrypt" or "libcrypto"
};

Backend backend();

}  // namespace kst::platform
