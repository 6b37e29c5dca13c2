#include "catalogue/engine_version.h"

#include "catalogue/decimal_number.h"
#include "platform/regex.h"

namespace kst {

namespace {

const WRegex& version_pattern() {
  static const WRegex pattern(L"(\\d+)\\.(\\d+)(?:\\.(\\d+))?(?:[- ]([A-Za-z][A-Za-z0-9._-]*))?");
  return pattern;
}

}  // namespace

EngineVersion parse_engine_version(std::wstring_view text) {
  const RegexMatch<wchar_t> match = version_pattern().search(text);
  if (!match.found) {
    return {};
  }
  EngineVersion version;
  int patch = 0;
  if (!read_decimal<wchar_t>(match.text(1), version.major) ||
      !read_decimal<wchar_t>(match.text(2), version.minor) ||
      (match.matched(3) && !read_decimal<wchar_t>(match.text(3), patch))) {
    return {};
  }
  version.patch = patch;
  version.text = std::to_wstring(version.major) + L"." + std::to_wstring(version.minor);
  if (match.matched(3)) {
    version.text += L"." + std::to_wstring(version.patch);
  }
  if (match.matched(4)) {
    version.text += L"-" + match.text(4);
  }
  version.valid = true;
  return version;
}

std::wstring engine_version_display_text(const EngineVersion& version) {
  return version.valid ? version.text : std::wstring(L"unknown");
}

bool engine_versions_compatible(const EngineVersion& a, const EngineVersion& b) {
  return a.valid && b.valid && a.major == b.major && a.minor == b.minor;
}

}  // namespace kst
