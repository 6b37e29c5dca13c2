/*
 * Decides by file identity, not by spelling, what an uninstall may delete and where an install may
 * go. The helpers walk up from a path through every folder that holds it, both as written and with
 * its links resolved, and compare each folder's identity with a record's or a registered entry's.
 * That way a folder counts as inside another however either is spelled. plan_uninstall and
 * install_target_problem are built on that walk. The text functions only turn an UninstallPlan
 * into the words both front ends show.
 */
#include "hub/install_folder_rules.h"

#include <optional>
#include <unordered_map>
#include <utility>

#include "catalogue/engine_detector.h"
#include "catalogue/path_equality.h"
#include "install/editor_uninstall.h"
#include "install/install_finishing.h"
#include "platform/file_identity.h"
#include "platform/file_tree.h"
#include "platform/paths.h"

namespace kst {

namespace {

// Caps how many folders any_folder_around climbs for each spelling, so a parent chain that never
// settles still ends.
constexpr int kMaxDepth = 256;

// An empty path, or one whose identity cannot be read (a missing file, for instance), has no
// identity, so it matches nothing.
std::optional<platform::FileIdentity> identity_of(const std::wstring& path) {
  platform::FileIdentity identity;
  if (path.empty() || !platform::read_file_identity(path, identity)) {
    return std::nullopt;
  }
  return identity;
}

// Calls visit with the identity of every existing folder that holds path
// (path itself first when from_itself), both as written and with its links
// resolved: a folder is inside another however either is spelled. Stops
// when visit returns true; true then.
template <typename Visit>
bool any_folder_around(const std::wstring& path, bool from_itself, Visit visit) {
  // The resolved spelling starts from the nearest existing part of path, so a target that does not
  // exist yet is still placed under the folders above it. visit may see the same folder once for
  // each spelling.
  const std::wstring resolved = platform::real_path(platform::nearest_existing_path(path));
  for (const std::wstring& spelling : {path, resolved}) {
    if (spelling.empty()) {
      continue;
    }
    // Without from_itself the walk starts at the parent, so a path that is the folder itself does
    // not count as lying in it.
    std::wstring current = from_itself ? spelling : platform::parent_path(spelling);
    for (int up = 0; up < kMaxDepth && !current.empty(); ++up) {
      if (const std::optional<platform::FileIdentity> identity = identity_of(current);
          identity && visit(*identity)) {
        return true;
      }
      const std::wstring above = platform::parent_path(current);
      // parent_path of a root gives the root back; that ends the climb.
      if (above == current) {
        break;
      }
      current = above;
    }
  }
  return false;
}

bool lies_in(const std::wstring& path, const platform::FileIdentity& folder, bool from_itself) {
  return any_folder_around(path, from_itself,
                           [&folder](const platform::FileIdentity& identity) { return identity == folder; });
}

// Equal spellings count as the same without touching the disk. Otherwise both must exist and share
// an identity, so two missing files never count as the same.
bool same_file(const std::wstring& a, const std::wstring& b) {
  if (paths_lexically_equal(a, b)) {
    return true;
  }
  const std::optional<platform::FileIdentity> first = identity_of(a);
  return first && first == identity_of(b);
}

std::wstring editor_label(const EngineEntry& engine) {
  // An editor is named by its detected version text, or by its display name when none was
  // detected, followed by its executable's path.
  const std::wstring name =
      engine.engine_version.text.empty() ? engine.display_name : engine.engine_version.text;
  return L"the editor " + name + L" (" + engine.editor_exe_path + L")";
}

std::wstring project_label(const ProjectEntry& project) {
  return L"the project " + project.name + L" (" + project.project_root_path + L")";
}

std::wstring joined(const std::vector<std::wstring>& items) {
  std::wstring text;
  // Builds an English list: one item stands alone, two read "a and b", three read "a, b and c".
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += (i == 0 ? L"" : (i + 1 == items.size() ? L" and " : L", ")) + items[i];
  }
  return text;
}

// Whether target is an install of version: the folder of the Hub's record
// of that version, or a folder whose editor is detected as that version (an
// install the Hub no longer lists, or another Hub's).
bool holds_version(const std::vector<InstallRecord>& records, const std::wstring& target,
                   std::wstring_view version) {
  const std::optional<platform::FileIdentity> folder = identity_of(target);
  // A target that does not exist, or an empty version, holds nothing.
  if (!folder || version.empty()) {
    return false;
  }
  for (const InstallRecord& record : records) {
    // A record counts only while install_record_holds accepts it, its version is the one asked
    // about, and its identity is the target's.
    if (record.identity == *folder && record.version == version && install_record_holds(record)) {
      return true;
    }
  }
  std::wstring walk_error;
  // Otherwise the editor found in the target is asked for its version. walk_error is not looked
  // at, and when no editor is found the target does not hold the version.
  const std::wstring editor = find_editor_executable(target, walk_error);
  return !editor.empty() && EngineDetector().detect_engine_version(editor).text == version;
}

}  // namespace

std::optional<InstalledVersion> find_installed_version(const std::vector<EngineEntry>& engines,
                                                       const std::vector<InstallRecord>& records,
                                                       std::wstring_view version) {
  if (version.empty()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < engines.size(); ++i) {
    const EngineEntry& engine = engines[i];
    // An editor whose executable is gone is passed over, so its version can be installed again.
    if (!engine.available) {
      continue;
    }
    const InstallRecord* record = find_install_record(records, engine.editor_exe_path);
    // The detected version or the recorded one may match, so an editor whose detection failed
    // still counts when the Hub's record names the version. The folder comes from the record when
    // there is one, else from the executable's folder.
    if (engine.engine_version.text == version || (record != nullptr && record->version == version)) {
      return InstalledVersion{
          i, record != nullptr ? record->install_folder : platform::parent_path(engine.editor_exe_path)};
    }
  }
  return std::nullopt;
}

std::wstring already_installed_text(std::wstring_view version, const InstalledVersion& installed) {
  return std::wstring(version) + L" is already installed at " + installed.folder + L".";
}

UninstallPlan plan_uninstall(const std::vector<ProjectEntry>& projects,
                             const std::vector<EngineEntry>& engines,
                             const std::vector<InstallRecord>& records, std::size_t engine_index,
                             bool measure_size) {
  UninstallPlan plan;
  if (engine_index >= engines.size()) {
    plan.problem = L"Select an engine to uninstall.";
    return plan;
  }
  const EngineEntry& chosen = engines[engine_index];
  const InstallRecord* record = find_install_record(records, chosen.editor_exe_path);
  // Without a record of the Hub's for this executable nothing would be deleted, and
  // installed_by_hub stays false.
  if (record == nullptr) {
    plan.problem =
        L"This editor was not installed by the Hub. Remove unregisters it without deleting anything.";
    return plan;
  }
  plan.installed_by_hub = true;
  plan.folder = record->install_folder;
  plan.version = record->version;
  for (std::size_t i = 0; i < engines.size(); ++i) {
    // The chosen entry and any other entry naming the same file go with it. Each other editor is
    // tested from its executable's parent folder, so one anywhere below the install folder blocks.
    if (i == engine_index || same_file(engines[i].editor_exe_path, chosen.editor_exe_path)) {
      plan.going.push_back(i);
    } else if (lies_in(engines[i].editor_exe_path, record->identity, false)) {
      plan.blocking.push_back(editor_label(engines[i]));
    }
  }
  for (const ProjectEntry& project : projects) {
    // A project is tested from its own root, so a project rooted at the install folder itself
    // blocks too.
    if (lies_in(project.project_root_path, record->identity, true)) {
      plan.blocking.push_back(project_label(project));
    }
  }
  // With any blocker, problem is set and size is not measured; going is still filled.
  if (!plan.blocking.empty()) {
    plan.problem = plan.folder + L" is not deleted: it holds " + joined(plan.blocking) +
                   L". Move them out of it, or remove them from the Hub, first.";
    return plan;
  }
  if (measure_size) {
    // Measuring walks the whole folder, so it happens only when asked for and only when nothing
    // blocks.
    plan.size = folder_size(plan.folder);
  }
  return plan;
}

std::wstring uninstall_details(const UninstallPlan& plan, const std::vector<EngineEntry>& engines) {
  std::wstring text = L"Uninstalling deletes " + plan.folder + L" (" + size_text(plan.size) +
                      L") with everything in it, and removes from the Hub:";
  for (const std::size_t i : plan.going) {
    // Indices past the end of engines are skipped.
    if (i < engines.size()) {
      text += L"\n  " + editor_label(engines[i]);
    }
  }
  return text;
}

std::wstring uninstall_question(const UninstallPlan& plan, const std::vector<EngineEntry>& engines) {
  return uninstall_details(plan, engines) + L"\nDelete it?";
}

std::wstring uninstall_button_label(const UninstallPlan& plan) {
  return L"Uninstall " + plan.version + L" (" + size_text(plan.size) + L")";
}

std::wstring install_target_problem(const std::vector<ProjectEntry>& projects,
                                    const std::vector<EngineEntry>& engines,
                                    const std::vector<InstallRecord>& records, const std::wstring& target,
                                    std::wstring_view version) {
  // A target that already holds this very version is reported before any check of what holds it.
  if (holds_version(records, target, version)) {
    return target + L" already holds " + std::wstring(version) + L".";
  }
  // Every registered folder an install must stay out of, by identity; the
  // first description of a folder is kept (a record names it best).
  std::unordered_map<platform::FileIdentity, std::wstring, platform::FileIdentityHash> taken;
  for (const InstallRecord& record : records) {
    if (install_record_holds(record)) {
      // emplace keeps the first description of a folder. Records go in before editors and
      // projects, so a folder that is both a recorded install and an editor's folder is described
      // from its record.
      taken.emplace(record.identity, L"the install of " + record.version);
    }
  }
  for (const EngineEntry& engine : engines) {
    // The Hub knows no install folder of an editor it did not install: the
    // executable's own folder stands for it, unless that is a root folder.
    const std::wstring folder_path = platform::parent_path(engine.editor_exe_path);
    // Editors with no folder part, or whose folder is a root, are skipped; a root would make every
    // path on that drive taken.
    if (folder_path.empty() || platform::parent_path(folder_path) == folder_path) {
      continue;
    }
    if (const std::optional<platform::FileIdentity> folder = identity_of(folder_path)) {
      const std::wstring name =
          engine.engine_version.text.empty() ? engine.display_name : engine.engine_version.text;
      taken.emplace(*folder, L"the install of " + name);
    }
  }
  for (const ProjectEntry& project : projects) {
    if (const std::optional<platform::FileIdentity> folder = identity_of(project.project_root_path)) {
      taken.emplace(*folder, L"the project " + project.name);
    }
  }
  std::wstring problem;
  // The walk starts at target itself, so a target that is a registered folder is reported too. The
  // first folder met on the way up, the innermost one on the spelling as written, names the
  // problem.
  any_folder_around(target, true, [&](const platform::FileIdentity& identity) {
    const auto found = taken.find(identity);
    if (found == taken.end()) {
      return false;
    }
    problem = target + L" is inside " + found->second + L".";
    return true;
  });
  return problem;
}

}  // namespace kst
