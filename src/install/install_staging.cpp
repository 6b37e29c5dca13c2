#include "install/install_staging.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "install/archive_download.h"
#include "platform/activity_log.h"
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

// What a note says: the staging folder, then the temporary archive if any,
// one per line in the WTF-8 form.
struct Note {
  std::wstring staging;
  std::wstring archive;
};

std::string note_text(const std::wstring& staging, const std::wstring& archive) {
  std::string text = platform::wide_to_wtf8(staging);
  if (!archive.empty()) {
    text.push_back('\n');
    text += platform::wide_to_wtf8(archive);
  }
  return text;
}

bool read_note(const std::wstring& record, Note& note) {
  std::string bytes;
  if (!platform::read_file_bytes(record, bytes)) {
    return false;
  }
  const std::size_t line_end = bytes.find('\n');
  if (!platform::wtf8_to_wide(std::string_view(bytes).substr(0, line_end), note.staging)) {
    return false;
  }
  note.archive.clear();
  return line_end == std::string::npos ||
         platform::wtf8_to_wide(std::string_view(bytes).substr(line_end + 1), note.archive);
}

bool is_note_name(const std::wstring& name) {
  return std::wstring_view(name).starts_with(kRecordPrefix) && name.size() >= std::size(kRecordSuffix) &&
         name.substr(name.size() - (std::size(kRecordSuffix) - 1)) == kRecordSuffix;
}

// Calls visit with the path and the owner's process id of every note.
template <typename Visit>
void for_each_note(const std::wstring& downloads, Visit visit) {
  std::error_code error;
  for (std::filesystem::directory_iterator entries(platform::to_path(downloads), error), end;
       !error && entries != end; entries.increment(error)) {
    const std::wstring name = platform::path_text(entries->path().filename());
    if (is_note_name(name)) {
      visit(platform::path_text(entries->path()),
            leading_process_id(std::wstring_view(name).substr(std::size(kRecordPrefix) - 1)));
    }
  }
}

// The reason a folder could not be made, as a sentence to append to the
// failure text; empty when it is none the user can act on.
std::wstring folder_failure_cause(const std::error_code& failure) {
  if (failure == std::errc::permission_denied || failure == std::errc::operation_not_permitted ||
      failure == std::errc::read_only_file_system) {
    return L" Access to the installation folder was denied.";
  }
  if (failure == std::errc::no_space_on_device) {
    return L" There is not enough space on the disk.";
  }
  return {};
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

// Whether a file can be made in folder: one is made and removed again. Asked
// of the folder itself, because its permission bits do not tell (an
// administrator passes them; a read-only volume stops everyone).
bool folder_takes_files(const std::wstring& folder) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring probe = platform::join_path(
        folder, L".kestrune-write-check-" + std::to_wstring(platform::current_process_id()) + L"-" +
                    std::to_wstring(attempt));
    platform::NewFile file;
    switch (file.create(probe)) {
      case platform::CreateResult::created:
        static_cast<void>(file.close());
        return platform::remove_file(probe);
      case platform::CreateResult::already_exists:
        continue;
      case platform::CreateResult::failed:
        return false;
    }
  }
  return false;
}

}  // namespace

bool is_hub_archive(const std::wstring& archive, const std::wstring& downloads) {
  const std::wstring name = platform::file_name(archive);
  return platform::parent_path(archive) == downloads && std::wstring_view(name).starts_with(L"kst") &&
         name.size() > 7 && name.substr(name.size() - 4) == L".zip";
}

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
  // Only a missing or empty folder can be replaced by the staging folder;
  // anything else at the name fails before anything is made.
  const platform::EntryKind existing = platform::entry_kind(install_dir);
  if (existing != platform::EntryKind::missing && existing != platform::EntryKind::folder) {
    error = L"Failed to create the installation directory.";
    return false;
  }
  // An empty folder the user chose becomes the install: it must take files
  // itself (it may be a volume of its own, mounted read-only), which the
  // staging folder made beside it does not prove. A missing one is made
  // below, in its nearest existing parent, which that proves.
  if (existing == platform::EntryKind::folder && !folder_takes_files(install_dir)) {
    error = L"The installation folder " + install_dir + L" cannot be written to.";
    return false;
  }
  const std::wstring parent = platform::parent_path(install_dir);
  first_created_above_ = highest_missing_folder(parent);
  std::error_code failure;
  std::filesystem::create_directories(platform::to_path(parent), failure);
  if (failure || !platform::is_directory(parent)) {
    error = L"Failed to create the installation directory." + folder_failure_cause(failure);
    abandon();
    return false;
  }
  static std::atomic<unsigned> counter{0};
  std::wstring name;
  std::wstring staging;
  // A name another install of this process took is skipped; any other
  // failure ends the attempt.
  bool made = false;
  for (int attempt = 0; attempt < 100 && !made && !failure; ++attempt) {
    name = std::wstring(kStagingPrefix) + std::to_wstring(platform::current_process_id()) + L"-" +
           std::to_wstring(counter++);
    staging = platform::join_path(parent, name);
    made = std::filesystem::create_directory(platform::to_path(staging), failure);
  }
  if (!made) {
    error = L"Failed to create the installation directory." + folder_failure_cause(failure);
    abandon();
    return false;
  }
  folder_ = staging;
  // The note comes second: a note without its folder is harmless, a folder
  // without its note would stay for ever.
  const std::wstring downloads = hub_downloads_folder();
  if (!downloads.empty()) {
    record_ = platform::join_path(
        downloads, std::wstring(kRecordPrefix) + name.substr(std::size(kStagingPrefix) - 1) + kRecordSuffix);
    if (!platform::replace_file_atomically_no_follow(record_, note_text(staging, {}))) {
      record_.clear();
    }
  }
  return true;
}

namespace {

// Whether a note other than own_note, of an install that still runs (in this
// Hub or another), names archive.
bool claimed_by_running_install(const std::wstring& archive, const std::wstring& own_note) {
  bool claimed = false;
  for_each_note(platform::parent_path(archive), [&](const std::wstring& record, unsigned long owner) {
    Note note;
    if (record != own_note &&
        (owner == platform::current_process_id() || platform::process_is_running(owner)) &&
        read_note(record, note) && note.archive == archive) {
      claimed = true;
    }
  });
  return claimed;
}

}  // namespace

bool archive_claimed_by_running_install(const std::wstring& archive) {
  return claimed_by_running_install(archive, {});
}

bool InstallStaging::claim_archive(const std::wstring& archive) {
  if (claimed_by_running_install(archive, record_)) {
    return false;
  }
  archive_ = archive;
  if (!record_.empty()) {
    // Without the note the archive is still removed by this install; only a
    // Hub killed midway would leave it.
    (void)platform::replace_file_atomically_no_follow(record_, note_text(folder_, archive_));
  }
  return true;
}

bool InstallStaging::remove_archive() noexcept {
  if (!archive_.empty() && !platform::remove_file(archive_)) {
    return false;
  }
  archive_.clear();
  return true;
}

bool InstallStaging::commit() {
  if (folder_.empty() || !platform::rename_folder_onto(folder_, install_dir_)) {
    return false;
  }
  committed_ = true;
  (void)remove_archive();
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
    (void)remove_archive();
    if (!record_.empty()) {
      platform::remove_file(record_);
      record_.clear();
    }
    // Folders above that this install made go when they are empty again,
    // from the innermost up to the highest one.
    if (!first_created_above_.empty()) {
      for (std::wstring current = platform::parent_path(install_dir_);;
           current = platform::parent_path(current)) {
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
  for_each_note(downloads, [&](const std::wstring& record, unsigned long owner) {
    if (owner == 0 || owner == platform::current_process_id() || platform::process_is_running(owner)) {
      return;
    }
    Note note;
    // Only a staging folder and a Hub archive are ever removed, whatever a
    // note says.
    if (read_note(record, note)) {
      const std::wstring staging_name = platform::file_name(note.staging);
      if (std::wstring_view(staging_name).starts_with(kStagingPrefix)) {
        write_log_line(L"Removing what an interrupted install left: " + note.staging);
        platform::remove_tree(note.staging);
      }
      // A partial download that can be continued stays for the next attempt.
      if (is_hub_archive(note.archive, downloads) &&
          platform::entry_kind(resume_state_path(note.archive)) == platform::EntryKind::missing) {
        write_log_line(L"Removing the archive an interrupted install left: " + note.archive);
        platform::remove_file(note.archive);
      }
    }
    platform::remove_file(record);
  });
}

}  // namespace kst
