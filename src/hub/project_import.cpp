#include "hub/project_import.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "catalogue/engine_editor_interface.h"
#include "catalogue/path_equality.h"
#include "hub/parallel_work.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kst {

namespace {

// The identity of the file-system object at path; nothing when it cannot be
// opened or queried.
std::optional<platform::FileIdentity> identity_of(const std::wstring& path) {
  platform::FileIdentity identity;
  if (!platform::read_file_identity(path, identity)) {
    return std::nullopt;
  }
  return identity;
}

// The identities of the catalogue's project folders, each taken once, so that
// the import compares n listed folders with m projects in linear time rather
// than opening both paths of every pair.
class KnownFolders {
 public:
  explicit KnownFolders(const std::vector<std::optional<platform::FileIdentity>>& identities) {
    for (const std::optional<platform::FileIdentity>& identity : identities) {
      add(identity);
    }
  }

  // A path whose identity cannot be read is the same as nothing: two paths
  // are the same object only when both can be opened and queried.
  bool contains(const std::optional<platform::FileIdentity>& identity) const {
    return identity && identities_.count(*identity) != 0;
  }

  void add(const std::optional<platform::FileIdentity>& identity) {
    if (identity) {
      identities_.insert(*identity);
    }
  }

 private:
  std::unordered_set<platform::FileIdentity, platform::FileIdentityHash> identities_;
};

}  // namespace

void refresh_projects(std::vector<ProjectEntry>& projects, const std::vector<std::wstring>& dismissed,
                      const std::vector<std::wstring>& sections, const ProjectFileReader& reader) {
  // Project files are read in parallel (each read waits on the disk); the
  // results are applied in catalogue order, exactly as one by one.
  const std::size_t registered_before_import = projects.size();

  // Which listed folders still hold a project (the import's filter), and the
  // identities of those and of the registered folders, so that the import
  // skips folders already in the catalogue under any spelling.
  std::vector<char> holds_project(sections.size(), 0);
  std::vector<std::optional<platform::FileIdentity>> registered_identity(registered_before_import);
  std::vector<std::optional<platform::FileIdentity>> section_identity(sections.size());
  run_in_parallel(registered_before_import + sections.size(), [&](std::size_t i) {
    if (i < registered_before_import) {
      registered_identity[i] = identity_of(projects[i].project_root_path);
      return;
    }
    const std::size_t section = i - registered_before_import;
    if (platform::path_exists(platform::join_path(sections[section], kProjectFileName))) {
      holds_project[section] = 1;
      section_identity[section] = identity_of(sections[section]);
    }
  });
  std::vector<std::wstring> listed;
  std::vector<std::optional<platform::FileIdentity>> listed_identity;
  for (std::size_t section = 0; section < sections.size(); ++section) {
    if (holds_project[section] != 0) {
      listed.push_back(sections[section]);
      listed_identity.push_back(section_identity[section]);
    }
  }
  KnownFolders known(registered_identity);
  std::vector<std::optional<platform::FileIdentity>> dismissed_identity;
  dismissed_identity.reserve(dismissed.size());
  for (const std::wstring& folder : dismissed) {
    dismissed_identity.push_back(identity_of(folder));
  }
  const KnownFolders dismissed_folders(dismissed_identity);
  const auto passed_over = [&](std::size_t i) {
    return dismissed_folders.contains(listed_identity[i]) ||
           std::any_of(dismissed.begin(), dismissed.end(),
                       [&](const std::wstring& folder) { return paths_lexically_equal(folder, listed[i]); });
  };

  // Read the listed folders that are not registered, and every registered
  // project again, at once.
  std::vector<ProjectFileInfo> listed_info(listed.size());
  std::vector<ProjectFileInfo> registered_info(registered_before_import);
  run_in_parallel(listed.size() + registered_before_import, [&](std::size_t i) {
    if (i < listed.size()) {
      if (!known.contains(listed_identity[i]) && !passed_over(i)) {
        listed_info[i] = reader.read_project_file(listed[i]);
      }
    } else {
      const std::size_t project = i - listed.size();
      registered_info[project] = reader.read_project_file(projects[project].project_root_path);
    }
  });

  // Import: a listed folder joins unless it is known by then, the folders
  // added before it in this import included.
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (known.contains(listed_identity[i]) || passed_over(i) || !listed_info[i].loaded) {
      continue;
    }
    ProjectEntry project;
    project.name = std::move(listed_info[i].name);
    // The editor's list writes "/": shown as every other folder is.
    project.project_root_path = platform::with_preferred_separators(listed[i]);
    project.expected_engine_version = std::move(listed_info[i].engine_version);
    project.available = true;
    projects.push_back(std::move(project));
    known.add(listed_identity[i]);
  }

  // Re-read every project. A folder imported just now holds what its read
  // found a moment ago, which is what a second read would find again.
  for (std::size_t i = 0; i < registered_before_import; ++i) {
    ProjectEntry& project = projects[i];
    ProjectFileInfo& info = registered_info[i];
    project.available = info.loaded;
    if (info.loaded) {
      project.name = std::move(info.name);
      project.expected_engine_version = std::move(info.engine_version);
    }
  }
}

}  // namespace kst
