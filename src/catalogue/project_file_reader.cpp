#include "catalogue/project_file_reader.h"

#include <string>

#include "catalogue/engine_editor_interface.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/regex.h"
#include "platform/text.h"

namespace kst {

namespace {

// What both the name and the feature line begin with.
constexpr std::string_view kLinePrefix = "config/";

struct ProjectFilePatterns {
  Regex name{"config/name=(.+)"};
  Regex features{"config/features=PackedStringArray\\((.+)\\)"};
  Regex tag{"\"([^\"]+)\""};
};

const ProjectFilePatterns& project_file_patterns() {
  static const ProjectFilePatterns patterns;
  return patterns;
}

// The value of a name line: a quoted string has its quotes taken off and
// its escapes (\" \\ \n \t) read; anything else stands as written.
std::string name_value(const std::string& value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
    return value;
  }
  std::string name;
  const std::string_view inner = std::string_view(value).substr(1, value.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\\' || i + 1 == inner.size()) {
      name += inner[i];
      continue;
    }
    const char escaped = inner[++i];
    name += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
  }
  return name;
}

// The version of the first tag that reads as one; not parsed when none does.
// False when the engine could not judge the tags.
bool version_from_tags(const std::string& tags, EngineVersion& version) {
  const Regex::Matches found = project_file_patterns().tag.search_all(tags);
  for (const RegexMatch<char>& tag : found.matches) {
    EngineVersion parsed = parse_engine_version(platform::decode_external_text(tag.text(1)));
    if (parsed.valid) {
      version = std::move(parsed);
      return true;
    }
  }
  return !found.error;
}

ProjectFileInfo unreadable_project_file() {
  ProjectFileInfo info;
  info.message = L"Failed to open project.godot";
  return info;
}

}  // namespace

ProjectFileInfo parse_project_file_text(std::string_view bytes) {
  const ProjectFilePatterns& patterns = project_file_patterns();
  ProjectFileInfo info;
  std::string name;
  for (const std::string_view line : platform::split_text_lines(bytes)) {
    // Only a line that begins as a name or feature line can be one; the
    // patterns judge the rest of it.
    if (line.substr(0, kLinePrefix.size()) != kLinePrefix) {
      continue;
    }
    // A line the engine cannot judge leaves the file unread, never half read.
    const RegexMatch<char> name_line = patterns.name.full_match(line);
    if (name_line.error) {
      return unreadable_project_file();
    }
    if (name_line.found) {
      name = name_value(name_line.text(1));
      continue;
    }
    const RegexMatch<char> features_line = patterns.features.full_match(line);
    if (features_line.error) {
      return unreadable_project_file();
    }
    if (features_line.found) {
      EngineVersion version;
      if (!version_from_tags(features_line.text(1), version)) {
        return unreadable_project_file();
      }
      if (version.valid) {
        info.engine_version = std::move(version);
      }
    }
  }

  // The editor writes UTF-8; bytes that are not fall back to the ANSI code page.
  info.name = platform::decode_external_text(name);
  info.loaded = !info.name.empty();
  if (!info.loaded) {
    info.message = L"Project name not found in project.godot";
  } else if (info.engine_version.valid) {
    info.message = L"Detected engine version from config/features";
  } else {
    info.message = L"Project loaded, engine version not declared";
  }
  return info;
}

ProjectFileInfo ProjectFileReader::read_project_file(const std::wstring& folder) const {
  const std::wstring file = platform::join_path(folder, kProjectFileName);
  std::string bytes;
  if (!platform::read_file_bytes(file, bytes)) {
    // Only a failed read asks what is there.
    if (!platform::path_exists(file)) {
      ProjectFileInfo info;
      info.message = L"project.godot not found";
      return info;
    }
    return unreadable_project_file();
  }
  // A folder named project.godot opens on some systems and reads as empty;
  // it is looked for only then, which spares the usual case a query.
  if (bytes.empty() && platform::is_directory(file)) {
    return unreadable_project_file();
  }
  return parse_project_file_text(bytes);
}

}  // namespace kst
