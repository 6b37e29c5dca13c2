/*
 * Turns JSON text into a JsonValue tree through Boost.JSON's event parser, writes such trees back
 * in compact form, and offers string escaping and whole-number reading. TreeBuilder receives the
 * parser's callbacks in document order. It keeps a stack of containers still open, gathers pieces
 * of keys, strings and numbers in one buffer, and hangs each finished value on the innermost open
 * container, or makes it the root. append_json walks a finished tree recursively, so reading and
 * writing keep member order, repeated keys and number text.
 */
#include "platform/json_document.h"

// Boost.JSON is used header-only: this is the one source file that compiles
// its implementation.
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/src.hpp>
#include <cstdint>

namespace kst::platform {
namespace {

using boost::json::error_code;
using boost::json::string_view;

// Given to the parser as max_depth, so a document nested more deeply makes parse_json return
// nothing.
constexpr std::size_t kMaxDepth = 64;

// Builds the tree from the parser's events: a stack of the containers still
// open, each with the key that will name its next member.
class TreeBuilder {
 public:
  // The parser takes its size limits from the handler; the largest size_t leaves objects, arrays,
  // keys and strings unlimited.
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);

  std::optional<JsonValue> take_root() { return std::move(root_); }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code&) { return open(JsonValue::Kind::object); }
  bool on_object_end(std::size_t, error_code&) { return close(); }
  bool on_array_begin(error_code&) { return open(JsonValue::Kind::array); }
  bool on_array_end(std::size_t, error_code&) { return close(); }
  // A key can arrive in pieces; they gather in pending_ until on_key brings the last piece.
  bool on_key_part(string_view part, std::size_t, error_code&) {
    pending_.append(part.data(), part.size());
    return true;
  }
  bool on_key(string_view part, std::size_t, error_code&) {
    pending_.append(part.data(), part.size());
    // Keys only occur inside an object, so open_ is not empty here. pending_ is cleared after the
    // move because a moved-from string holds no promised value.
    open_.back().key = std::move(pending_);
    pending_.clear();
    return true;
  }
  bool on_string_part(string_view part, std::size_t, error_code&) {
    pending_.append(part.data(), part.size());
    return true;
  }
  bool on_string(string_view part, std::size_t, error_code&) {
    return text_value(JsonValue::Kind::string, part);
  }
  // Numbers share the pending_ buffer. The converted values passed to on_int64, on_uint64 and
  // on_double are ignored, so "1.50" is kept as "1.50".
  bool on_number_part(string_view part, error_code&) {
    pending_.append(part.data(), part.size());
    return true;
  }
  bool on_int64(std::int64_t, string_view part, error_code&) {
    return text_value(JsonValue::Kind::number, part);
  }
  bool on_uint64(std::uint64_t, string_view part, error_code&) {
    return text_value(JsonValue::Kind::number, part);
  }
  bool on_double(double, string_view part, error_code&) { return text_value(JsonValue::Kind::number, part); }
  bool on_bool(bool value, error_code&) {
    JsonValue scalar;
    scalar.kind = JsonValue::Kind::boolean;
    scalar.boolean = value;
    place(std::move(scalar));
    return true;
  }
  bool on_null(error_code&) {
    place(JsonValue{});
    return true;
  }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

 private:
  struct OpenContainer {
    JsonValue value;
    std::string key;  // the key of the member being read (objects only)
  };

  // A container joins its parent only when it closes, so the parent's key survives the nested
  // value. For {"a":[1]}, "a" waits on the object while the array is open, and on close the array
  // becomes member "a".
  bool open(JsonValue::Kind kind) {
    OpenContainer container;
    container.value.kind = kind;
    open_.push_back(std::move(container));
    return true;
  }

  bool close() {
    JsonValue done = std::move(open_.back().value);
    open_.pop_back();
    place(std::move(done));
    return true;
  }

  bool text_value(JsonValue::Kind kind, string_view last_part) {
    JsonValue scalar;
    scalar.kind = kind;
    scalar.text = std::move(pending_);
    scalar.text.append(last_part.data(), last_part.size());
    pending_.clear();
    place(std::move(scalar));
    return true;
  }

  // With no container open, the value is the whole document. In an object, a repeated key is
  // appended again rather than replacing the first, so find still sees the first.
  void place(JsonValue value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return;
    }
    OpenContainer& parent = open_.back();
    if (parent.value.kind == JsonValue::Kind::array) {
      parent.value.items.push_back(std::move(value));
    } else {
      parent.value.members.emplace_back(std::move(parent.key), std::move(value));
      parent.key.clear();
    }
  }

  std::vector<OpenContainer> open_;
  std::string pending_;
  std::optional<JsonValue> root_;
};

// Numbers are written from their stored text, so they come out exactly as read. Nothing puts white
// space between tokens.
void append_json(const JsonValue& value, std::string& out) {
  switch (value.kind) {
    case JsonValue::Kind::null:
      out += "null";
      return;
    case JsonValue::Kind::boolean:
      out += value.boolean ? "true" : "false";
      return;
    case JsonValue::Kind::number:
      out += value.text;
      return;
    case JsonValue::Kind::string:
      out += json_string_literal(value.text);
      return;
    case JsonValue::Kind::array:
      out += '[';
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out += ',';
        append_json(value.items[i], out);
      }
      out += ']';
      return;
    case JsonValue::Kind::object:
      out += '{';
      for (std::size_t i = 0; i < value.members.size(); ++i) {
        if (i > 0) out += ',';
        out += json_string_literal(value.members[i].first);
        out += ':';
        append_json(value.members[i].second, out);
      }
      out += '}';
      return;
  }
}

}  // namespace

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

// Linear search that stops at the first match. A non-object has no members, so it gets nullptr.
const JsonValue* JsonValue::find(std::string_view key) const {
  for (const auto& [name, value] : members) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::optional<JsonValue> parse_json(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_invalid_utf8 = true;
  boost::json::basic_parser<TreeBuilder> parser(options);
  error_code error;
  // With more set to false the text must hold the complete document. A second value after the
  // first, as in "1 2", leaves bytes unused and yields nothing.
  const std::size_t used = parser.write_some(false, text.data(), text.size(), error);
  if (error || used != text.size()) return std::nullopt;
  return parser.handler().take_root();
}

std::string write_json(const JsonValue& value) {
  std::string out;
  append_json(value, out);
  return out;
}

std::string json_string_literal(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::optional<std::uint64_t> json_whole_number(const JsonValue& value) {
  if (value.kind != JsonValue::Kind::number || value.text.empty()) {
    return std::nullopt;
  }
  constexpr std::uint64_t kLargest = ~std::uint64_t{0};
  std::uint64_t number = 0;
  for (const char c : value.text) {
    // A sign, point or exponent fails here, so "-1", "1.0" and "1e3" give nothing.
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // This tests number*10+digit > largest without overflowing. With number 1844674407370955161
    // and digit 5, the bound is 1844674407370955161, so 18446744073709551615 fits. With digit 6
    // the bound drops to 1844674407370955160, so the number is refused.
    if (number > (kLargest - digit) / 10) {
      return std::nullopt;
    }
    number = number * 10 + digit;
  }
  return number;
}

}  // namespace kst::platform
