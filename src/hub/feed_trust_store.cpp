/*
 * Keeps one trust record per feed origin in a JSON file inside a settings folder, each record
 * named by feed_origin_key both when the file is read and when a caller looks one up. read loads
 * the whole file and returns the first record whose key matches. update takes the settings.json
 * lock, loads the file again, applies the caller's change to that origin's record (adding an empty
 * one if needed) and replaces the file in one step only when the record changed. A file that
 * exists but does not load stops both calls, so update never writes over it.
 */
#include "hub/feed_trust_store.h"

#include <algorithm>
#include <cwctype>
#include <iterator>

#include "platform/activity_log.h"
#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/json_document.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kst {

namespace {

using platform::JsonValue;
using Records = std::vector<std::pair<std::wstring, FeedTrustRecord>>;

constexpr wchar_t kTrustFileName[] = L"feed-trust.json";
// The lock every Hub program changes settings.json under.
constexpr wchar_t kLockFileName[] = L"settings.json.lock";
// How long update waits for the lock before giving up with the busy message.
constexpr std::chrono::milliseconds kLockWait{10000};

JsonValue string_value(std::string text) {
  JsonValue value;
  value.kind = JsonValue::Kind::string;
  value.text = std::move(text);
  return value;
}

JsonValue string_list(const std::vector<std::string>& texts) {
  JsonValue list;
  list.kind = JsonValue::Kind::array;
  for (const std::string& text : texts) {
    list.items.push_back(string_value(text));
  }
  return list;
}

// A missing member is not an error and leaves texts as it was; a member that is not an array, or
// holds any non-string item, fails the record and so the whole file.
bool read_string_list(const JsonValue* list, std::vector<std::string>& texts) {
  if (list == nullptr) {
    return true;
  }
  if (!list->is_array()) {
    return false;
  }
  for (const JsonValue& item : list->items) {
    if (!item.is_string()) {
      return false;
    }
    texts.push_back(item.text);
  }
  return true;
}

// A missing member leaves sequence at its default; one present but not a whole number fails the
// file.
bool read_sequence(const JsonValue* value, std::uint64_t& sequence) {
  if (value == nullptr) {
    return true;
  }
  const std::optional<std::uint64_t> number = platform::json_whole_number(*value);
  if (!number) {
    return false;
  }
  sequence = *number;
  return true;
}

// A missing "signed" reads as false, but one that is present and not a boolean fails; "origin"
// must be a string.
bool read_record(const JsonValue& item, std::wstring& origin, FeedTrustRecord& record) {
  const JsonValue* name = item.find("origin");
  const JsonValue* signed_seen = item.find("signed");
  if (!item.is_object() || name == nullptr || !name->is_string()) {
    return false;
  }
  if (signed_seen != nullptr && signed_seen->kind != JsonValue::Kind::boolean) {
    return false;
  }
  origin = platform::utf8_to_wide(name->text);
  record.signed_seen = signed_seen != nullptr && signed_seen->boolean;
  return read_string_list(item.find("trustedKeys"), record.trusted_keys) &&
         read_string_list(item.find("manifestKeys"), record.manifest_keys) &&
         read_sequence(item.find("highestSequence"), record.highest_sequence);
}

// The file as it is on disk: false when it exists but cannot be read or is
// not such a file.
bool load(const std::wstring& path, Records& records, std::wstring& error) {
  // Cleared first so that a file that does not exist yields an empty list and success.
  records.clear();
  if (!platform::path_exists(path)) {
    return true;
  }
  std::string bytes;
  if (!platform::read_file_bytes(path, bytes) || !read_feed_trust_file(bytes, records)) {
    error = L"Cannot read " + path +
            L", where the Hub keeps the releases feed's signing keys. Repair or delete it (the trust "
            L"given to signed feeds is then lost).";
    return false;
  }
  return true;
}

}  // namespace

std::wstring feed_origin_key(std::wstring_view base_url) {
  std::wstring url(base_url);
  const std::size_t scheme_end = url.find(L"://");
  std::size_t authority_end = 0;
  if (scheme_end != std::wstring::npos) {
    const std::size_t host_start = scheme_end + 3;
    authority_end = std::min(url.find_first_of(L"/?#", host_start), url.size());
    // Searching back from the authority's last character means an '@' later in the path is never
    // taken for the user-info separator.
    const std::size_t at = url.rfind(L'@', authority_end == 0 ? 0 : authority_end - 1);
    if (at != std::wstring::npos && at >= host_start && at < authority_end) {
      url.erase(host_start, at + 1 - host_start);
      authority_end -= at + 1 - host_start;
    }
    for (std::size_t i = 0; i < authority_end; ++i) {
      url[i] = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(url[i])));
    }
  }
  // Only the path's slashes go: the name stays the same when read again.
  while (url.size() > authority_end && url.back() == L'/') {
    url.pop_back();
  }
  return url;
}

std::string write_feed_trust_file(const Records& records) {
  JsonValue origins;
  origins.kind = JsonValue::Kind::array;
  for (const auto& [origin, record] : records) {
    JsonValue item;
    item.kind = JsonValue::Kind::object;
    item.members.emplace_back("origin", string_value(platform::wide_to_utf8(origin)));
    item.members.emplace_back("trustedKeys", string_list(record.trusted_keys));
    item.members.emplace_back("manifestKeys", string_list(record.manifest_keys));
    JsonValue signed_seen;
    signed_seen.kind = JsonValue::Kind::boolean;
    signed_seen.boolean = record.signed_seen;
    item.members.emplace_back("signed", signed_seen);
    JsonValue sequence;
    sequence.kind = JsonValue::Kind::number;
    // The sequence is written as its decimal digits, so the full unsigned 64-bit range is kept.
    sequence.text = std::to_string(record.highest_sequence);
    item.members.emplace_back("highestSequence", sequence);
    origins.items.push_back(std::move(item));
  }
  JsonValue file;
  file.kind = JsonValue::Kind::object;
  file.members.emplace_back("origins", std::move(origins));
  return platform::write_json(file) + "\n";
}

bool read_feed_trust_file(std::string_view bytes, Records& records) {
  const std::optional<JsonValue> file = platform::parse_json(bytes);
  if (!file || !file->is_object()) {
    return false;
  }
  const JsonValue* origins = file->find("origins");
  if (origins == nullptr || !origins->is_array()) {
    return false;
  }
  // Entries are keyed by feed_origin_key as read, so a hand-edited origin spelt with other case or
  // a password still matches lookups; when two entries share a key, read and update both use the
  // first.
  records.clear();
  for (const JsonValue& item : origins->items) {
    std::wstring origin;
    FeedTrustRecord record;
    if (!read_record(item, origin, record)) {
      return false;
    }
    records.emplace_back(feed_origin_key(origin), std::move(record));
  }
  return true;
}

FeedTrustStore::FeedTrustStore(std::wstring settings_folder) : folder_(std::move(settings_folder)) {}

FeedTrustStore FeedTrustStore::beside_settings() {
  const std::optional<std::wstring> app_data = platform::roaming_data_folder();
  if (!app_data) {
    // With no roaming folder the store has an empty folder: read finds no record and update fails.
    return FeedTrustStore(std::wstring());
  }
  return FeedTrustStore(platform::join_path(platform::join_path(*app_data, L"Kestrune"), L"Hub"));
}

std::wstring FeedTrustStore::path() const {
  return folder_.empty() ? std::wstring() : platform::join_path(folder_, kTrustFileName);
}

bool FeedTrustStore::read(std::wstring_view base_url, FeedTrustRecord& record, std::wstring& error) const {
  // Reset first, so a caller sees an empty record both when nothing is kept and when loading
  // fails.
  record = FeedTrustRecord();
  if (folder_.empty()) {
    return true;
  }
  Records records;
  if (!load(path(), records, error)) {
    return false;
  }
  const std::wstring key = feed_origin_key(base_url);
  for (const auto& [origin, kept] : records) {
    if (origin == key) {
      record = kept;
      break;
    }
  }
  return true;
}

bool FeedTrustStore::update(std::wstring_view base_url, const std::function<void(FeedTrustRecord&)>& change,
                            std::wstring& error) const {
  if (folder_.empty()) {
    error = L"AppData path is unavailable.";
    return false;
  }
  if (!platform::create_directories(folder_)) {
    error = L"Failed to create Hub settings directory.";
    return false;
  }
  platform::FileLock lock;
  std::wstring problem;
  // The same lock file settings.json is changed under, so changes from separate Hub programs never
  // interleave.
  switch (lock.lock(platform::join_path(folder_, kLockFileName), kLockWait, nullptr, problem)) {
    case platform::LockResult::locked:
      break;
    case platform::LockResult::busy:
      error = L"The catalogue is being changed by another Kestrune Hub program. Try again.";
      return false;
    default:
      error = L"Cannot use the lock file " + platform::join_path(folder_, kLockFileName) + L" (" + problem +
              L").";
      return false;
  }
  Records records;
  // Loaded again under the lock so a record another program saved since this one read is the one
  // changed; a file that does not load returns here, unwritten.
  if (!load(path(), records, error)) {
    return false;
  }
  const std::wstring key = feed_origin_key(base_url);
  auto found = records.begin();
  while (found != records.end() && found->first != key) {
    ++found;
  }
  // An origin not yet in the file gets a default record appended at the end, which change then
  // fills.
  if (found == records.end()) {
    records.emplace_back(key, FeedTrustRecord());
    found = std::prev(records.end());
  }
  const FeedTrustRecord before = found->second;
  change(found->second);
  // Nothing changed: success without touching the file, so no write happens when, for example, the
  // sequence is already as high.
  if (found->second == before) {
    return true;
  }
  // The whole file is rewritten from every record, not just the changed one.
  if (!platform::replace_file_atomically(path(), write_feed_trust_file(records))) {
    error = L"Cannot save " + path() + L".";
    return false;
  }
  return true;
}

}  // namespace kst
