#pragma once

#include <optional>
#include <string_view>
#include <vector>

// The shapes the release manifest is read by, each found in one pass. Each
// scanner finds exactly what its regular expression (ECMAScript, searched,
// leftmost match wins; "." stops at CR and LF) would find, with the same
// capture, in time linear in the text. Keys are plain text (letters, digits,
// "_"), spliced after a double quote.
namespace kst {

// "KEY":[\s\S]*?\[(.*?)\]  — a channel's array text: group 1.
inline constexpr char kChannelPatternSuffix[] = R"re(":[\s\S]*?\[(.*?)\])re";
std::optional<std::string_view> find_channel_text(std::string_view body, std::string_view key);

// \{[^\{\}]*\}  — the objects of a channel text, matched again and again
// after the end of the previous one; each object's text, braces included.
inline constexpr char kObjectPattern[] = R"re(\{[^\{\}]*\})re";
std::vector<std::string_view> find_object_texts(std::string_view channel_text);

// "KEY":"((?:\\.|[^"])*)"  — a string field's value as written (escaped).
inline constexpr char kStringFieldPatternSuffix[] = R"re(":"((?:\\.|[^"])*)")re";
std::optional<std::string_view> find_string_field(std::string_view object_text, std::string_view key);

// "KEY":(true|false)  — a boolean field.
inline constexpr char kBoolFieldPatternSuffix[] = R"re(":(true|false))re";
std::optional<bool> find_bool_field(std::string_view object_text, std::string_view key);

// The five fields of a release object, read in one pass over the object:
// each exactly as its own reader above finds it.
struct ReleaseFields {
  std::optional<std::string_view> version;
  std::optional<std::string_view> url;
  std::optional<std::string_view> sha256;
  std::optional<bool> recommended;
  std::optional<bool> lts;
};
ReleaseFields find_release_fields(std::string_view object_text);

}  // namespace kst
