// POSIX back end of the path helpers: native paths are UTF-8 bytes.
#include "platform/paths.h"

#include <unistd.h>

#include <vector>

#include "platform/text.h"

namespace kst::platform {

std::filesystem::path to_path(std::wstring_view text) { return std::filesystem::path(wide_to_native(text)); }

std::wstring path_text(const std::filesystem::path& path) { return native_to_wide(path.native()); }

std::wstring executable_path() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
    return {};
  }
  std::wstring path = native_to_wide(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
  // Same limit as the Windows build's fixed module-path buffer.
  if (path.size() >= kModulePathBufferUnits) {
    return {};
  }
  return path;
}

}  // namespace kst::platform
