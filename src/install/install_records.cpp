/*
 * Stores the Hub's install records as JSON and checks them against the disk.
 * format_install_records writes each record's folder, folder identity, version and editor path.
 * parse_install_records reads them back, dropping malformed entries without failing the document.
 * Identity numbers travel as decimal strings, with an overflow check on reading, and text travels
 * as WTF-8. find_install_record matches an editor by path text or file identity and returns only a
 * record that install_record_holds confirms.
 */
#include "install/install_records.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "catalogue/path_equality.h"
#include "platform/file_replace.h"
#include "platform/file_tree.h"
#include "platform/files.h"
#include "platform/json_document.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kst {

namespace {

// Text as the file holds it: WTF-8, so that any code unit of a path (a lone
// surrogate of a file name included) comes back as it was.
std::string json_text(std::wstring_view text) {
  return platform::json_string_literal(platform::wide_to_wtf8(text));
}

bool string_member(const platform::JsonValue& object, std::string_view name, std::wstring& text) {
  const platform::JsonValue* value = object.find(name);
  // False when the member is missing, is not a string, or cannot be decoded as WTF-8.
  return value != nullptr && value->is_string() && platform::wtf8_to_wide(value->text, text);
}

// A decimal number up to 2^64 - 1 written as a string, digits only.
bool count_member(const platform::JsonValue& object, std::string_view name, std::uint64_t& count) {
  std::wstring text;
  // 2^64 - 1 has 20 digits, so longer text cannot fit and is refused before the loop.
  if (!string_member(object, name, text) || text.empty() || text.size() > 20) {
    return false;
  }
  count = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') {
      return false;
    }
    const auto digit = static_cast<std::uint64_t>(c - L'0');
    // Example: for 18446744073709551615 the last step has count 1844674407370955161, and
    // (UINT64_MAX - 5) / 10 equals it. So digit 5 is accepted, while a last digit of 6 would not
    // be.
    if (count > (UINT64_MAX - digit) / 10) {
      return false;
    }
    count = count * 10 + digit;
  }
  return true;
}

bool read_record(const platform::JsonValue& entry, InstallRecord& record) {
  // Every field must be present and well formed, and both paths must be non-empty; the version may
  // be empty.
  return entry.is_object() && string_member(entry, "install_folder", record.install_folder) &&
         count_member(entry, "volume", record.identity.volume) &&
         count_member(entry, "file", record.identity.file) &&
         string_member(entry, "version", record.version) &&
         string_member(entry, "editor_exe_path", record.editor_exe_path) && !record.install_folder.empty() &&
         !record.editor_exe_path.empty();
}

}  // namespace

std::wstring install_records_path(const std::wstring& settings_file_path) {
  return platform::join_path(platform::parent_path(settings_file_path), kInstallRecordsName);
}

std::string format_install_records(const std::vector<InstallRecord>& records) {
  // schema_version is written as 1; parse_install_records does not read it.
  std::string text = "{\n  \"schema_version\": 1,\n  \"installs\": [";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const InstallRecord& record = records[i];
    text += i == 0 ? "\n" : ",\n";
    text += "    {\"install_folder\": " + json_text(record.install_folder);
    text += ", \"volume\": \"" + std::to_string(record.identity.volume) + "\"";
    text += ", \"file\": \"" + std::to_string(record.identity.file) + "\"";
    text += ", \"version\": " + json_text(record.version);
    text += ", \"editor_exe_path\": " + json_text(record.editor_exe_path) + "}";
  }
  // With no records the array closes at once: "installs": [].
  text += records.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return text;
}

bool parse_install_records(std::string_view bytes, std::vector<InstallRecord>& records) {
  // Cleared first, so records is empty after a false return.
  records.clear();
  const std::optional<platform::JsonValue> document = platform::parse_json(bytes);
  if (!document || !document->is_object()) {
    return false;
  }
  const platform::JsonValue* installs = document->find("installs");
  if (installs == nullptr || !installs->is_array()) {
    return false;
  }
  for (const platform::JsonValue& entry : installs->items) {
    InstallRecord record;
    if (read_record(entry, record)) {
      records.push_back(std::move(record));
    }
  }
  return true;
}

std::vector<InstallRecord> read_install_records(const std::wstring& path) {
  std::string bytes;
  std::vector<InstallRecord> records;
  // A missing file, a read error and a malformed document all give an empty list.
  if (path.empty() || !platform::read_file_bytes(path, bytes) || !parse_install_records(bytes, records)) {
    return {};
  }
  return records;
}

bool write_install_records(const std::wstring& path, const std::vector<InstallRecord>& records) {
  return !path.empty() && platform::create_directories(platform::parent_path(path)) &&
         platform::replace_file_atomically(path, format_install_records(records));
}

bool install_record_holds(const InstallRecord& record) {
  // The folder itself must not be a link: the identity read through a link
  // would be of what it leads to, and deleting would reach there.
  platform::FileIdentity identity;
  // The lexical equality test rejects an editor path that names the install folder itself.
  return platform::entry_kind(record.install_folder) == platform::EntryKind::folder &&
         platform::read_file_identity(record.install_folder, identity) && identity == record.identity &&
         platform::path_is_inside(record.editor_exe_path, record.install_folder) &&
         !paths_lexically_equal(record.editor_exe_path, record.install_folder) &&
         platform::entry_kind(record.editor_exe_path) == platform::EntryKind::file;
}

const InstallRecord* find_install_record(const std::vector<InstallRecord>& records,
                                         const std::wstring& editor_exe_path) {
  platform::FileIdentity editor;
  const bool editor_known = platform::read_file_identity(editor_exe_path, editor);
  for (const InstallRecord& record : records) {
    platform::FileIdentity recorded_editor;
    // Matching by identity as well covers the same editor named by another path text. When the
    // given editor's identity cannot be read, only the text can match.
    const bool same_editor =
        paths_lexically_equal(record.editor_exe_path, editor_exe_path) ||
        (editor_known && platform::read_file_identity(record.editor_exe_path, recorded_editor) &&
         recorded_editor == editor);
    // A match that no longer holds is passed over, so a later record for the same editor can still
    // be returned.
    if (same_editor && install_record_holds(record)) {
      return &record;
    }
  }
  return nullptr;
}

}  // namespace kst
