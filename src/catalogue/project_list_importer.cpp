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
  static const Regex pattern("^\\[(.+)\\]\\s*$");
  return pattern;
}

void trim_line_end(std::string& line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
    line.pop_back();
  }
}

}  // namespace

std::wstring ProjectListImporter::engine_project_list_path() const {
  const std::optional<std::wstring> app_data = platform::read_environment_variable(L"APPDATA");
  if (!app_data) {
    return {};
  }
  return platform::join_path(platform::join_path(*app_data, L"Kestrune"), L"projects.cfg");
}

std::vector<std::wstring> ProjectListImporter::read_engine_project_list(const std::wstring& list_path) const {
  std::vector<std::wstring> folders;
  std::string bytes;
  if (platform::is_directory(list_path) || !platform::read_file_bytes(list_path, bytes)) {
    return folders;
  }
  for (std::string line : platform::split_text_lines(bytes)) {
    trim_line_end(line);
    const RegexMatch<char> match = section_pattern().full_match(line);
    if (!match.found) {
      continue;
    }
    // The editor writes UTF-8 paths; bytes that are not fall back to the
    // ANSI code page, which is what an older editor would have written.
    std::wstring folder = platform::decode_external_text(match.text(1));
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

}  // namespace kst
