// The manifest scanners against the manifest's patterns through the
// regular-expression adapter: channel, objects, string and boolean fields.
// The first byte picks a key; inputs where the engine gives up are skipped.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "feed/manifest_scan.h"
#include "fuzz_check.h"
#include "platform/regex.h"

namespace {

// Each backslash can double the backtracking engine's work on an object that
// fails late; past a few dozen it gives up (an error, skipped) after a long
// time. Longer runs of backslashes are the scanner's alone to read (the
// reader targets cover them); the comparison keeps to what the engine can
// still decide quickly.
constexpr std::ptrdiff_t kMostBackslashes = 16;

const char* const kKeys[] = {"releases", "pre_releases", "archive",     "version",
                             "url",      "sha256",       "recommended", "lts"};

std::string key_pattern(std::string_view key, std::string_view suffix) {
  return "\"" + std::string(key) + std::string(suffix);
}

void compare_channel(std::string_view body, std::string_view key) {
  const kst::RegexMatch<char> expected =
      kst::Regex(key_pattern(key, kst::kChannelPatternSuffix)).search(body);
  if (expected.error) {
    return;
  }
  const std::optional<std::string_view> found = kst::find_channel_text(body, key);
  FUZZ_CHECK(found.has_value() == expected.found);
  if (found) {
    FUZZ_CHECK(*found == expected.text(1));
  }
}

void compare_objects(std::string_view text) {
  static const kst::Regex object(kst::kObjectPattern);
  const kst::Regex::Matches expected = object.search_all(text);
  if (expected.error) {
    return;
  }
  const std::vector<std::string_view> found = kst::find_object_texts(text);
  FUZZ_CHECK(found.size() == expected.matches.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    FUZZ_CHECK(found[i] == expected.matches[i].text(0));
    FUZZ_CHECK(static_cast<std::size_t>(found[i].data() - text.data()) == expected.matches[i].position);
  }
}

void compare_fields(std::string_view text, std::string_view key) {
  const kst::RegexMatch<char> string_field =
      kst::Regex(key_pattern(key, kst::kStringFieldPatternSuffix)).search(text);
  if (!string_field.error) {
    const std::optional<std::string_view> found = kst::find_string_field(text, key);
    FUZZ_CHECK(found.has_value() == string_field.found);
    if (found) {
      FUZZ_CHECK(*found == string_field.text(1));
    }
  }
  const kst::RegexMatch<char> bool_field =
      kst::Regex(key_pattern(key, kst::kBoolFieldPatternSuffix)).search(text);
  if (!bool_field.error) {
    const std::optional<bool> found = kst::find_bool_field(text, key);
    FUZZ_CHECK(found.has_value() == bool_field.found);
    if (found) {
      FUZZ_CHECK(*found == (bool_field.text(1) == "true"));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view key = kKeys[data[0] % (sizeof(kKeys) / sizeof(kKeys[0]))];
  if (std::count(data, data + size, '\\') > kMostBackslashes) {
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  compare_channel(text, key);
  compare_objects(text);
  compare_fields(text, key);
  return 0;
}
