#include "catalogue/project_file_reader.h"

#include <string>

#include "catalogue/engine_editor_interface.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/regex.h"
#include "platform/text.h"

namespace kst {

namespace {

struct ProjectFilePatterns {
  Regex name{"config/name=(.+)"};
  Regex features{"config/features=PackedStringArray\\((.+)\\)"};
  Regex tag{"\"([^\"]+)\""};
};

const ProjectFilePatterns& project_file_patterns() {
  static const ProjectFilePatterns patterns;
  return patterns;
}

// The value of a name line, without one pair of surrounding double quotes.
std::string name_value(std::string value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The version of the first tag that reads as one; not parsed when none does.
EngineVersion version_from_tags(const std::string& tags) {
  for (const RegexMatch<char>& tag : project_file_patterns().tag.search_all(tags)) {
    EngineVersion version = parse_engine_version(platform::decode_external_text(tag.text(1)));
    if (version.valid) {
      return version;
    }
  }
  return {};
}

}  // namespace

ProjectFileInfo ProjectFileReader::read_project_file(const std::wstring& folder) const {
  ProjectFileInfo info;
  const std::wstring file = platform::join_path(folder, kProjectFileName);
  if (!platform::path_exists(file)) {
    info.message = L"project.godot not found";
    return info;
  }
  std::string bytes;
  // A folder named project.godot opens on some systems and reads as empty;
  // it is looked for only then, which spares the usual case a query.
  if (!platform::read_file_bytes(file, bytes) || (bytes.empty() && platform::is_directory(file))) {
    info.message = L"Failed to open project.godot";
    return info;
  }

  const ProjectFilePatterns& patterns = project_file_patterns();
  std::string name;
  for (const std::string& line : platform::split_text_lines(bytes)) {
    if (const RegexMatch<char> match = patterns.name.full_match(line); match.found) {
      name = name_value(match.text(1));
      continue;
    }
    if (const RegexMatch<char> match = patterns.features.full_match(line); match.found) {
      EngineVersion version = version_from_tags(match.text(1));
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

}  // namespace kst
