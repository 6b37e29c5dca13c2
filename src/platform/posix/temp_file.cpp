// POSIX back end of the temporary files: TMPDIR (else /tmp) and mkstemps.
#include "platform/temp_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "platform/paths.h"
#include "platform/posix/unique_fd.h"
#include "platform/text.h"

namespace kst::platform {

bool temp_folder(std::wstring& folder) {
  const char* value = getenv("TMPDIR");
  folder = (value != nullptr && *value != '\0') ? native_to_wide(value) : std::wstring(L"/tmp");
  return true;
}

bool create_unique_temp_file(const std::wstring& folder, std::wstring_view prefix, std::wstring& path) {
  static constexpr char kSuffix[] = ".tmp";
  const std::string pattern = wide_to_native(join_path(folder, std::wstring(prefix) + L"XXXXXX")) + kSuffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const UniqueFd fd(mkstemps(name.data(), static_cast<int>(sizeof(kSuffix) - 1)));
  if (!fd) {
    return false;
  }
  path = native_to_wide(name.data());
  return true;
}

}  // namespace kst::platform
