/*
 * Finds, in a single hand-written pass, the same first match that kVersionPattern would find, then
 * turns it into numbers and a rebuilt text. parse_engine_version is the common end point of the
 * other version parsers. Compatibility compares only the major and minor numbers.
 */
#include "catalogue/engine_version.h"

#include "catalogue/decimal_number.h"

namespace kst {

namespace {

// These tests are ASCII-only, matching \d and [A-Za-z] in the pattern, so no other script's digits
// or letters count.
bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool is_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
bool is_status_character(wchar_t c) {
  return is_letter(c) || is_digit(c) || c == L'.' || c == L'_' || c == L'-';
}

// The end of the run of characters from start that keep(c) accepts.
template <typename Keep>
std::size_t run_end(std::wstring_view text, std::size_t start, Keep keep) {
  while (start < text.size() && keep(text[start])) {
    ++start;
  }
  return start;
}

bool digit_at(std::wstring_view text, std::size_t index) {
  return index < text.size() && is_digit(text[index]);
}

}  // namespace

std::optional<VersionRun> find_version_run(std::wstring_view text) {
  // Every start inside a run of digits reaches the same end of it, so only
  // the first digit of each run can start the leftmost match.
  std::size_t start = 0;
  while (start < text.size()) {
    if (!is_digit(text[start])) {
      ++start;
      continue;
    }
    const std::size_t major_end = run_end(text, start, is_digit);
    // A run counts only when a "." and a digit follow its first number. In "v10.x 4.3", the run at
    // "10" fails, the scan resumes after it, and it finds "4.3".
    if (major_end < text.size() && text[major_end] == L'.' && digit_at(text, major_end + 1)) {
      VersionRun run;
      run.major = text.substr(start, major_end - start);
      const std::size_t minor_end = run_end(text, major_end + 1, is_digit);
      run.minor = text.substr(major_end + 1, minor_end - major_end - 1);
      std::size_t end = minor_end;
      // The third number is optional. In "4.3.", patch stays absent and the dot is left outside
      // the run.
      if (end < text.size() && text[end] == L'.' && digit_at(text, end + 1)) {
        const std::size_t patch_end = run_end(text, end + 1, is_digit);
        run.patch = text.substr(end + 1, patch_end - end - 1);
        end = patch_end;
      }
      // A status needs a letter directly after the "-" or space. "4.3-rc.1" gives the status
      // "rc.1", while "4.3 2" gives none.
      if (end + 1 < text.size() && (text[end] == L'-' || text[end] == L' ') && is_letter(text[end + 1])) {
        const std::size_t status_end = run_end(text, end + 1, is_status_character);
        run.status = text.substr(end + 1, status_end - end - 1);
        end = status_end;
      }
      run.position = start;
      run.length = end - start;
      return run;
    }
    start = major_end;
  }
  return std::nullopt;
}

EngineVersion parse_engine_version(std::wstring_view text) {
  const std::optional<VersionRun> run = find_version_run(text);
  if (!run) {
    return {};
  }
  EngineVersion version;
  int patch = 0;
  // Any number too large to fit makes the whole result the unparsed default. The patch is read
  // into a local so that it ends up 0 when absent.
  if (!read_decimal<wchar_t>(run->major, version.major) ||
      !read_decimal<wchar_t>(run->minor, version.minor) ||
      (run->patch && !read_decimal<wchar_t>(*run->patch, patch))) {
    return {};
  }
  version.patch = patch;
  // The text is rebuilt from the numbers, so "04.03" becomes "4.3". A patch appears only if one
  // was written, so "4.3.0" keeps its ".0".
  version.text = std::to_wstring(version.major) + L"." + std::to_wstring(version.minor);
  if (run->patch) {
    version.text += L"." + std::to_wstring(version.patch);
  }
  if (run->status) {
    version.text += L"-";
    version.text += *run->status;
  }
  version.valid = true;
  return version;
}

std::wstring engine_version_display_text(const EngineVersion& version) {
  return version.valid ? version.text : std::wstring(L"unknown");
}

bool engine_versions_compatible(const EngineVersion& a, const EngineVersion& b) {
  // Patch and status are ignored, so 4.3.1-beta and 4.3 are compatible; a version that was not
  // parsed is compatible with nothing.
  return a.valid && b.valid && a.major == b.major && a.minor == b.minor;
}

}  // namespace kst
