// POSIX back end of the program lookups.
#include "platform/program_lookup.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/paths.h"
#include "platform/text.h"

namespace kst::platform {

namespace {

// Full path of an executable file on the search path, or empty.
std::wstring find_on_search_path(std::wstring_view name) {
  const char* search_path = std::getenv("PATH");
  if (search_path == nullptr) {
    return {};
  }
  const std::wstring folders = native_to_wide(search_path);
  std::size_t start = 0;
  // Using <= lets a trailing colon yield one last empty entry; empty entries, from "::" or a
  // leading or trailing colon, are skipped, so "/bin::/usr/bin" checks /bin, then /usr/bin.
  while (start <= folders.size()) {
    std::size_t end = folders.find(L':', start);
    if (end == std::wstring::npos) {
      end = folders.size();
    }
    const std::wstring folder = folders.substr(start, end - start);
    if (!folder.empty()) {
      std::wstring candidate = join_path(folder, name);
      // The candidate must be a regular file that this user may execute.
      if (is_regular_file(candidate) && access(wide_to_native(candidate).c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

// Programs carry no extension here, so the stem is the whole name.
std::wstring program_file_name(std::wstring_view stem) { return std::wstring(stem); }

// Prefers bsdtar found on the search path; otherwise gives the bare name tar.
std::wstring system_tar_program() {
  const std::wstring bsdtar = find_on_search_path(L"bsdtar");
  return bsdtar.empty() ? std::wstring(L"tar") : bsdtar;
}

}  // namespace kst::platform
