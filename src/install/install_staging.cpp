#include "install/install_staging.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "app/activity_log.h"
#include "platform/file_replace.h"
#include "platform/file_tree.h"
#include "platform/files.h"
#include "platform/native_file.h"
#include "platform/paths.h"
#include "platform/process_identity.h"
#include "platform/temp_file.h"
#include "platform/text.h"

namespace kst {

namespace {

constexpr wchar_t kStagingPrefix[] = L".kestrune-staging-";
constexpr wchar_t kRecordPrefix[] = L"staging-";
constexpr wchar_t kRecordSuffix[] = L".txt";

// The process id at the start of text (digits up to a "-"); 0 when none.
unsigned long leading_process_id(std::wstring_view text) {
  unsigned long id = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9' && id < 100000000UL; ++i) {
    id = id * 10 + static_cast<unsigned long>(text[i] - L'0');
  }
  return i < text.size() && text[i] == L'-' ? id : 0;
}

// The highest folder of path that is missing now; empty when none is.
std::wstring highest_missing_folder(const std::wstring& path) {
  std::wstring highest;
  std::wstring current = path;
  for (int up = 0; up < 256 && platform::entry_kind(current) == platform::EntryKind::missing; ++up) {
    highest = current;
    const std::wstring parent = platform::parent_path(current);
    if (parent == current || parent.empty()) {
      break;
    }
    current = parent;
  }
  return highest;
}

}  // namespace

std::wstring hub_downloads_folder() {
  std::wstring folder;
  std::wstring problem;
  if (!platform::private_temp_folder(folder, problem)) {
    write_log_line(L"The Hub's private temporary folder cannot be used: " + problem + L".");
    return {};
  }
  return folder;
}

InstallStaging::~InstallStaging() {
  if (!committed_) {
    abandon();
  }
}

bool InstallStaging::create(const std::wstring& install_dir, std::wstring& error) {
  install_dir_ = install_dir;
  const std::wstring parent = platform::parent_path(install_dir);
  first_created_above_ = highest_missing_folder(parent);
  if (!platform::create_directories(parent)) {
    error = L"Failed to create the installation directory.";
    return false;
  }
  static std::atomic<unsigned> counter{0};
  const std::wstring name =
      std::wstring(kStagingPrefix) + std::to_wstring(platform::current_process_id()) + L"-" + std::to_wstring(counter++);
  const std::wstring staging = platform::join_path(parent, name);
  if (!platform::create_new_folder(staging)) {
    error = L"Failed to create the installation directory.";
    return false;
  }
  folder_ = staging;
  // The note comes second: a note without its folder is harmless, a folder
  // without its note would stay for ever.
  const std::wstring downloads = hub_downloads_folder();
  if (!downloads.empty()) {
    record_ = platform::join_path(downloads, std::wstring(kRecordPrefix) + name.substr(std::size(kStagingPrefix) - 1) +
                                                 kRecordSuffix);
    if (!platform::replace_file_atomically_no_follow(record_, platform::wide_to_wtf8(staging))) {
      record_.clear();
    }
  }
  return true;
}

bool InstallStaging::commit() {
  if (folder_.empty() || !platform::rename_folder_onto(folder_, install_dir_)) {
    return false;
  }
  committed_ = true;
  if (!record_.empty()) {
    platform::remove_file(record_);
  }
  return true;
}

void InstallStaging::abandon() noexcept {
  try {
    if (!folder_.empty()) {
      platform::remove_tree(folder_);
      folder_.clear();
    }
    if (!record_.empty()) {
      platform::remove_file(record_);
      record_.clear();
    }
    // Folders above that this install made go when they are empty again,
    // from the innermost up to the highest one.
    if (!first_created_above_.empty()) {
      for (std::wstring current = platform::parent_path(install_dir_);; current = platform::parent_path(current)) {
        if (!platform::remove_empty_folder(current) || current == first_created_above_) {
          break;
        }
      }
      first_created_above_.clear();
    }
  } catch (...) {
    // Clean-up is best effort; the sweep at the next start tries again.
  }
}

void sweep_abandoned_installs() {
  const std::wstring downloads = hub_downloads_folder();
  if (downloads.empty()) {
    return;
  }
  std::error_code error;
  for (std::filesystem::directory_iterator entries(platform::to_path(downloads), error), end;
       !error && entries != end; entries.increment(error)) {
    const std::wstring name = platform::path_text(entries->path().filename());
    if (name.rfind(kRecordPrefix, 0) != 0 || name.size() < std::size(kRecordSuffix) ||
        name.substr(name.size() - (std::size(kRecordSuffix) - 1)) != kRecordSuffix) {
      continue;
    }
    const unsigned long owner = leading_process_id(std::wstring_view(name).substr(std::size(kRecordPrefix) - 1));
    if (owner == 0 || owner == platform::current_process_id() || platform::process_is_running(owner)) {
      continue;
    }
    const std::wstring record = platform::path_text(entries->path());
    std::string bytes;
    std::wstring staging;
    // Only a staging folder is ever removed, whatever a note says.
    if (platform::read_file_bytes(record, bytes) && platform::wtf8_to_wide(bytes, staging) &&
        platform::file_name(staging).rfind(kStagingPrefix, 0) == 0) {
      write_log_line(L"Removing what an interrupted install left: " + staging);
      platform::remove_tree(staging);
    }
    platform::remove_file(record);
  }
}

}  // namespace kst
