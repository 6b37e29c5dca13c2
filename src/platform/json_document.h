#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// JSON read as JSON: any valid document (white space, key order, escapes,
// extra fields) becomes a small tree that keeps what the files the Hub reads
// need and the library's own value type loses: every member of an object in
// its order, a repeated key included (the Hub's rule is that the first one
// wins), and each number as the text it was written in, so that a field the
// Hub does not know is written back as it was read.
namespace kst::platform {

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };

  Kind kind = Kind::null;
  bool boolean = false;
  // A string's bytes (escapes decoded; UTF-8, or whatever bytes the file
  // held when it was not UTF-8), or a number's literal text.
  std::string text;
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  bool is_string() const { return kind == Kind::string; }
  bool is_object() const { return kind == Kind::object; }
  bool is_array() const { return kind == Kind::array; }
  // The value of the first member named key; nullptr when there is none or
  // this is no object.
  const JsonValue* find(std::string_view key) const;

  // Declared here and defined where JsonValue is complete: members holds
  // pairs of it, which the standard library (with clang) will not destroy
  // or move while the type is still incomplete.
  JsonValue();
  JsonValue(const JsonValue&);
  JsonValue(JsonValue&&) noexcept;
  JsonValue& operator=(const JsonValue&);
  JsonValue& operator=(JsonValue&&) noexcept;
  ~JsonValue();
};

// The document in text, or nothing when it is not one valid JSON value
// (surrounding white space allowed). Bytes in strings that are not UTF-8 are
// taken as they are. Nesting deeper than 64 levels is refused.
std::optional<JsonValue> parse_json(std::string_view text);

// The value in compact JSON (no white space), members in order.
std::string write_json(const JsonValue& value);

// A number written as a whole, non-negative integer (digits only: no sign,
// fraction or exponent) that fits in 64 bits; nothing for anything else.
std::optional<std::uint64_t> json_whole_number(const JsonValue& value);

// text as a JSON string literal, quotes included: the characters JSON
// requires escaped are escaped, every other byte is copied.
std::string json_string_literal(std::string_view text);

}  // namespace kst::platform
