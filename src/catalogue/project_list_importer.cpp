/*
 * Locates and reads the editor's projects.cfg, whose section headers name project folders.
 * import_engine_project_list finds the file, reads it and keeps only the folders that still hold
 * the project file. engine_project_list_sections returns every folder unfiltered. Parsing works on
 * bytes alone, apart from the file system.
 */
#include "catalogue/project_list_importer.h"

#include <string>

#include "catalogue/engine_editor_interface.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/regex.h"
#include "platform/text.h"

namespace kst {

namespace {

const Regex& section_pattern() {
  // The greedy (.+) takes everything up to the last "]" that ends the line, so "[D:/games/x]"
  // yields "D:/games/x" and "[a]b]" yields "a]b".
  static const Regex pattern("^\\[(.+)\\]\\s*$");
  return pattern;
}

void trim_line_end(std::string_view& line) {
  // Strips trailing CR, LF and spaces, but not tabs, which the pattern's \s* then allows.
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
    line.remove_suffix(1);
  }
}

}  // namespace

std::wstring ProjectListImporter::engine_project_list_path() const {
  const std::optional<std::wstring> app_data = platform::roaming_data_folder();
  // Without a roaming data folder the path is empty, and both callers treat that as "no list".
  if (!app_data) {
    return {};
  }
  return platform::join_path(platform::join_path(*app_data, L"Kestrune"), L"projects.cfg");
}

std::vector<std::wstring> parse_project_list_sections(std::string_view bytes) {
  std::vector<std::wstring> folders;
  for (std::string_view line : platform::split_text_lines(bytes)) {
    // Only a line that begins with "[" can be a section header.
    if (line.empty() || line.front() != '[') {
      continue;
    }
    trim_line_end(line);
    const RegexMatch<char> match = section_pattern().full_match(line);
    if (match.error) {
      // A line the engine cannot judge: the list is unreadable as a whole.
      return {};
    }
    // A header the pattern rejects, such as "[]" (the pattern needs at least one character), is
    // skipped without ending the read.
    if (match.found) {
      // The editor writes UTF-8 paths; other bytes are read the way that
      // names the same folder (see decode_external_path).
      folders.push_back(platform::decode_external_path(match.text(1)));
    }
  }
  return folders;
}

std::vector<std::wstring> ProjectListImporter::read_engine_project_list(const std::wstring& list_path) const {
  std::string bytes;
  // A directory or a failed read gives an empty list, the same result as a list with no projects.
  if (platform::is_directory(list_path) || !platform::read_file_bytes(list_path, bytes)) {
    return {};
  }
  std::vector<std::wstring> folders;
  for (std::wstring& folder : parse_project_list_sections(bytes)) {
    // Each folder is checked one at a time; stale entries are dropped and the file order is kept.
    if (platform::path_exists(platform::join_path(folder, kProjectFileName))) {
      folders.push_back(std::move(folder));
    }
  }
  return folders;
}

std::vector<std::wstring> ProjectListImporter::import_engine_project_list() const {
  const std::wstring list_path = engine_project_list_path();
  if (list_path.empty() || !platform::path_exists(list_path)) {
    return {};
  }
  return read_engine_project_list(list_path);
}

std::vector<std::wstring> ProjectListImporter::engine_project_list_sections() const {
  const std::wstring list_path = engine_project_list_path();
  std::string bytes;
  // There is no separate existence check here; a missing file simply fails the read and gives an
  // empty list.
  if (list_path.empty() || platform::is_directory(list_path) ||
      !platform::read_file_bytes(list_path, bytes)) {
    return {};
  }
  return parse_project_list_sections(bytes);
}

}  // namespace kst
