/*
 * Keeps measured folder sizes in a JSON file, so that a folder is walked again only when its
 * identity or last-write stamp has changed. format_folder_sizes and parse_folder_sizes turn
 * entries into text and back, with every number written as a quoted decimal string.
 * FolderSizeCache reads the file once when it is built, answers size_of from a matching entry or
 * by measuring, and flags each entry it was asked for in asked_; save writes the file back only
 * when something changed. installed_editor_sizes uses one cache per call and saves it once all the
 * sizes are found.
 */
#include "hub/folder_size_cache.h"

#include <utility>

#include "install/editor_uninstall.h"
#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/folder_stamp.h"
#include "platform/json_document.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kst {

namespace {

// The text goes through WTF-8 first, so a path holding an unpaired surrogate is still written, and
// string_member reads it back with wtf8_to_wide.
std::string json_text(std::wstring_view text) {
  return platform::json_string_literal(platform::wide_to_wtf8(text));
}

// A number as a JSON string, built by appending (GCC's -Wrestrict takes
// "\"" + text for an overlapping copy).
std::string count_text(std::uint64_t count) {
  std::string text(1, '"');
  text += std::to_string(count);
  text.push_back('"');
  return text;
}

// False when the member is missing, is not a string, or is not valid WTF-8.
bool string_member(const platform::JsonValue& object, std::string_view name, std::wstring& text) {
  const platform::JsonValue* value = object.find(name);
  return value != nullptr && value->is_string() && platform::wtf8_to_wide(value->text, text);
}

// A decimal number up to 2^64 - 1 written as a string, digits only.
bool count_member(const platform::JsonValue& object, std::string_view name, std::uint64_t& count) {
  const platform::JsonValue* value = object.find(name);
  // Twenty digits is the length of 2^64 - 1, 18446744073709551615, so longer text cannot fit. An
  // empty string is no number.
  if (value == nullptr || !value->is_string() || value->text.empty() || value->text.size() > 20) {
    return false;
  }
  count = 0;
  for (const char c : value->text) {
    if (c < '0' || c > '9') {
      return false;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The overflow test comes before the multiply. Take count 1844674407370955161: with digit 5,
    // (UINT64_MAX - 5) / 10 equals count, so it passes and gives exactly UINT64_MAX. With digit 6
    // the bound is 1844674407370955160, smaller than count, so the text is refused.
    if (count > (UINT64_MAX - digit) / 10) {
      return false;
    }
    count = count * 10 + digit;
  }
  return true;
}

// A field that fails drops the whole entry, as does an empty folder name. The entry may be half
// filled by then, and the caller discards it.
bool read_entry(const platform::JsonValue& object, FolderSizeEntry& entry) {
  return object.is_object() && string_member(object, "folder", entry.folder) && !entry.folder.empty() &&
         count_member(object, "volume", entry.identity.volume) &&
         count_member(object, "file", entry.identity.file) &&
         count_member(object, "modified", entry.modified) && count_member(object, "size", entry.size);
}

}  // namespace

std::wstring folder_sizes_path(const std::wstring& settings_file_path) {
  return platform::join_path(platform::parent_path(settings_file_path), kFolderSizesName);
}

std::string format_folder_sizes(const std::vector<FolderSizeEntry>& entries) {
  // schema_version is written here, but parse_folder_sizes does not read it.
  std::string text = "{\n  \"schema_version\": 1,\n  \"folders\": [";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FolderSizeEntry& entry = entries[i];
    text += i == 0 ? "\n" : ",\n";
    text += "    {\"folder\": " + json_text(entry.folder);
    text += ", \"volume\": " + count_text(entry.identity.volume);
    text += ", \"file\": " + count_text(entry.identity.file);
    text += ", \"modified\": " + count_text(entry.modified);
    text += ", \"size\": " + count_text(entry.size) + "}";
  }
  // An empty list closes on the same line as "[]"; otherwise the closing bracket gets its own
  // indented line.
  text += entries.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return text;
}

// A bad document clears the output and returns false. A bad item is skipped while the other items
// are kept, so one damaged entry costs only its own size.
bool parse_folder_sizes(std::string_view bytes, std::vector<FolderSizeEntry>& entries) {
  entries.clear();
  const std::optional<platform::JsonValue> document = platform::parse_json(bytes);
  if (!document || !document->is_object()) {
    return false;
  }
  const platform::JsonValue* folders = document->find("folders");
  if (folders == nullptr || !folders->is_array()) {
    return false;
  }
  for (const platform::JsonValue& item : folders->items) {
    FolderSizeEntry entry;
    if (read_entry(item, entry)) {
      entries.push_back(std::move(entry));
    }
  }
  return true;
}

FolderSizeCache::FolderSizeCache(std::wstring file) : file_(std::move(file)) {
  std::string bytes;
  // A damaged file is an empty cache: the sizes are measured again and the
  // file written anew.
  if (file_.empty() || !platform::read_file_bytes(file_, bytes) || !parse_folder_sizes(bytes, entries_)) {
    entries_.clear();
  }
  // asked_ runs parallel to entries_, one flag per entry, and each append to entries_ needs a
  // matching append here.
  asked_.assign(entries_.size(), false);
}

std::uint64_t FolderSizeCache::size_of(const std::wstring& folder) {
  platform::FileIdentity identity;
  std::uint64_t modified = 0;
  // A folder whose stamp cannot be read is measured on every call and is never cached.
  if (!platform::read_folder_stamp(folder, identity, modified)) {
    ++misses_;
    return folder_size(folder);
  }
  // Entries are matched by identity, not by path, so a folder reached by another spelling still
  // finds its entry. The search is linear.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    FolderSizeEntry& entry = entries_[i];
    if (entry.identity != identity) {
      continue;
    }
    asked_[i] = true;
    if (entry.modified == modified) {
      ++hits_;
      return entry.size;
    }
    // The same folder with a new stamp is measured again in place. Its name takes the spelling
    // asked for now.
    ++misses_;
    entry.folder = folder;
    entry.modified = modified;
    entry.size = folder_size(folder);
    changed_ = true;
    return entry.size;
  }
  // No entry has this identity, so a new one is appended and flagged as asked.
  ++misses_;
  entries_.push_back({folder, identity, modified, folder_size(folder)});
  asked_.push_back(true);
  changed_ = true;
  return entries_.back().size;
}

bool FolderSizeCache::save() {
  std::vector<FolderSizeEntry> kept;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    platform::FileIdentity identity;
    std::uint64_t modified = 0;
    // An entry not asked for this time stays while its folder is still as
    // it was measured (an editor the catalogue lists no more may come back).
    if (asked_[i] || (platform::read_folder_stamp(entries_[i].folder, identity, modified) &&
                      identity == entries_[i].identity && modified == entries_[i].modified)) {
      kept.push_back(entries_[i]);
    } else {
      changed_ = true;
    }
  }
  // Nothing was measured and nothing dropped, so the file is left untouched.
  if (!changed_) {
    return true;
  }
  // On failure entries_, asked_ and changed_ stay as they were, so a later save tries again.
  if (file_.empty() || !platform::create_directories(platform::parent_path(file_)) ||
      !platform::replace_file_atomically(file_, format_folder_sizes(kept))) {
    return false;
  }
  // Only after a successful write do the kept entries replace the ones in memory and the asked
  // flags reset.
  entries_ = std::move(kept);
  asked_.assign(entries_.size(), false);
  changed_ = false;
  return true;
}

std::vector<std::optional<std::uint64_t>> installed_editor_sizes(const std::vector<EngineEntry>& engines,
                                                                 const std::vector<InstallRecord>& records,
                                                                 const std::wstring& cache_file) {
  // A slot stays empty for an engine that has no install record.
  std::vector<std::optional<std::uint64_t>> sizes(engines.size());
  FolderSizeCache cache(cache_file);
  for (std::size_t i = 0; i < engines.size(); ++i) {
    if (const InstallRecord* record = find_install_record(records, engines[i].editor_exe_path)) {
      sizes[i] = cache.size_of(record->install_folder);
    }
  }
  // A cache that cannot be written costs the next listing a walk, nothing
  // more.
  static_cast<void>(cache.save());
  return sizes;
}

}  // namespace kst
