#include "hub/project_import.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "catalogue/path_equality.h"
#include "hub/parallel_work.h"
#include "platform/file_identity.h"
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
  // Everything here waits on the disk, so it happens in parallel: every
  // registered project is read again, and every listed folder that might be
  // new is looked at (its identity) and, when it is, read. The results are
  // then applied in catalogue order, exactly as one by one.
  const std::size_t registered_before_import = projects.size();

  // A listed folder written as a registered one is (separators aside) is
  // that folder: it needs neither an identity nor a read. Only the others
  // may be new, and only they make the registered folders' identities worth
  // taking, to catch a folder registered under another spelling.
  std::unordered_set<std::wstring> registered_keys;
  for (const ProjectEntry& project : projects) {
    registered_keys.insert(lexical_path_key(project.project_root_path));
  }
  std::vector<std::size_t> unknown;  // indexes into sections
  for (std::size_t section = 0; section < sections.size(); ++section) {
    if (registered_keys.count(lexical_path_key(sections[section])) == 0) {
      unknown.push_back(section);
    }
  }
  const bool compare_identities = !unknown.empty();

  std::vector<std::optional<platform::FileIdentity>> dismissed_identity;
  if (compare_identities) {
    dismissed_identity.reserve(dismissed.size());
    for (const std::wstring& folder : dismissed) {
      dismissed_identity.push_back(identity_of(folder));
    }
  }
  const KnownFolders dismissed_folders(dismissed_identity);
  const auto is_dismissed = [&](const std::wstring& folder,
                                const std::optional<platform::FileIdentity>& identity) {
    return dismissed_folders.contains(identity) ||
           std::any_of(dismissed.begin(), dismissed.end(),
                       [&](const std::wstring& gone) { return paths_lexically_equal(gone, folder); });
  };

  // First every registered project is read again, and the identities are
  // taken that tell whether a listed folder is registered under another
  // spelling; then only the listed folders that are neither registered nor
  // removed are read.
  std::vector<std::optional<platform::FileIdentity>> registered_identity(registered_before_import);
  std::vector<ProjectFileInfo> registered_info(registered_before_import);
  std::vector<std::optional<platform::FileIdentity>> unknown_identity(unknown.size());
  run_in_parallel(registered_before_import + unknown.size(), [&](std::size_t i) {
    if (i < registered_before_import) {
      registered_info[i] = reader.read_project_file(projects[i].project_root_path);
      if (compare_identities) {
        registered_identity[i] = identity_of(projects[i].project_root_path);
      }
    } else {
      unknown_identity[i - registered_before_import] =
          identity_of(sections[unknown[i - registered_before_import]]);
    }
  });
  KnownFolders known(registered_identity);
  std::vector<ProjectFileInfo> unknown_info(unknown.size());
  std::vector<char> unknown_passed_over(unknown.size(), 0);
  for (std::size_t u = 0; u < unknown.size(); ++u) {
    // A removed project stays removed: not even read.
    unknown_passed_over[u] =
        known.contains(unknown_identity[u]) || is_dismissed(sections[unknown[u]], unknown_identity[u]) ? 1
                                                                                                       : 0;
  }
  run_in_parallel(unknown.size(), [&](std::size_t u) {
    if (unknown_passed_over[u] == 0) {
      unknown_info[u] = reader.read_project_file(sections[unknown[u]]);
    }
  });

  // Import: a listed folder joins unless it is known by then, the folders
  // added before it in this import included.
  for (std::size_t u = 0; u < unknown.size(); ++u) {
    const std::wstring& folder = sections[unknown[u]];
    const std::wstring key = lexical_path_key(folder);
    if (unknown_passed_over[u] != 0 || !unknown_info[u].loaded || known.contains(unknown_identity[u]) ||
        registered_keys.count(key) != 0) {
      continue;
    }
    ProjectEntry project;
    project.name = std::move(unknown_info[u].name);
    // The editor's list writes "/": shown as every other folder is.
    project.project_root_path = platform::with_preferred_separators(folder);
    project.expected_engine_version = std::move(unknown_info[u].engine_version);
    project.available = true;
    projects.push_back(std::move(project));
    known.add(unknown_identity[u]);
    registered_keys.insert(key);
  }

  // Every project registered before is what its read found. A folder
  // imported just now holds what its read found a moment ago, which is what
  // a second read would find again.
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
