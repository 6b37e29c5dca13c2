#include "platform/file_replace.h"

#include <atomic>
#include <chrono>
#include <string>

#include "platform/native_file.h"

namespace kst::platform {

namespace {

constexpr int kNameAttempts = 16;

// A name beside the target that no other writer of this or another process
// picks at the same moment: process id, a counter and the clock.
std::wstring temporary_name_beside(std::wstring_view target, int attempt) {
  static std::atomic<unsigned> counter{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  std::wstring name(target);
  name += L"." + std::to_wstring(current_process_id()) + L"-" + std::to_wstring(counter++) + L"-" +
          std::to_wstring(static_cast<unsigned long long>(ticks) % 1000000007ULL) + L"-" +
          std::to_wstring(attempt) + L".tmp";
  return name;
}

}  // namespace

bool replace_file_atomically(std::wstring_view path, std::string_view bytes) noexcept {
  try {
    if (path.empty()) {
      return false;
    }
    std::wstring temporary;
    NewFile file;
    for (int attempt = 0; attempt < kNameAttempts && !file.is_open(); ++attempt) {
      temporary = temporary_name_beside(path, attempt);
      const CreateResult created = file.create(temporary);
      if (created == CreateResult::failed) {
        return false;
      }
    }
    if (!file.is_open()) {
      return false;
    }
    bool ok = file.write_all(bytes) && file.flush_to_disk();
    ok = file.close() && ok;
    ok = ok && rename_replacing(temporary, path);
    if (!ok) {
      remove_file(temporary);
    }
    return ok;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
