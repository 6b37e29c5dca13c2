/*
 * Keeps the shared settings file in step with this process: read_if_changed parses it only when
 * its bytes differ from seen_, and records in state_ and problem_ how well they read. may_change
 * refuses changes while the file is unreadable. save writes only when the text changed or the file
 * is absent, and copies a partly damaged file aside first. note_problem and take_notice turn the
 * recorded state into a message shown once.
 */
#include "hub/catalogue_file.h"

#include <chrono>

#include "platform/activity_log.h"
#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kst {

namespace {

// n in at least width digits.
std::wstring padded(long n, std::size_t width) {
  std::wstring text = std::to_wstring(n);
  // Pads with leading zeros only: padded(7, 2) gives "07", while a value already as long as width,
  // such as a four-digit year, comes back unchanged.
  return text.size() < width ? std::wstring(width - text.size(), L'0') + text : text;
}

// settings.json.unreadable-20261213T074512Z (UTC), never a file already there.
std::wstring damaged_copy_path(const std::wstring& settings_path) {
  using namespace std::chrono;
  // Flooring to seconds drops the fraction, and flooring again to days splits the moment into a
  // calendar date and a time of day on system_clock's UTC clock.
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  const std::wstring stamp =
      padded(static_cast<int>(date.year()), 4) + padded(static_cast<unsigned>(date.month()), 2) +
      padded(static_cast<unsigned>(date.day()), 2) + L"T" + padded(time.hours().count(), 2) +
      padded(time.minutes().count(), 2) + padded(time.seconds().count(), 2) + L"Z";
  const std::wstring base = settings_path + L".unreadable-" + stamp;
  std::wstring candidate = base;
  // Two copies stamped in the same second get distinct names: base, then base-2, base-3 and so on
  // until a name is free.
  for (int n = 2; platform::path_exists(candidate); ++n) {
    candidate = base + L"-" + std::to_wstring(n);
  }
  return candidate;
}

}  // namespace

std::wstring CatalogueFile::path() const { return store_.settings_file_path(); }

bool CatalogueFile::read_if_changed(LoadedSettings& loaded) {
  std::string bytes;
  LoadedSettings failure;
  // An unreadable file (a moment of sharing trouble, no permission) keeps
  // what is in memory: only bytes actually read replace the catalogue.
  if (!store_.read_settings_bytes(bytes, failure)) {
    state_ = failure.state;
    problem_ = failure.problem;
    return false;
  }
  // Equal bytes are skipped only when the last read succeeded. After an unreadable spell the same
  // bytes must be parsed again, or state_ would stay unreadable and may_change would refuse every
  // change.
  if (seen_ && bytes == *seen_ && state_ != SettingsFileState::unreadable) {
    return false;
  }
  loaded = parse_settings_text(bytes);
  other_members_ = loaded.other_members;
  state_ = loaded.state;
  problem_ = loaded.problem;
  seen_ = std::move(bytes);
  return true;
}

bool CatalogueFile::lock(platform::FileLock& lock, std::chrono::milliseconds wait,
                         const platform::CancelToken* cancel, std::wstring& error) const {
  const std::wstring file = path();
  if (file.empty() || !platform::create_directories(platform::parent_path(file))) {
    return true;
  }
  std::wstring problem;
  switch (lock.lock(file + L".lock", wait, cancel, problem)) {
    case platform::LockResult::locked:
      return true;
    case platform::LockResult::busy:
      error = L"The catalogue is being changed by another Kestrune Hub program. Try again.";
      return false;
    case platform::LockResult::cancelled:
      error = L"Canceled.";
      return false;
    case platform::LockResult::unusable:
      error = L"Cannot use the lock file " + file + L".lock (" + problem + L").";
      return false;
  }
  return false;
}

bool CatalogueFile::may_change(std::wstring& error) const {
  if (state_ != SettingsFileState::unreadable) {
    return true;
  }
  error = L"Cannot read " + path() + L" (" + problem_ +
          L"). Nothing was changed, so that the catalogue it holds is not lost.";
  return false;
}

bool CatalogueFile::save(const LoadedSettings& settings, const std::string& before, std::wstring& error) {
  const std::string content = format_settings_text(settings);
  // Unchanged content leaves the file, seen_ and state_ untouched, so a damaged file is neither
  // copied nor rewritten; an absent file is written even when the text matches before.
  if (content == before && state_ != SettingsFileState::absent) {
    return true;
  }
  if (state_ == SettingsFileState::damaged && !keep_damaged_copy(error)) {
    return false;
  }
  if (!store_.save_settings(settings, error)) {
    return false;
  }
  seen_ = content;
  state_ = SettingsFileState::read;
  problem_.clear();
  return true;
}

bool CatalogueFile::keep_damaged_copy(std::wstring& error) {
  const std::wstring file = path();
  const std::wstring copy = damaged_copy_path(file);
  // The copy holds seen_, the file as this process last read it; with nothing read yet there is
  // nothing to keep aside, and the save is refused.
  if (!seen_ || !platform::replace_file_atomically(copy, *seen_)) {
    error = L"Part of " + file + L" could not be read, and a copy of it could not be kept aside (" + copy +
            L"). Nothing was changed, so that what it holds is not lost.";
    return false;
  }
  write_log_line(L"Part of " + file + L" could not be read (" + problem_ + L"); a copy was kept as " + copy +
                 L" before saving the catalogue.");
  notice_ = L"Part of " + file + L" could not be read (" + problem_ + L"). A copy of it was kept as " + copy +
            L" before it was saved again.";
  return true;
}

void CatalogueFile::note_problem() {
  // A notice not yet taken, such as the one keep_damaged_copy sets, is not replaced.
  if (!notice_.empty()) {
    return;
  }
  if (state_ == SettingsFileState::unreadable) {
    notice_ = L"Cannot read " + path() + L" (" + problem_ +
              L"). The Hub shows what it last knew and changes nothing in it until it can be read.";
  } else if (state_ == SettingsFileState::damaged) {
    notice_ = L"Part of " + path() + L" could not be read (" + problem_ +
              L"). What could be read is shown; a copy of the file is kept aside before it is saved again.";
  }
}

std::wstring CatalogueFile::take_notice() {
  std::wstring notice = std::move(notice_);
  notice_.clear();
  return notice;
}

}  // namespace kst
