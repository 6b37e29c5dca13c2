#include "platform/file_replace.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/native_file.h"
#include "platform/paths.h"
#include "platform/process_identity.h"

namespace kst::platform {

namespace {

constexpr int kNameAttempts = 16;
constexpr std::wstring_view kTemporarySuffix = L".tmp";

// A name beside the target that no other writer of this or another process
// picks at the same moment: "<target>.<process id>-<counter>-<clock>-<attempt>.tmp".
std::wstring temporary_name_beside(std::wstring_view target, int attempt) {
  static std::atomic<unsigned> counter{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  std::wstring name(target);
  name += L"." + std::to_wstring(current_process_id()) + L"-" + std::to_wstring(counter++) + L"-" +
          std::to_wstring(static_cast<unsigned long long>(ticks) % 1000000007ULL) + L"-" +
          std::to_wstring(attempt);
  name += kTemporarySuffix;
  return name;
}

// The writer's process id in a temporary name beside the target; 0 when the
// name is not one of those.
unsigned long writer_of(std::wstring_view name, std::wstring_view target_name) {
  if (name.size() <= target_name.size() + 1 + kTemporarySuffix.size() ||
      name.substr(0, target_name.size()) != target_name || name[target_name.size()] != L'.' ||
      name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix) {
    return 0;
  }
  unsigned long process_id = 0;
  std::size_t i = target_name.size() + 1;
  for (; i < name.size() && name[i] >= L'0' && name[i] <= L'9' && process_id < 100000000UL; ++i) {
    process_id = process_id * 10 + static_cast<unsigned long>(name[i] - L'0');
  }
  return i < name.size() && name[i] == L'-' ? process_id : 0;
}

// A writer killed during a save leaves its temporary file: the next save
// removes those whose writer is gone, so they never pile up.
void remove_temporaries_of_gone_writers(std::wstring_view target) {
  const std::wstring target_name = file_name(target);
  std::error_code error;
  for (std::filesystem::directory_iterator entries(to_path(parent_path(target)), error), end;
       !error && entries != end; entries.increment(error)) {
    const unsigned long writer = writer_of(path_text(entries->path().filename()), target_name);
    if (writer != 0 && writer != current_process_id() && !process_is_running(writer)) {
      remove_file(path_text(entries->path()));
    }
  }
}

// Writes the bytes beside target and renames them onto it.
bool replace_at(const std::wstring& target, std::string_view bytes) {
  remove_temporaries_of_gone_writers(target);
  std::wstring temporary;
  NewFile file;
  for (int attempt = 0; attempt < kNameAttempts && !file.is_open(); ++attempt) {
    temporary = temporary_name_beside(target, attempt);
    if (file.create(temporary) == CreateResult::failed) {
      return false;
    }
  }
  if (!file.is_open()) {
    return false;
  }
  bool ok = file.write_all(bytes) && file.flush_to_disk();
  ok = file.close() && ok;
  ok = ok && rename_replacing(temporary, target);
  if (!ok) {
    remove_file(temporary);
  }
  return ok;
}

}  // namespace

bool replace_file_atomically(std::wstring_view path, std::string_view bytes) noexcept {
  try {
    // A link stays a link: what it points to is replaced, beside itself.
    return !path.empty() && replace_at(final_link_target(path), bytes);
  } catch (...) {
    return false;
  }
}

bool replace_file_atomically_no_follow(std::wstring_view path, std::string_view bytes) noexcept {
  try {
    return !path.empty() && replace_at(std::wstring(path), bytes);
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
