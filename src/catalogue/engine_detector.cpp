/*
 * Decides whether a path is an editor and which engine version it is, trying its sources in a
 * fixed order. The order is the version marker beside the executable, then version.py one folder
 * above it, then the names of the enclosing folders, and last the executable's own name. The two
 * public parsers take bytes already read, so they work without the file system. Their regular
 * expressions are built once, on first use, and shared. Each candidate's message says whether a
 * version was found.
 */
#include "catalogue/engine_detector.h"

#include "catalogue/decimal_number.h"
#include "catalogue/engine_editor_interface.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/regex.h"
#include "platform/text.h"

namespace kst {

namespace {

// The executable's folder and four ancestors (passes 0 to 4), or fewer once the folder path runs
// out.
constexpr int kFolderNamesExamined = 5;

// Trailing CR, LF, space and tab go; then leading spaces and tabs.
std::string trim_marker_line(std::string line) {
  // Trailing characters go first, including any CR or LF left after line splitting; for example "
  // 4.3-beta \r" becomes "4.3-beta".
  while (!line.empty() &&
         (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' || line.back() == '\t')) {
    line.pop_back();
  }
  std::size_t first = 0;
  while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) {
    ++first;
  }
  return line.substr(first);
}

EngineVersion version_from_marker(const std::wstring& folder) {
  std::string bytes;
  // A missing or unreadable marker yields the unparsed default, so detection moves on to the next
  // source.
  if (!platform::read_file_bytes(platform::join_path(folder, kVersionMarkerName), bytes)) {
    return {};
  }
  return parse_version_marker(bytes);
}

struct SourceVersionPatterns {
  // These are searched for anywhere in a line, not matched against the whole line, so "major = 4"
  // counts even after indentation or other text.
  Regex major{"major\\s*=\\s*(\\d+)"};
  Regex minor{"minor\\s*=\\s*(\\d+)"};
  Regex patch{"patch\\s*=\\s*(\\d+)"};
  Regex status{"status\\s*=\\s*\"([^\"]+)\""};
};

const SourceVersionPatterns& source_version_patterns() {
  // A function-local static, so the patterns are compiled once, and C++ makes that first
  // initialisation safe across threads.
  static const SourceVersionPatterns patterns;
  return patterns;
}

EngineVersion version_from_source_file(const std::wstring& folder) {
  std::string bytes;
  // For C:\k\bin\kestrune.editor.exe this reads C:\k\version.py.
  const std::wstring grandparent = platform::parent_path(folder);
  if (!platform::read_file_bytes(platform::join_path(grandparent, kEngineSourceVersionName), bytes)) {
    return {};
  }
  return parse_version_py(bytes);
}

EngineVersion version_from_names(const std::wstring& editor_exe_path) {
  std::wstring folder = platform::parent_path(editor_exe_path);
  // For C:\engines\Kestrune_4.3\bin\kestrune.editor.exe, pass 0 sees "bin", which has no version;
  // pass 1 sees "Kestrune_4.3" and returns 4.3.
  for (int pass = 0; pass < kFolderNamesExamined && !folder.empty(); ++pass) {
    EngineVersion version = parse_engine_version(platform::file_name(folder));
    if (version.valid) {
      return version;
    }
    folder = platform::parent_path(folder);
  }
  // The last source tried: the executable's own file name.
  return parse_engine_version(platform::file_name(editor_exe_path));
}

EngineCandidate candidate_for(const EngineDetector& detector, const std::wstring& exe_path,
                              const wchar_t* known_message, const wchar_t* unknown_message) {
  EngineCandidate candidate;
  candidate.found = true;
  candidate.editor_exe_path = exe_path;
  candidate.version = detector.detect_engine_version(exe_path);
  // found is true whenever the file exists; only the message depends on whether a version was
  // parsed.
  candidate.message = candidate.version.valid ? known_message : unknown_message;
  return candidate;
}

}  // namespace

EngineVersion parse_version_marker(std::string_view bytes) {
  const std::vector<std::string_view> lines = platform::split_text_lines(bytes);
  // Empty bytes give an empty line, which parses as not parsed.
  const std::string first_line(lines.empty() ? std::string_view() : lines.front());
  // UTF-8 since the Hub writes it so; a marker that is not valid UTF-8 is
  // one written earlier, one byte per character.
  const std::string line = trim_marker_line(first_line);
  return parse_engine_version(platform::is_valid_utf8(line) ? platform::utf8_to_wide(line)
                                                            : platform::bytes_to_wide(line));
}

EngineVersion parse_version_py(std::string_view bytes) {
  const SourceVersionPatterns& patterns = source_version_patterns();
  // -1 marks major and minor as not yet seen. patch starts at 0, so a missing patch is left out of
  // the text just like a patch of 0.
  int major = -1;
  int minor = -1;
  int patch = 0;
  std::string status;
  bool unreadable = false;
  // The first search that finds its assignment consumes the line.
  const auto found = [&unreadable](const RegexMatch<char>& match) {
    unreadable = unreadable || match.error;
    return match.found;
  };
  for (const std::string_view line : platform::split_text_lines(bytes)) {
    RegexMatch<char> match;
    // major, minor and status each keep the first value found. A later patch assignment overwrites
    // an earlier one, because patch has no "not yet seen" guard.
    if (major == -1 && found(match = patterns.major.search(line))) {
      unreadable = !read_decimal<char>(match.text(1), major) || unreadable;
    } else if (minor == -1 && found(match = patterns.minor.search(line))) {
      unreadable = !read_decimal<char>(match.text(1), minor) || unreadable;
    } else if (found(match = patterns.patch.search(line))) {
      unreadable = !read_decimal<char>(match.text(1), patch) || unreadable;
    } else if (status.empty() && found(match = patterns.status.search(line))) {
      status = match.text(1);
    }
    if (unreadable) {
      // A number too large to hold, or a line the engine cannot judge: the
      // file is no source of a version.
      return {};
    }
  }
  if (major == -1 || minor == -1) {
    return {};
  }
  // For major 4, minor 3, patch 0 and status "stable", the text is "4.3". For patch 1 and status
  // "beta2", it is "4.3.1-beta2". The text is then parsed, so the result is in the usual form.
  std::wstring text = std::to_wstring(major) + L"." + std::to_wstring(minor);
  if (patch > 0) {
    text += L"." + std::to_wstring(patch);
  }
  if (!status.empty() && status != "stable") {
    text += L"-" + platform::bytes_to_wide(status);
  }
  return parse_engine_version(text);
}

EngineCandidate EngineDetector::validate_engine_executable(const std::wstring& picked_path) const {
  std::wstring path = picked_path;
  // A folder gets the editor's file name appended; a file path is kept as given, whatever its
  // name.
  if (platform::is_directory(path)) {
    path = platform::join_path(path, kEditorExecutableName);
  }
  if (!platform::path_exists(path)) {
    EngineCandidate candidate;
    candidate.message = L"kestrune.editor.exe was not found at the selected path";
    return candidate;
  }
  return candidate_for(*this, path, L"Validated engine executable",
                       L"Validated engine executable, version unknown");
}

EngineCandidate EngineDetector::find_staged_editor() const {
  const std::wstring hub_folder = platform::executable_folder();
  // Without the Hub's folder, only the bare file name is used, which is a relative path.
  const std::wstring path = hub_folder.empty() ? std::wstring(kEditorExecutableName)
                                               : platform::join_path(hub_folder, kEditorExecutableName);
  if (!platform::path_exists(path)) {
    EngineCandidate candidate;
    candidate.message = L"kestrune.editor.exe was not found next to the Hub";
    return candidate;
  }
  return candidate_for(*this, path, L"Using staged editor binary",
                       L"Using staged editor binary, version unknown");
}

EngineVersion EngineDetector::detect_engine_version(const std::wstring& editor_exe_path) const {
  const std::wstring folder = platform::parent_path(editor_exe_path);
  // Each later source is tried only when the one before it gave no parsed version, so a marker
  // wins over version.py.
  EngineVersion version = version_from_marker(folder);
  if (version.valid) {
    return version;
  }
  version = version_from_source_file(folder);
  if (version.valid) {
    return version;
  }
  return version_from_names(editor_exe_path);
}

}  // namespace kst
