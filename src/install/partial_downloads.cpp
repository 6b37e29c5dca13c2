/*
 * Lists the Hub's own archives in its downloads folder, each with the size of the part plus its
 * resume state, its age and whether a running install claims it, oldest first. It also removes
 * those that no running install holds and words the results for the user. clean_partial_downloads
 * builds on list_partial_downloads and asks about each claim again right before removing, because
 * the listing can be stale by then.
 */
#include "install/partial_downloads.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "install/archive_download.h"
#include "install/editor_uninstall.h"
#include "install/install_staging.h"
#include "platform/activity_log.h"
#include "platform/file_tree.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kst {

namespace {

// A missing or unreadable file counts as zero bytes, so a part without resume state adds only its
// own size.
std::uint64_t file_bytes(const std::wstring& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(platform::to_path(path), error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

std::chrono::seconds age_of(const std::wstring& path) {
  std::error_code error;
  const std::filesystem::file_time_type written =
      std::filesystem::last_write_time(platform::to_path(path), error);
  if (error) {
    return std::chrono::seconds(0);
  }
  // A write time ahead of the clock gives a negative age, which is clamped to zero below, as is an
  // unreadable time.
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(
      std::filesystem::file_time_type::clock::now() - written);
  return std::max(age, std::chrono::seconds(0));
}

}  // namespace

std::vector<PartialDownload> list_partial_downloads() {
  const std::wstring folder = hub_downloads_folder();
  std::vector<PartialDownload> parts;
  if (folder.empty()) {
    return parts;
  }
  std::error_code error;
  // The first error ends the walk and returns what was listed so far, not a failure.
  for (std::filesystem::directory_iterator entries(platform::to_path(folder), error), end;
       !error && entries != end; entries.increment(error)) {
    const std::wstring path = platform::path_text(entries->path());
    // Only the Hub's own archives, as files of their own (never a link).
    if (!is_hub_archive(path, folder) || platform::entry_kind(path) != platform::EntryKind::file) {
      continue;
    }
    PartialDownload part;
    part.archive = path;
    const std::wstring state_path = resume_state_path(path);
    std::string state;
    // Without readable resume state the version stays empty.
    if (platform::read_file_bytes(state_path, state)) {
      part.version = resume_state_version(state);
    }
    part.size = file_bytes(path) + file_bytes(state_path);
    part.age = age_of(path);
    part.in_use = archive_claimed_by_running_install(path);
    parts.push_back(std::move(part));
  }
  // Sorting by descending age puts the oldest first; a stable sort keeps directory order among
  // equal ages.
  std::stable_sort(parts.begin(), parts.end(),
                   [](const PartialDownload& a, const PartialDownload& b) { return a.age > b.age; });
  return parts;
}

PartialDownloadCleaning clean_partial_downloads() {
  // The notes of installs whose Hub is gone go first: what they claimed is
  // nobody's any more.
  sweep_abandoned_installs();
  PartialDownloadCleaning cleaning;
  for (PartialDownload& part : list_partial_downloads()) {
    // Asked again right before removing: an install may have started since
    // the listing.
    if (part.in_use || archive_claimed_by_running_install(part.archive)) {
      part.in_use = true;
      cleaning.kept.push_back(std::move(part));
    } else if (discard_partial_download(part.archive)) {
      write_log_line(L"Partial download removed: " + part.archive);
      // The freed figure uses the size taken at listing, part and resume state together.
      cleaning.bytes_freed += part.size;
      cleaning.removed.push_back(std::move(part));
    } else {
      write_log_line(L"Failed to remove the partial download " + part.archive);
      cleaning.failed.push_back(std::move(part));
    }
  }
  return cleaning;
}

std::wstring cleaning_text(const PartialDownloadCleaning& cleaning) {
  const std::size_t removed = cleaning.removed.size();
  // For example, one removed part of 35 MB reads "Removed 1 partial download, freeing 35.0 MB.";
  // zero removed uses the plural.
  std::wstring text = L"Removed " + std::to_wstring(removed) +
                      (removed == 1 ? L" partial download" : L" partial downloads") + L", freeing " +
                      size_text(cleaning.bytes_freed) + L".";
  for (const PartialDownload& part : cleaning.kept) {
    text += L"\nKept " + part.archive + L": an install that runs now continues it.";
  }
  for (const PartialDownload& part : cleaning.failed) {
    text += L"\nFailed to remove " + part.archive + L".";
  }
  return text;
}

std::uint64_t freeable_bytes(const std::vector<PartialDownload>& parts) {
  std::uint64_t total = 0;
  for (const PartialDownload& part : parts) {
    // Only parts not in use count, matching what a cleaning removes as long as no claim changes
    // meanwhile.
    if (!part.in_use) {
      total += part.size;
    }
  }
  return total;
}

std::wstring age_text(std::chrono::seconds age) {
  const long long seconds = age.count();
  const auto counted = [](long long count, const wchar_t* unit) {
    return std::to_wstring(count) + L" " + unit + (count == 1 ? L"" : L"s");
  };
  // Each unit truncates: 59 seconds is "just now", 7199 seconds is 7199 / 3600 = 1, so "1 hour",
  // and 90000 seconds is "1 day".
  if (seconds < 60) {
    return L"just now";
  }
  if (seconds < 3600) {
    return counted(seconds / 60, L"minute");
  }
  if (seconds < 86400) {
    return counted(seconds / 3600, L"hour");
  }
  return counted(seconds / 86400, L"day");
}

}  // namespace kst
