#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kst {

// A version number as the Hub holds it. The not-parsed state is the default.
struct EngineVersion {
  std::wstring text;  // rebuilt from the parts, e.g. "4.3.1-stable"; empty when not parsed
  int major = -1;
  int minor = -1;
  int patch = -1;  // 0 when the text had two numbers only
  bool valid = false;
};

// The first version-shaped run of a text, as the regular expression
// kVersionPattern (ECMAScript, searched, leftmost match wins; "\d" is an
// ASCII digit) finds it, with the same groups; found in one pass.
inline constexpr wchar_t kVersionPattern[] =
    LR"re((\d+)\.(\d+)(?:\.(\d+))?(?:[- ]([A-Za-z][A-Za-z0-9._-]*))?)re";
struct VersionRun {
  std::size_t position = 0;  // of the whole run in the text
  std::size_t length = 0;
  std::wstring_view major;
  std::wstring_view minor;
  std::optional<std::wstring_view> patch;   // present when a third number follows a "."
  std::optional<std::wstring_view> status;  // present when "-" or " " and a letter follow
};
std::optional<VersionRun> find_version_run(std::wstring_view text);

// Finds the first version-shaped run anywhere in text. A number beyond the
// range of a signed 32-bit value makes the whole text not parsed.
EngineVersion parse_engine_version(std::wstring_view text);

// The version's text, or "unknown" when not parsed.
std::wstring engine_version_display_text(const EngineVersion& version);

// Same major and same minor number, both versions parsed.
bool engine_versions_compatible(const EngineVersion& a, const EngineVersion& b);

}  // namespace kst
