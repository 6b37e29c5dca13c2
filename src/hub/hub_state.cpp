#include "hub/hub_state.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "catalogue/engine_editor_interface.h"
#include "catalogue/path_equality.h"
#include "feed/releases_server_interface.h"
#include "hub/entry_lookup.h"
#include "hub/feed_origin.h"
#include "hub/open_plan.h"
#include "hub/parallel_work.h"
#include "hub/release_install_job.h"
#include "hub/taken_path.h"
#include "platform/activity_log.h"
#include "platform/environment.h"
#include "platform/file_identity.h"
#include "platform/file_lock.h"
#include "platform/file_replace.h"
#include "platform/file_tree.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/paths.h"

namespace kst {

namespace {

constexpr wchar_t kStagedEditorName[] = L"Bundled Kestrune Editor";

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

// n in at least width digits.
std::wstring padded(long n, std::size_t width) {
  std::wstring text = std::to_wstring(n);
  return text.size() < width ? std::wstring(width - text.size(), L'0') + text : text;
}

// settings.json.unreadable-20261213T074512Z (UTC), never a file already there.
std::wstring damaged_copy_path(const std::wstring& settings_path) {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  const std::wstring stamp =
      padded(static_cast<int>(date.year()), 4) + padded(static_cast<unsigned>(date.month()), 2) +
      padded(static_cast<unsigned>(date.day()), 2) + L"T" + padded(time.hours().count(), 2) +
      padded(time.minutes().count(), 2) + padded(time.seconds().count(), 2) + L"Z";
  const std::wstring base = settings_path + L".unreadable-" + stamp;
  std::wstring candidate = base;
  for (int n = 2; platform::path_exists(candidate); ++n) {
    candidate = base + L"-" + std::to_wstring(n);
  }
  return candidate;
}

}  // namespace

std::wstring engine_display_name(const std::wstring& editor_exe_path) {
  const std::wstring folder_name = platform::file_name(platform::parent_path(editor_exe_path));
  return folder_name.empty() ? std::wstring(L"Kestrune Editor") : folder_name;
}

HubState::HubState(CatalogueCheck check) {
  if (check == CatalogueCheck::at_construction) {
    check_catalogue();
    return;
  }
  // Only the file's own bytes: whatever it lists shows at once, and the
  // check that follows starts from the same bytes.
  take_file_if_changed(false);
  if (check == CatalogueCheck::read_only) {
    register_staged_editor_if_none();
    refresh_catalogue_unlocked();
    note_settings_problem();
    catalogue_checked = true;
  }
}

void HubState::check_catalogue() {
  std::wstring ignored;
  check_catalogue(ignored);
}

bool HubState::check_catalogue(std::wstring& error) {
  if (catalogue_checked) {
    return true;
  }
  const bool changed = change_catalogue(
      [this](std::wstring&) {
        register_staged_editor_if_none();
        refresh_catalogue_unlocked();
        return true;
      },
      error);
  if (!changed) {
    // Shown all the same, checked in memory; nothing is saved.
    register_staged_editor_if_none();
    refresh_catalogue_unlocked();
  }
  note_settings_problem();
  catalogue_checked = true;
  return changed;
}

std::wstring HubState::take_settings_notice() {
  std::wstring notice = std::move(settings_notice_);
  settings_notice_.clear();
  return notice;
}

void HubState::note_settings_problem() {
  if (!settings_notice_.empty()) {
    return;
  }
  const std::wstring path = settings_store.settings_file_path();
  if (settings_state_ == SettingsFileState::unreadable) {
    settings_notice_ = L"Cannot read " + path + L" (" + settings_problem_ +
                       L"). The Hub shows what it last knew and changes nothing in it until it can be read.";
  } else if (settings_state_ == SettingsFileState::damaged) {
    settings_notice_ =
        L"Part of " + path + L" could not be read (" + settings_problem_ +
        L"). What could be read is shown; a copy of the file is kept aside before it is saved again.";
  }
}

void HubState::register_staged_editor_if_none() {
  if (engines.empty()) {
    const EngineCandidate staged = engine_detector.find_staged_editor();
    if (staged.found) {
      EngineEntry engine;
      engine.display_name = kStagedEditorName;
      engine.editor_exe_path = staged.editor_exe_path;
      engine.engine_version = staged.version;
      engine.available = true;
      engines.push_back(std::move(engine));
    }
  }
}

bool HubState::reload_if_changed() { return take_file_if_changed(true); }

bool HubState::take_file_if_changed(bool look_at_paths) {
  const std::wstring path = settings_store.settings_file_path();
  if (path.empty()) {
    return false;
  }
  std::string bytes;
  // An unreadable file (a moment of sharing trouble, no permission) keeps
  // what is in memory: only bytes actually read replace the catalogue. It is
  // never saved over, since what it holds is not known.
  if (!platform::read_file_bytes(path, bytes)) {
    if (platform::path_exists(path)) {
      settings_state_ = SettingsFileState::unreadable;
      settings_problem_ = L"it could not be opened or read";
    } else {
      settings_state_ = SettingsFileState::absent;
    }
    return false;
  }
  if (seen_settings_ && bytes == *seen_settings_ && settings_state_ != SettingsFileState::unreadable) {
    return false;
  }
  LoadedSettings loaded = parse_settings_text(bytes);
  projects = std::move(loaded.projects);
  engines = std::move(loaded.engines);
  dismissed_projects = std::move(loaded.dismissed_projects);
  other_settings_ = std::move(loaded.other_members);
  settings_state_ = loaded.state;
  settings_problem_ = std::move(loaded.problem);
  if (look_at_paths) {
    for (ProjectEntry& project : projects) {
      project.available =
          platform::path_exists(platform::join_path(project.project_root_path, kProjectFileName));
    }
    for (EngineEntry& engine : engines) {
      engine.available = platform::path_exists(engine.editor_exe_path);
    }
  }
  seen_settings_ = std::move(bytes);
  return true;
}

LoadedSettings HubState::catalogue_settings() const {
  LoadedSettings settings;
  settings.projects = projects;
  settings.engines = engines;
  settings.dismissed_projects = dismissed_projects;
  settings.other_members = other_settings_;
  return settings;
}

bool HubState::keep_damaged_copy(std::wstring& error) {
  const std::wstring path = settings_store.settings_file_path();
  const std::wstring copy = damaged_copy_path(path);
  if (!seen_settings_ || !platform::replace_file_atomically(copy, *seen_settings_)) {
    error = L"Part of " + path + L" could not be read, and a copy of it could not be kept aside (" + copy +
            L"). Nothing was changed, so that what it holds is not lost.";
    return false;
  }
  write_log_line(L"Part of " + path + L" could not be read (" + settings_problem_ +
                 L"); a copy was kept as " + copy + L" before saving the catalogue.");
  settings_notice_ = L"Part of " + path + L" could not be read (" + settings_problem_ +
                     L"). A copy of it was kept as " + copy + L" before it was saved again.";
  return true;
}

bool HubState::change_catalogue(const std::function<bool(std::wstring& error)>& change, std::wstring& error) {
  // Every Hub program changes the file one at a time, each starting from
  // what the file holds: a change made by another program is never undone.
  const std::wstring path = settings_store.settings_file_path();
  platform::FileLock lock;
  if (!path.empty() && platform::create_directories(platform::parent_path(path))) {
    std::wstring problem;
    switch (lock.lock(path + L".lock", lock_wait, lock_wait_cancel, problem)) {
      case platform::LockResult::locked:
        break;
      case platform::LockResult::busy:
        error = L"The catalogue is being changed by another Kestrune Hub program. Try again.";
        return false;
      case platform::LockResult::cancelled:
        error = L"Canceled.";
        return false;
      case platform::LockResult::unusable:
        error = L"Cannot use the lock file " + path + L".lock (" + problem + L").";
        return false;
    }
  }
  reload_if_changed();
  if (settings_state_ == SettingsFileState::unreadable) {
    error = L"Cannot read " + path + L" (" + settings_problem_ +
            L"). Nothing was changed, so that the catalogue it holds is not lost.";
    return false;
  }
  const std::string before = format_settings_text(catalogue_settings());
  if (!change(error)) {
    return false;
  }
  const LoadedSettings after = catalogue_settings();
  const std::string content = format_settings_text(after);
  // A file that says the same already is left as it is, in whatever form
  // the user or another tool gave it.
  if (content == before && settings_state_ != SettingsFileState::absent) {
    return true;
  }
  if (settings_state_ == SettingsFileState::damaged && !keep_damaged_copy(error)) {
    return false;
  }
  if (!settings_store.save_settings(after, error)) {
    return false;
  }
  seen_settings_ = content;
  settings_state_ = SettingsFileState::read;
  settings_problem_.clear();
  return true;
}

void HubState::refresh_catalogue() {
  std::wstring ignored;
  change_catalogue(
      [this](std::wstring&) {
        refresh_catalogue_unlocked();
        return true;
      },
      ignored);
}

void HubState::refresh_catalogue_unlocked() {
  // Project files are read in parallel (each read waits on the disk); the
  // results are applied in catalogue order, exactly as one by one.
  const std::vector<std::wstring> sections = project_list_importer.engine_project_list_sections();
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
  for (const std::wstring& folder : dismissed_projects) {
    dismissed_identity.push_back(identity_of(folder));
  }
  const KnownFolders dismissed(dismissed_identity);
  const auto passed_over = [&](std::size_t i) {
    return dismissed.contains(listed_identity[i]) ||
           std::any_of(dismissed_projects.begin(), dismissed_projects.end(),
                       [&](const std::wstring& folder) { return paths_lexically_equal(folder, listed[i]); });
  };

  // Read the listed folders that are not registered, and every registered
  // project again, at once.
  std::vector<ProjectFileInfo> listed_info(listed.size());
  std::vector<ProjectFileInfo> registered_info(registered_before_import);
  run_in_parallel(listed.size() + registered_before_import, [&](std::size_t i) {
    if (i < listed.size()) {
      if (!known.contains(listed_identity[i]) && !passed_over(i)) {
        listed_info[i] = project_file_reader.read_project_file(listed[i]);
      }
    } else {
      const std::size_t project = i - listed.size();
      registered_info[project] = project_file_reader.read_project_file(projects[project].project_root_path);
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
    project.project_root_path = listed[i];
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

  for (EngineEntry& engine : engines) {
    const EngineCandidate candidate = engine_detector.validate_engine_executable(engine.editor_exe_path);
    engine.available = candidate.found;
    engine.engine_version = candidate.version;
  }
}

bool HubState::register_engine(const std::wstring& picked_path, std::wstring& error) {
  const EngineCandidate candidate = engine_detector.validate_engine_executable(picked_path);
  if (!candidate.found) {
    error = candidate.message;
    return false;
  }
  return change_catalogue([&](std::wstring& failure) { return add_engine(candidate, failure); }, error);
}

bool HubState::add_engine(const EngineCandidate& candidate, std::wstring& error) {
  if (find_registered_editor(engines, candidate.editor_exe_path)) {
    error = L"Engine is already registered.";
    return false;
  }
  EngineEntry engine;
  engine.display_name = engine_display_name(candidate.editor_exe_path);
  engine.editor_exe_path = candidate.editor_exe_path;
  engine.engine_version = candidate.version;
  engine.available = true;
  engines.push_back(std::move(engine));
  return true;
}

bool HubState::register_project(const std::wstring& given, std::wstring& error) {
  const std::wstring folder = project_folder_of(given);
  ProjectFileInfo info = project_file_reader.read_project_file(folder);
  if (!info.loaded) {
    error = info.message;
    return false;
  }
  return change_catalogue(
      [&](std::wstring& failure) {
        if (!add_project(folder, info, failure)) {
          return false;
        }
        // Added back by hand: the editor's list may bring it again.
        forget_dismissed(folder);
        return true;
      },
      error);
}

bool HubState::add_project(const std::wstring& folder, ProjectFileInfo& info, std::wstring& error) {
  // Any written form of a registered folder (another case on Windows, a
  // link to it) is that folder.
  if (find_registered_project(projects, folder)) {
    error = L"Project is already registered.";
    return false;
  }
  ProjectEntry project;
  project.name = std::move(info.name);
  project.project_root_path = folder;
  project.expected_engine_version = std::move(info.engine_version);
  project.available = true;
  projects.push_back(std::move(project));
  return true;
}

bool HubState::remove_project(std::size_t index, std::wstring& error) {
  if (index >= projects.size()) {
    error = L"Select a project to remove.";
    return false;
  }
  // Found again by its folder: the file may list the projects differently
  // by now (another program added or removed some).
  const std::wstring folder = projects[index].project_root_path;
  return change_catalogue(
      [&](std::wstring&) {
        std::erase_if(projects,
                      [&](const ProjectEntry& project) { return project.project_root_path == folder; });
        // A folder the editor's own list names would come back at the next
        // refresh: it is remembered as removed.
        const std::optional<platform::FileIdentity> identity = identity_of(folder);
        for (const std::wstring& listed : project_list_importer.engine_project_list_sections()) {
          if (paths_lexically_equal(listed, folder) || (identity && identity_of(listed) == identity)) {
            if (!is_dismissed(folder, identity)) {
              dismissed_projects.push_back(folder);
            }
            break;
          }
        }
        return true;
      },
      error);
}

bool HubState::is_dismissed(const std::wstring& folder,
                            const std::optional<platform::FileIdentity>& identity) const {
  return std::any_of(
      dismissed_projects.begin(), dismissed_projects.end(), [&](const std::wstring& dismissed) {
        return paths_lexically_equal(dismissed, folder) || (identity && identity_of(dismissed) == identity);
      });
}

void HubState::forget_dismissed(const std::wstring& folder) {
  const std::optional<platform::FileIdentity> identity = identity_of(folder);
  std::erase_if(dismissed_projects, [&](const std::wstring& dismissed) {
    return paths_lexically_equal(dismissed, folder) || (identity && identity_of(dismissed) == identity);
  });
}

bool HubState::remove_engine(std::size_t index, std::wstring& error) {
  if (index >= engines.size()) {
    error = L"Select an engine to remove.";
    return false;
  }
  const std::wstring editor = engines[index].editor_exe_path;
  return change_catalogue(
      [&](std::wstring&) {
        std::erase_if(engines, [&](const EngineEntry& engine) { return engine.editor_exe_path == editor; });
        return true;
      },
      error);
}

std::wstring HubState::install_records_file() const {
  const std::wstring settings = settings_store.settings_file_path();
  return settings.empty() ? std::wstring() : install_records_path(settings);
}

std::vector<InstallRecord> HubState::install_records() const {
  return read_install_records(install_records_file());
}

bool HubState::engine_is_uninstallable(std::size_t index, InstalledEditorFolder& folder) const {
  if (index >= engines.size()) {
    return false;
  }
  const std::vector<InstallRecord> records = install_records();
  const InstallRecord* record = find_install_record(records, engines[index].editor_exe_path);
  if (record == nullptr) {
    return false;
  }
  folder.folder = record->install_folder;
  folder.version = record->version;
  return true;
}

UninstallPlan HubState::plan_uninstall(std::size_t index, bool measure_size) const {
  return kst::plan_uninstall(projects, engines, install_records(), index, measure_size);
}

std::wstring HubState::install_target_problem(const std::wstring& install_dir) const {
  return kst::install_target_problem(projects, engines, install_records(), install_dir);
}

bool HubState::has_compatible_engine(const EngineVersion& version) const {
  for (const EngineEntry& engine : engines) {
    if (engine.available && engine_versions_compatible(engine.engine_version, version)) {
      return true;
    }
  }
  return false;
}

std::wstring HubState::last_install_parent() const {
  const std::vector<InstallRecord> records = install_records();
  for (std::size_t index = engines.size(); index-- > 0;) {
    if (const InstallRecord* record = find_install_record(records, engines[index].editor_exe_path)) {
      return platform::parent_path(record->install_folder);
    }
  }
  return {};
}

bool HubState::uninstall_engine(std::size_t index, std::wstring& error) {
  if (index >= engines.size()) {
    error = L"Select an engine to uninstall.";
    return false;
  }
  const std::wstring editor = engines[index].editor_exe_path;
  bool deletion_failed = false;
  const bool uninstalled = change_catalogue(
      [&](std::wstring& failure) {
        // Planned again on the catalogue as the file has it now, under the
        // lock: nobody registers anything inside the folder meanwhile.
        const auto chosen = std::find_if(engines.begin(), engines.end(), [&](const EngineEntry& engine) {
          return engine.editor_exe_path == editor;
        });
        if (chosen == engines.end()) {
          failure = L"The editor is no longer registered.";
          return false;
        }
        std::vector<InstallRecord> records = install_records();
        const UninstallPlan plan = kst::plan_uninstall(
            projects, engines, records, static_cast<std::size_t>(chosen - engines.begin()), false);
        if (!plan.problem.empty()) {
          failure = plan.problem;
          return false;
        }
        if (!delete_installed_editor({plan.folder, plan.version}, failure)) {
          deletion_failed = true;
          return false;
        }
        // A record left behind names a folder that is gone, which no
        // identity matches again; failing to forget it is no failure.
        std::erase_if(records, [&](const InstallRecord& record) {
          return paths_lexically_equal(record.install_folder, plan.folder);
        });
        if (!write_install_records(install_records_file(), records)) {
          write_log_line(L"Failed to update the install records: " + install_records_file());
        }
        std::vector<std::wstring> going;
        for (const std::size_t i : plan.going) {
          going.push_back(engines[i].editor_exe_path);
        }
        std::erase_if(engines, [&](const EngineEntry& engine) {
          return std::find(going.begin(), going.end(), engine.editor_exe_path) != going.end();
        });
        return true;
      },
      error);
  if (uninstalled || deletion_failed) {
    // After a failed deletion part of the folder may be gone: the catalogue
    // shows what is left.
    refresh_catalogue();
  }
  return uninstalled;
}

bool HubState::record_and_register_install(const ReleaseInstallResult& result, bool& record_written,
                                           std::wstring& error) {
  const EngineCandidate candidate = engine_detector.validate_engine_executable(result.editor_exe_path);
  if (!candidate.found) {
    error = candidate.message;
    return false;
  }
  InstallRecord record;
  record.install_folder = result.install_dir;
  record.identity = result.install_identity;
  record.version = result.version;
  record.editor_exe_path = result.editor_exe_path;
  if (!install_record_holds(record)) {
    error = L"The installation folder " + result.install_dir + L" changed before it was registered.";
    return false;
  }
  return change_catalogue(
      [&](std::wstring& failure) {
        if (!add_engine(candidate, failure)) {
          return false;
        }
        std::vector<InstallRecord> records = install_records();
        // An older record of the same place is of a folder that is gone.
        std::erase_if(records, [&](const InstallRecord& old) {
          return paths_lexically_equal(old.install_folder, record.install_folder);
        });
        records.push_back(record);
        if (!write_install_records(install_records_file(), records)) {
          engines.pop_back();
          failure = L"Failed to save the install records (" + std::wstring(kInstallRecordsName) + L").";
          return false;
        }
        record_written = true;
        return true;
      },
      error);
}

void HubState::roll_back_install(const ReleaseInstallResult& result, bool record_written) {
  // The record is written right after the editor was added: a save that
  // failed after both leaves them in memory and in installs.json.
  if (record_written) {
    std::erase_if(engines, [&](const EngineEntry& engine) {
      return paths_lexically_equal(engine.editor_exe_path, result.editor_exe_path);
    });
    std::wstring ignored;
    change_catalogue(
        [&](std::wstring&) {
          std::vector<InstallRecord> records = install_records();
          std::erase_if(records, [&](const InstallRecord& record) {
            return paths_lexically_equal(record.install_folder, result.install_dir);
          });
          std::erase_if(engines, [&](const EngineEntry& engine) {
            return paths_lexically_equal(engine.editor_exe_path, result.editor_exe_path);
          });
          return write_install_records(install_records_file(), records);
        },
        ignored);
  }
  // Only the very folder the install made is removed: one put in its place
  // since then is not the install's.
  platform::FileIdentity identity;
  if (platform::entry_kind(result.install_dir) != platform::EntryKind::folder ||
      !platform::read_file_identity(result.install_dir, identity) || identity != result.install_identity) {
    write_log_line(L"Install not undone, the folder is no longer the one installed: " + result.install_dir);
    return;
  }
  if (!platform::remove_tree(result.install_dir)) {
    write_log_line(L"Failed to remove the install that could not be registered: " + result.install_dir);
    return;
  }
  if (result.install_dir_was_there) {
    platform::create_directories(result.install_dir);
  }
  write_log_line(L"Install undone, it could not be registered: " + result.install_dir);
}

bool HubState::register_installed_editor(const ReleaseInstallResult& result, std::wstring& error) {
  if (!result.success) {
    error = result.message;
    return false;
  }
  bool record_written = false;
  if (!record_and_register_install(result, record_written, error)) {
    roll_back_install(result, record_written);
    error += L" The install was undone.";
    write_log_line(L"Install release failed: " + error);
    return false;
  }
  refresh_catalogue();
  return true;
}

ReleaseInstallOutcome HubState::install_and_register(const InstallRequest& request,
                                                     ReleaseInstallProgressCallback progress,
                                                     std::shared_ptr<platform::CancelToken> cancel) {
  std::unique_ptr<ReleaseInstallOutcome> outcome;
  std::unique_ptr<ReleaseInstallJob> job = make_install_job(*this, request, std::move(cancel));
  // Delivered on this very thread: each report goes straight to the callback.
  // The record is taken only once the callback returned; one that throws
  // leaves it with the sender, which frees it while the error unwinds.
  job->post_progress = [&progress](ReleaseInstallProgress* record) {
    if (progress) {
      progress(*record);
    }
    const std::unique_ptr<ReleaseInstallProgress> taken(record);
    return true;
  };
  job->post_outcome = [&outcome](ReleaseInstallOutcome* record) {
    outcome.reset(record);
    return true;
  };
  run_release_install_job(std::move(job));
  progress = nullptr;
  if (!outcome) {
    ReleaseInstallOutcome failed;
    failed.error_text = L"The installation stopped because of an unexpected error.";
    return failed;
  }
  complete_release_install(*this, *outcome);
  return std::move(*outcome);
}

const wchar_t* HubState::engine_choice_problem(std::optional<std::size_t> engine_index) const {
  if (engines.empty()) {
    return L"No engines are registered.";
  }
  if (engine_index.value_or(0) >= engines.size()) {
    return L"Select a valid engine.";
  }
  return nullptr;
}

std::wstring HubState::check_project_open(std::size_t project_index, std::optional<std::size_t> engine_index,
                                          bool& blocking) const {
  blocking = true;
  if (project_index >= projects.size()) {
    return L"Select a project to open.";
  }
  if (const wchar_t* problem = engine_choice_problem(engine_index)) {
    return problem;
  }
  const ProjectEntry& project = projects[project_index];
  const EngineEntry& engine = engines[engine_index.value_or(0)];
  if (!project.available) {
    return L"Selected project is unavailable.";
  }
  if (!engine.available) {
    return L"Selected engine is unavailable.";
  }
  blocking = false;
  const std::wstring expected = engine_version_display_text(project.expected_engine_version);
  if (!project.expected_engine_version.valid) {
    return L"Project version is unknown.\n\nOpen the project with the selected engine anyway?";
  }
  if (!engine.engine_version.valid) {
    return L"Selected engine version is unknown.\n\nProject expects " + expected +
           L".\nOpen with the selected engine anyway?";
  }
  if (engine_versions_compatible(project.expected_engine_version, engine.engine_version)) {
    return {};
  }
  return L"Version mismatch detected.\n\nProject expects: " + expected + L"\nSelected engine: " +
         engine_version_display_text(engine.engine_version) + L"\n\nOpen with this engine anyway?";
}

bool HubState::open_project(std::size_t project_index, std::optional<std::size_t> engine_index,
                            std::wstring& error) const {
  if (project_index >= projects.size()) {
    error = L"Select a project to open.";
    return false;
  }
  if (const wchar_t* problem = engine_choice_problem(engine_index)) {
    error = problem;
    return false;
  }
  return editor_launcher.launch_project(engines[engine_index.value_or(0)].editor_exe_path,
                                        projects[project_index].project_root_path, error);
}

bool HubState::create_project(std::optional<std::size_t> engine_index, std::wstring& error) const {
  if (!engine_index) {
    engine_index = default_editor(engines, EngineVersion{});
  }
  if (const wchar_t* problem = engine_choice_problem(engine_index)) {
    error = problem;
    return false;
  }
  const EngineEntry& engine = engines[engine_index.value_or(0)];
  if (!engine.available) {
    error = L"Selected engine is unavailable.";
    return false;
  }
  return editor_launcher.launch_new_project(engine.editor_exe_path, error);
}

}  // namespace kst
