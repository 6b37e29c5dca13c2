#include "install/install_records.h"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "catalogue/path_equality.h"
#include "platform/file_replace.h"
#include "platform/file_tree.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kst {

namespace {

// ---- Writing -------------------------------------------------------------

void append_escape(std::string& out, unsigned unit) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out.push_back(kDigits[(unit >> shift) & 0xF]);
  }
}

// A JSON string of only ASCII bytes: what is beyond ASCII goes as \u escapes
// of its UTF-16 units, so that any code unit (a lone surrogate of a file name
// included) comes back as it was.
std::string json_text(std::wstring_view text) {
  std::string out = "\"";
  for (const wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c));
    if (c == L'"' || c == L'\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (code >= 0x20 && code < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else if (code > 0xFFFF) {
      const std::uint32_t above = code - 0x10000;
      append_escape(out, 0xD800 + (above >> 10));
      append_escape(out, 0xDC00 + (above & 0x3FF));
    } else {
      append_escape(out, code);
    }
  }
  out.push_back('"');
  return out;
}

// ---- Reading -------------------------------------------------------------

// A JSON value as far as the records need it: strings are decoded, numbers
// and literals kept as written, objects keep their members in order.
struct JsonMember;

struct JsonValue {
  enum class Kind { string, number, literal, object, array };
  Kind kind = Kind::literal;
  std::wstring text;
  std::vector<JsonMember> members;
  std::vector<JsonValue> items;
};

struct JsonMember {
  std::wstring name;
  JsonValue value;
};

// Deeper than the records ever go (object, array, object): anything nested
// further is no records file, and stopping keeps the recursion small.
constexpr int kMaxDepth = 8;

class JsonReader {
 public:
  explicit JsonReader(std::string_view bytes) : bytes_(bytes) {}

  // The one value the bytes hold, with nothing but blanks around it.
  std::optional<JsonValue> document() {
    std::optional<JsonValue> value = read_value(0);
    skip_blanks();
    if (!value || at_ != bytes_.size()) {
      return std::nullopt;
    }
    return value;
  }

 private:
  void skip_blanks() {
    while (at_ < bytes_.size() &&
           (bytes_[at_] == ' ' || bytes_[at_] == '\t' || bytes_[at_] == '\r' || bytes_[at_] == '\n')) {
      ++at_;
    }
  }

  bool take(char c) {
    skip_blanks();
    if (at_ < bytes_.size() && bytes_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  std::optional<JsonValue> read_value(int depth) {
    if (depth > kMaxDepth) {
      return std::nullopt;
    }
    skip_blanks();
    if (at_ >= bytes_.size()) {
      return std::nullopt;
    }
    JsonValue value;
    const char c = bytes_[at_];
    if (c == '{') {
      value.kind = JsonValue::Kind::object;
      return read_object(value, depth) ? std::optional<JsonValue>(std::move(value)) : std::nullopt;
    }
    if (c == '[') {
      value.kind = JsonValue::Kind::array;
      return read_array(value, depth) ? std::optional<JsonValue>(std::move(value)) : std::nullopt;
    }
    if (c == '"') {
      value.kind = JsonValue::Kind::string;
      return read_string(value.text) ? std::optional<JsonValue>(std::move(value)) : std::nullopt;
    }
    for (const std::string_view literal :
         {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
      if (bytes_.substr(at_, literal.size()) == literal) {
        at_ += literal.size();
        value.text = platform::utf8_to_wide(literal);
        return value;
      }
    }
    value.kind = JsonValue::Kind::number;
    return read_number(value.text) ? std::optional<JsonValue>(std::move(value)) : std::nullopt;
  }

  bool read_object(JsonValue& value, int depth) {
    ++at_;  // the "{"
    if (take('}')) {
      return true;
    }
    do {
      skip_blanks();
      std::wstring name;
      if (at_ >= bytes_.size() || bytes_[at_] != '"' || !read_string(name) || !take(':')) {
        return false;
      }
      std::optional<JsonValue> read = read_value(depth + 1);
      if (!read) {
        return false;
      }
      value.members.push_back({std::move(name), std::move(*read)});
    } while (take(','));
    return take('}');
  }

  bool read_array(JsonValue& value, int depth) {
    ++at_;  // the "["
    if (take(']')) {
      return true;
    }
    do {
      std::optional<JsonValue> item = read_value(depth + 1);
      if (!item) {
        return false;
      }
      value.items.push_back(std::move(*item));
    } while (take(','));
    return take(']');
  }

  // JSON's number grammar; the text is kept as written.
  bool read_number(std::wstring& text) {
    const std::size_t start = at_;
    const auto digits = [this] {
      const std::size_t first = at_;
      while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
        ++at_;
      }
      return at_ > first;
    };
    if (at_ < bytes_.size() && bytes_[at_] == '-') {
      ++at_;
    }
    if (at_ < bytes_.size() && bytes_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return false;
    }
    if (at_ < bytes_.size() && bytes_[at_] == '.') {
      ++at_;
      if (!digits()) {
        return false;
      }
    }
    if (at_ < bytes_.size() && (bytes_[at_] == 'e' || bytes_[at_] == 'E')) {
      ++at_;
      if (at_ < bytes_.size() && (bytes_[at_] == '+' || bytes_[at_] == '-')) {
        ++at_;
      }
      if (!digits()) {
        return false;
      }
    }
    text = platform::utf8_to_wide(bytes_.substr(start, at_ - start));
    return true;
  }

  bool read_hex_unit(std::uint32_t& unit) {
    if (bytes_.size() - at_ < 4) {
      return false;
    }
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = bytes_[at_++];
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        unit |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        unit |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // One code point (or a lone surrogate, kept as the unit it is) as the
  // Hub's wide text holds it: a pair of units where wchar_t has 16 bits.
  static void append_code(std::wstring& text, std::uint32_t code) {
    if constexpr (sizeof(wchar_t) == 2) {
      if (code > 0xFFFF) {
        const std::uint32_t above = code - 0x10000;
        text.push_back(static_cast<wchar_t>(0xD800 + (above >> 10)));
        text.push_back(static_cast<wchar_t>(0xDC00 + (above & 0x3FF)));
        return;
      }
    }
    text.push_back(static_cast<wchar_t>(code));
  }

  bool read_escape(std::wstring& text) {
    if (at_ >= bytes_.size()) {
      return false;
    }
    const char c = bytes_[at_++];
    static constexpr std::string_view kPlain = "\"\\/bfnrt";
    static constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
    if (const std::size_t which = kPlain.find(c); which != std::string_view::npos) {
      text.push_back(static_cast<wchar_t>(kMeant[which]));
      return true;
    }
    std::uint32_t unit = 0;
    if (c != 'u' || !read_hex_unit(unit)) {
      return false;
    }
    if (unit >= 0xD800 && unit < 0xDC00 && bytes_.substr(at_, 2) == "\\u") {
      const std::size_t pair_start = at_;
      at_ += 2;
      std::uint32_t low = 0;
      if (read_hex_unit(low) && low >= 0xDC00 && low < 0xE000) {
        append_code(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        return true;
      }
      at_ = pair_start;  // not a pair: the high unit stands alone
    }
    append_code(text, unit);
    return true;
  }

  bool read_string(std::wstring& text) {
    ++at_;  // the opening quote
    text.clear();
    while (at_ < bytes_.size()) {
      const auto byte = static_cast<unsigned char>(bytes_[at_]);
      if (byte == '"') {
        ++at_;
        return true;
      }
      if (byte < 0x20) {
        return false;
      }
      if (byte == '\\') {
        ++at_;
        if (!read_escape(text)) {
          return false;
        }
        continue;
      }
      if (byte < 0x80) {
        text.push_back(static_cast<wchar_t>(byte));
        ++at_;
        continue;
      }
      char32_t code = 0;
      const std::size_t length = platform::decode_utf8_sequence(bytes_, at_, code);
      if (length == 0) {
        return false;
      }
      append_code(text, static_cast<std::uint32_t>(code));
      at_ += length;
    }
    return false;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

const JsonValue* member(const JsonValue& object, std::wstring_view name) {
  for (const JsonMember& entry : object.members) {
    if (entry.name == name) {
      return &entry.value;
    }
  }
  return nullptr;
}

bool string_member(const JsonValue& object, std::wstring_view name, std::wstring& text) {
  const JsonValue* value = member(object, name);
  if (value == nullptr || value->kind != JsonValue::Kind::string) {
    return false;
  }
  text = value->text;
  return true;
}

// A decimal number up to 2^64 - 1 written as a string, digits only.
bool count_member(const JsonValue& object, std::wstring_view name, std::uint64_t& count) {
  std::wstring text;
  if (!string_member(object, name, text) || text.empty() || text.size() > 20) {
    return false;
  }
  count = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') {
      return false;
    }
    const auto digit = static_cast<std::uint64_t>(c - L'0');
    if (count > (UINT64_MAX - digit) / 10) {
      return false;
    }
    count = count * 10 + digit;
  }
  return true;
}

bool read_record(const JsonValue& entry, InstallRecord& record) {
  return entry.kind == JsonValue::Kind::object &&
         string_member(entry, L"install_folder", record.install_folder) &&
         count_member(entry, L"volume", record.identity.volume) &&
         count_member(entry, L"file", record.identity.file) &&
         string_member(entry, L"version", record.version) &&
         string_member(entry, L"editor_exe_path", record.editor_exe_path) && !record.install_folder.empty() &&
         !record.editor_exe_path.empty();
}

}  // namespace

std::wstring install_records_path(const std::wstring& settings_file_path) {
  return platform::join_path(platform::parent_path(settings_file_path), kInstallRecordsName);
}

std::string format_install_records(const std::vector<InstallRecord>& records) {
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
  text += records.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return text;
}

bool parse_install_records(std::string_view bytes, std::vector<InstallRecord>& records) {
  records.clear();
  const std::optional<JsonValue> document = JsonReader(bytes).document();
  if (!document || document->kind != JsonValue::Kind::object) {
    return false;
  }
  const JsonValue* installs = member(*document, L"installs");
  if (installs == nullptr || installs->kind != JsonValue::Kind::array) {
    return false;
  }
  for (const JsonValue& entry : installs->items) {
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
    const bool same_editor =
        paths_lexically_equal(record.editor_exe_path, editor_exe_path) ||
        (editor_known && platform::read_file_identity(record.editor_exe_path, recorded_editor) &&
         recorded_editor == editor);
    if (same_editor && install_record_holds(record)) {
      return &record;
    }
  }
  return nullptr;
}

}  // namespace kst
