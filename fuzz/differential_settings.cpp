// The settings scanner against the settings patterns through the regular-
// expression adapter: the same objects, at the same places, with the same
// captures. Inputs where the engine gives up prove nothing and are skipped.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/settings_objects.h"
#include "fuzz_check.h"
#include "platform/regex.h"

namespace {

// Each backslash can double the backtracking engine's work on an object that
// fails late; past a few dozen it gives up (an error, skipped) after a long
// time. Longer runs of backslashes are the scanner's alone to read (the
// reader targets cover them); the comparison keeps to what the engine can
// still decide quickly.
constexpr std::ptrdiff_t kMostBackslashes = 16;

void compare(std::string_view text, const kst::Regex& pattern, const kst::SettingsObjectKeys& keys) {
  const kst::Regex::Matches expected = pattern.search_all(text);
  if (expected.error) {
    return;
  }
  const std::vector<kst::SettingsObject> found = kst::find_settings_objects(text, keys);
  FUZZ_CHECK(found.size() == expected.matches.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const kst::RegexMatch<char>& match = expected.matches[i];
    FUZZ_CHECK(found[i].position == match.position && found[i].length == match.length);
    for (std::size_t k = 0; k < 3; ++k) {
      FUZZ_CHECK(found[i].values[k] == match.text(k + 1));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kst::Regex project(kst::kProjectObjectPattern);
  static const kst::Regex engine(kst::kEngineObjectPattern);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::count(text.begin(), text.end(), '\\') > kMostBackslashes) {
    return 0;
  }
  compare(text, project, kst::kProjectObjectKeys);
  compare(text, engine, kst::kEngineObjectKeys);
  return 0;
}
