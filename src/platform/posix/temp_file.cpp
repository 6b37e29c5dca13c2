// POSIX back end of the temporary files: TMPDIR (else /tmp) and mkstemps.
#include "platform/temp_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "platform/file_tree.h"
#include "platform/paths.h"
#include "platform/posix/unique_fd.h"
#include "platform/text.h"

namespace kst::platform {

// Never fails: an unset or empty TMPDIR falls back to /tmp.
bool temp_folder(std::wstring& folder) {
  const char* value = getenv("TMPDIR");
  folder = (value != nullptr && *value != '\0') ? native_to_wide(value) : std::wstring(L"/tmp");
  return true;
}

bool private_temp_folder(std::wstring& folder, std::wstring& problem) {
  std::wstring base;
  if (!temp_folder(base)) {
    problem = L"no temporary folder";
    return false;
  }
  // The folder is named after the effective user, e.g. kestrune-hub-1000 for user 1000, so each
  // user gets a name of their own.
  const std::wstring candidate = join_path(base, L"kestrune-hub-" + std::to_wstring(geteuid()));
  if (!make_private_folder(candidate, problem)) {
    return false;
  }
  folder = candidate;
  return true;
}

bool create_unique_temp_file(const std::wstring& folder, std::wstring_view prefix, std::wstring& path) {
  static constexpr char kSuffix[] = ".tmp";
  const std::string pattern = wide_to_native(join_path(folder, std::wstring(prefix) + L"XXXXXX")) + kSuffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemps replaces the six X characters and keeps the 4-byte ".tmp" suffix; the file is
  // created, and its descriptor is closed when fd goes out of scope, leaving the file in place for
  // the returned path.
  const UniqueFd fd(mkstemps(name.data(), static_cast<int>(sizeof(kSuffix) - 1)));
  if (!fd) {
    return false;
  }
  path = native_to_wide(name.data());
  return true;
}

}  // namespace kst::platform
