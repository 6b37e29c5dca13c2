/*
 * Holds the Hub's catalogue in memory (projects, engines, dismissed projects) and routes every
 * change through change_catalogue. That takes the file lock, reloads the file when it has changed,
 * runs the change on that fresh copy and saves the result together with the text from before.
 * Methods that change the catalogue find their target again inside the change, by folder or by
 * editor path, because another Hub program may have reordered the file meanwhile. Install records
 * live in their own file beside the settings and are read fresh on each query; installing,
 * uninstalling and rolling back update both files under the same lock.
 */
#include "hub/hub_state.h"

#include <algorithm>

#include "catalogue/engine_editor_interface.h"
#include "catalogue/path_equality.h"
#include "hub/entry_lookup.h"
#include "hub/feed_origin.h"
#include "hub/open_plan.h"
#include "hub/project_import.h"
#include "hub/release_install_job.h"
#include "hub/taken_path.h"
#include "hub/utc_timestamp.h"
#include "install/editor_uninstall.h"
#include "platform/activity_log.h"
#include "platform/file_identity.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kst {

namespace {

constexpr wchar_t kStagedEditorName[] = L"Bundled Kestrune Editor";

}  // namespace

// The "bin" test ignores case. For example, both ...\Kestrune_4.2\bin\kestrune.exe and
// ...\Kestrune_4.2\kestrune.exe give "Kestrune_4.2". The fallback name is used when file_name
// gives nothing.
std::wstring engine_display_name(const std::wstring& editor_exe_path) {
  std::wstring folder = platform::parent_path(editor_exe_path);
  // An executable in a "bin" folder is named for the folder that holds it.
  if (platform::lowercase_text(platform::file_name(folder)) == L"bin") {
    folder = platform::parent_path(folder);
  }
  const std::wstring folder_name = platform::file_name(folder);
  return folder_name.empty() ? std::wstring(L"Kestrune Editor") : folder_name;
}

// at_construction does the whole locked check now. Any other choice only takes the file's bytes.
// read_only then does the same work in memory and marks the catalogue checked without saving
// anything. Other choices leave catalogue_checked false for a later check_catalogue.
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
    catalogue_file_.note_problem();
    catalogue_checked = true;
  }
}

void HubState::check_catalogue() {
  std::wstring ignored;
  check_catalogue(ignored);
}

// Runs once. After the first call, later calls return true at once, whether or not the first one
// managed to save.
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
      error, ReloadPaths::left_to_change);
  // The lock could not be taken, the file may not be changed, or the save failed.
  if (!changed) {
    // Shown all the same, checked in memory; nothing is saved.
    register_staged_editor_if_none();
    refresh_catalogue_unlocked();
  }
  catalogue_file_.note_problem();
  catalogue_checked = true;
  return changed;
}

std::wstring HubState::take_settings_notice() { return catalogue_file_.take_notice(); }

std::wstring HubState::settings_file_path() const { return catalogue_file_.path(); }

// A staged editor is offered only when no engine is registered at all. It is saved only when the
// change around this call is saved.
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

// False when read_if_changed reports nothing new. Otherwise all three lists are replaced
// wholesale, dropping anything in memory that was not saved. look_at_paths also runs
// mark_available over the new lists.
bool HubState::take_file_if_changed(bool look_at_paths) {
  LoadedSettings loaded;
  if (!catalogue_file_.read_if_changed(loaded)) {
    return false;
  }
  projects = std::move(loaded.projects);
  engines = std::move(loaded.engines);
  dismissed_projects = std::move(loaded.dismissed_projects);
  if (look_at_paths) {
    mark_available(projects, engines);
  }
  return true;
}

LoadedSettings HubState::catalogue_settings() const {
  LoadedSettings settings;
  settings.projects = projects;
  settings.engines = engines;
  settings.dismissed_projects = dismissed_projects;
  settings.other_members = catalogue_file_.other_members();
  return settings;
}

// The order matters. The lock comes first, then the reload, so the change starts from what the
// file holds now. before is the catalogue's text prior to the change and is handed to save
// together with the changed settings. When change returns false, nothing is written.
bool HubState::change_catalogue(const std::function<bool(std::wstring& error)>& change, std::wstring& error,
                                ReloadPaths paths) {
  // Every Hub program changes the file one at a time, each starting from
  // what the file holds: a change made by another program is never undone.
  platform::FileLock lock;
  if (!catalogue_file_.lock(lock, lock_wait, lock_wait_cancel, error)) {
    return false;
  }
  take_file_if_changed(paths == ReloadPaths::look);
  if (!catalogue_file_.may_change(error)) {
    return false;
  }
  const std::string before = format_settings_text(catalogue_settings());
  if (!change(error)) {
    return false;
  }
  return catalogue_file_.save(catalogue_settings(), before, error);
}

void HubState::refresh_catalogue() {
  std::wstring ignored;
  change_catalogue(
      [this](std::wstring&) {
        refresh_catalogue_unlocked();
        return true;
      },
      ignored, ReloadPaths::left_to_change);
}

// Takes no lock and saves nothing. Callers run it inside change_catalogue, or accept a result that
// lives in memory only.
void HubState::refresh_catalogue_unlocked() {
  refresh_projects(projects, dismissed_projects, project_list_importer.engine_project_list_sections(),
                   project_file_reader);
  for (EngineEntry& engine : engines) {
    const EngineCandidate candidate = engine_detector.validate_engine_executable(engine.editor_exe_path);
    engine.available = candidate.found;
    // A missing editor keeps the version it was known by.
    if (candidate.found) {
      engine.engine_version = candidate.version;
    }
  }
}

bool HubState::register_engine(const std::wstring& picked_path, std::wstring& error) {
  // The executable is checked outside the lock; only the duplicate test and the append run under
  // it.
  const EngineCandidate candidate = engine_detector.validate_engine_executable(picked_path);
  if (!candidate.found) {
    error = candidate.message;
    return false;
  }
  return change_catalogue([&](std::wstring& failure) { return add_engine(candidate, failure); }, error);
}

bool HubState::add_engine(const EngineCandidate& candidate, std::wstring& error) {
  // find_registered_editor runs over the engines as reloaded under the lock, so an editor another
  // program registered meanwhile counts as a duplicate.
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
  // The project file is read before the lock is taken, and its name and version are moved into the
  // entry by add_project.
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
  // index refers to the list as it was shown before the lock.
  if (index >= projects.size()) {
    error = L"Select a project to remove.";
    return false;
  }
  // Found again by its folder: the file may list the projects differently
  // by now (another program added or removed some).
  const std::wstring folder = projects[index].project_root_path;
  return change_catalogue(
      [&](std::wstring&) {
        // Plain string equality: every entry with exactly this root path goes.
        std::erase_if(projects,
                      [&](const ProjectEntry& project) { return project.project_root_path == folder; });
        // A folder the editor's own list names would come back at the next
        // refresh: it is remembered as removed.
        const SameObject removed(folder);
        for (const std::wstring& listed : project_list_importer.engine_project_list_sections()) {
          if (removed.is(listed)) {
            if (!is_dismissed(removed)) {
              dismissed_projects.push_back(folder);
            }
            break;
          }
        }
        return true;
      },
      error);
}

bool HubState::is_dismissed(const SameObject& folder) const {
  return std::any_of(dismissed_projects.begin(), dismissed_projects.end(),
                     [&](const std::wstring& dismissed) { return folder.is(dismissed); });
}

void HubState::forget_dismissed(const std::wstring& folder) {
  const SameObject added(folder);
  std::erase_if(dismissed_projects, [&](const std::wstring& dismissed) { return added.is(dismissed); });
}

// Only unregisters the editor; its files stay on disk.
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
  const std::wstring settings = catalogue_file_.path();
  // Empty when the settings path is unknown.
  return settings.empty() ? std::wstring() : install_records_path(settings);
}

std::vector<InstallRecord> HubState::install_records() const {
  return read_install_records(install_records_file());
}

UninstallPlan HubState::plan_uninstall(std::size_t index, bool measure_size) const {
  return kst::plan_uninstall(projects, engines, install_records(), index, measure_size);
}

std::wstring HubState::install_target_problem(const std::wstring& install_dir,
                                              std::wstring_view version) const {
  return kst::install_target_problem(projects, engines, install_records(), install_dir, version);
}

std::optional<InstalledVersion> HubState::installed_version(std::wstring_view version) const {
  return find_installed_version(engines, install_records(), version);
}

// Only available engines count.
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
  // Walks from the end of the list backwards, so the last engine that has an install record gives
  // the parent folder.
  for (std::size_t index = engines.size(); index-- > 0;) {
    if (const InstallRecord* record = find_install_record(records, engines[index].editor_exe_path)) {
      return platform::parent_path(record->install_folder);
    }
  }
  return {};
}

// The deletion runs inside the locked change, so the plan and the deletion see the same catalogue.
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
        // A failed deletion is flagged apart from other failures, because the folder may be partly
        // gone and the catalogue must be refreshed.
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
        // plan.going holds indexes into engines as they are under the lock. The paths are gathered
        // first because erasing shifts those indexes.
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

// record_written turns true only once installs.json holds the new record; the caller relies on it
// to know what to roll back.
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
  // The folder must still be as the install left it; otherwise the editor is not registered.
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
          // add_engine appended the editor last, so pop_back removes exactly that editor. The
          // returned failure stops the catalogue save.
          engines.pop_back();
          failure = L"Failed to save the install records (" + std::wstring(kInstallRecordsName) + L").";
          return false;
        }
        record_written = true;
        return true;
      },
      error);
}

// The editor is erased in memory first, then again inside the change, because change_catalogue may
// reload the file and bring it back. Failure to save is ignored, and the installed files are
// removed in every case.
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
  remove_unregistered_install(result);
}

bool HubState::register_installed_editor(const ReleaseInstallResult& result, std::wstring& error) {
  if (!result.success) {
    error = result.message;
    return false;
  }
  bool record_written = false;
  if (!record_and_register_install(result, record_written, error)) {
    // Every failure here leads to roll_back_install, and " The install was undone." is appended to
    // the message.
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
  // A null outcome means the job ended without a result. Otherwise complete_release_install
  // handles the outcome before it is handed back.
  std::unique_ptr<ReleaseInstallOutcome> outcome =
      run_release_install_job_here(make_install_job(*this, request, std::move(cancel)), std::move(progress));
  if (!outcome) {
    ReleaseInstallOutcome failed;
    failed.error_text = L"The installation stopped because of an unexpected error.";
    return failed;
  }
  complete_release_install(*this, *outcome);
  return std::move(*outcome);
}

std::wstring HubState::check_project_open(std::size_t project_index, std::optional<std::size_t> engine_index,
                                          bool& blocking) const {
  return open_check(projects, engines, project_index, engine_index, blocking);
}

bool HubState::open_project(std::size_t project_index, std::optional<std::size_t> engine_index,
                            std::wstring& error) {
  if (project_index >= projects.size()) {
    error = L"Select a project to open.";
    return false;
  }
  // value_or(0) below relies on this check returning null only for a usable choice.
  if (const wchar_t* problem = editor_choice_problem(engines, engine_index)) {
    error = problem;
    return false;
  }
  const std::wstring folder = projects[project_index].project_root_path;
  const std::wstring editor = engines[engine_index.value_or(0)].editor_exe_path;
  if (!editor_launcher.launch_project(editor, folder, error)) {
    return false;
  }
  // Remembered only after a successful launch.
  remember_opened(folder, editor);
  return true;
}

void HubState::remember_opened(const std::wstring& folder, const std::wstring& editor) {
  // The time is taken before the lock, so it is the moment of opening rather than of saving.
  const std::wstring now = utc_timestamp(std::chrono::system_clock::now());
  // The project is found again by its folder: the change starts from the
  // file, where another program may have moved or removed it meanwhile. Not
  // being able to remember it (the catalogue locked too long, a damaged
  // file) does not undo the opening, so it is not reported.
  std::wstring ignored;
  change_catalogue(
      [&](std::wstring& error) {
        for (ProjectEntry& project : projects) {
          if (paths_lexically_equal(project.project_root_path, folder)) {
            project.pinned_editor_exe_path = editor;
            project.last_opened = now;
            return true;
          }
        }
        error = L"The project is no longer registered.";
        return false;
      },
      ignored);
}

bool HubState::create_project(std::optional<std::size_t> engine_index, std::wstring& error) const {
  if (!engine_index) {
    // With no editor chosen, default_editor picks one for an empty version. This method only
    // launches; the catalogue is not changed.
    engine_index = default_editor(engines, EngineVersion{});
  }
  if (const wchar_t* problem = editor_choice_problem(engines, engine_index)) {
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
