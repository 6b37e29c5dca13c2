#pragma once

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

// Finds the first version-shaped run anywhere in text. A number beyond the
// range of a signed 32-bit value makes the whole text not parsed.
EngineVersion parse_engine_version(std::wstring_view text);

// The version's text, or "unknown" when not parsed.
std::wstring engine_version_display_text(const EngineVersion& version);

// Same major and same minor number, both versions parsed.
bool engine_versions_compatible(const EngineVersion& a, const EngineVersion& b);

}  // namespace kst
