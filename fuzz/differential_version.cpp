// The version scanner against the version pattern through the regular-
// expression adapter: the same run, at the same place, with the same groups.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/engine_version.h"
#include "fuzz_check.h"
#include "platform/regex.h"
#include "platform/text.h"

namespace {

// Agrees only when both sides lack the group, or both have it with equal text; a scanner value
// where the pattern's group took no part fails.
bool same_group(const std::optional<std::wstring_view>& found, const kst::RegexMatch<wchar_t>& match,
                std::size_t group) {
  return found.has_value() == match.matched(group) && (!found || *found == match.text(group));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Compiled once and kept for every later input, as a static local.
  static const kst::WRegex pattern(kst::kVersionPattern);
  const std::wstring text =
      kst::platform::utf8_to_wide(std::string_view(reinterpret_cast<const char*>(data), size));
  const kst::RegexMatch<wchar_t> expected = pattern.search(text);
  // An engine error says nothing about the scanner, so the input is skipped, not compared.
  if (expected.error) {
    return 0;
  }
  const std::optional<kst::VersionRun> found = kst::find_version_run(text);
  FUZZ_CHECK(found.has_value() == expected.found);
  if (found) {
    FUZZ_CHECK(found->position == expected.position && found->length == expected.length);
    FUZZ_CHECK(found->major == expected.text(1) && found->minor == expected.text(2));
    // Patch and status may be absent, so presence is checked before text; major and minor above
    // are compared as plain text.
    FUZZ_CHECK(same_group(found->patch, expected, 3));
    FUZZ_CHECK(same_group(found->status, expected, 4));
  }
  return 0;
}
