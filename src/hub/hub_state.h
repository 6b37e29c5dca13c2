#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_entries.h"
#include "catalogue/editor_launcher.h"
#include "catalogue/engine_detector.h"
#include "catalogue/project_file_reader.h"
#include "catalogue/project_list_importer.h"
#include "hub/catalogue_file.h"
#include "hub/entry_lookup.h"
#include "hub/feed_origin.h"
#include "hub/install_folder_rules.h"
#include "hub/install_request.h"
#include "install/install_records.h"
#include "install/release_installer.h"

namespace kst {

// Everything the Hub knows: the catalogue of projects and editor installs,
// the releases feed's origin, and the changes made to them; it delegates to
// smaller parts (settings.json and its lock in CatalogueFile, the install
// records, the feed origin). Construction runs the start-up sequence.
//
// The window defers the sequence's check of every project and editor until
// it has shown itself: constructed with CatalogueCheck::deferred, the state
// holds the catalogue as the file lists it (catalogue_checked false, nothing
// marked available) until check_catalogue() runs the rest of the sequence.
//
// A program that only shows the catalogue (a listing command) constructs it
// with CatalogueCheck::read_only: the same check, in memory only, with no
// lock taken and nothing saved.
enum class CatalogueCheck { at_construction, deferred, read_only };

class HubState {
 public:
  explicit HubState(CatalogueCheck check = CatalogueCheck::at_construction);

  // The start-up's check deferred at construction (registering the editor
  // beside the program when there is none, then refresh_catalogue); does
  // nothing once the catalogue has been checked. False with error when the
  // catalogue could not be locked (the check then ran in memory only).
  bool check_catalogue(std::wstring& error);
  void check_catalogue();
  bool catalogue_checked = false;

  // What the user should be told once about settings.json (it could not be
  // read whole, a copy of it was kept aside), then cleared; empty when
  // there is nothing to tell.
  std::wstring take_settings_notice();

  // settings.json, which holds the catalogue; empty when there is no
  // settings folder.
  std::wstring settings_file_path() const;

  // When set, triggering it ends a wait for another program's change of
  // the catalogue (Ctrl+C at the command line): the change is not made.
  const platform::CancelToken* lock_wait_cancel = nullptr;
  // How long a change waits for another program's change to end.
  std::chrono::milliseconds lock_wait = std::chrono::seconds(15);

  // Imports the editor's own project list, re-reads every project,
  // re-validates every engine and saves. Never reports an error.
  void refresh_catalogue();

  // Reads settings.json again when it holds other bytes than this process
  // last read or wrote (another Hub program changed it); true when the
  // catalogue in memory was replaced by the file's.
  bool reload_if_changed();

  // Catalogue operations. Each sets error only when it returns false. An empty
  // engine index means the first engine.
  bool register_engine(const std::wstring& picked_path, std::wstring& error);
  // Any path a user gives to a project: its folder (with or without a
  // separator at the end) or its project.godot.
  bool register_project(const std::wstring& given, std::wstring& error);
  bool remove_project(std::size_t index, std::wstring& error);
  bool remove_engine(std::size_t index, std::wstring& error);
  // What uninstalling the engine at index would delete and unregister, or
  // what stands in its way (hub/install_folder_rules.h); both front ends
  // show this before asking.
  UninstallPlan plan_uninstall(std::size_t index, bool measure_size) const;
  // Under the catalogue's lock, plans again from the file and, when nothing
  // stands in the way, deletes the install folder (never following a link
  // out of it) and the partial downloads of its version that no running
  // install holds, forgets its record, unregisters it and refreshes. An
  // editor the Hub did not install is left alone.
  bool uninstall_engine(std::size_t index, std::wstring& error);
  // Why an install of version may not make install_dir (it already holds
  // that version, or lies inside a registered editor's install or a
  // registered project); empty when it may.
  std::wstring install_target_problem(const std::wstring& install_dir, std::wstring_view version) const;
  // The registered editor that already has version, if any
  // (hub/install_folder_rules.h).
  std::optional<InstalledVersion> installed_version(std::wstring_view version) const;
  // The Hub's records of the installs it made (installs.json beside
  // settings.json).
  std::wstring install_records_file() const;
  std::vector<InstallRecord> install_records() const;
  std::wstring check_project_open(std::size_t project_index, std::optional<std::size_t> engine_index,
                                  bool& blocking) const;
  // Opens the project with the editor (none: the first) and, once it is
  // started, remembers that editor and the time for the project
  // (ProjectEntry::pinned_editor_exe_path, last_opened).
  bool open_project(std::size_t project_index, std::optional<std::size_t> engine_index,
                    std::wstring& error);
  bool create_project(std::optional<std::size_t> engine_index, std::wstring& error) const;
  // Whether a registered, available editor has the version's major.minor.
  bool has_compatible_engine(const EngineVersion& version) const;
  // The folder above the install folder of the last editor the Hub
  // installed that is still registered; empty when there is none.
  std::wstring last_install_parent() const;

  // Runs the install on this thread, registers the editor and refreshes:
  // the install road of hub/release_install_job.h without a worker thread
  // (the command line). Progress reaches the callback on this thread; every
  // copy of it is gone when this returns. The caller may trigger cancel
  // from another thread; the whole outcome, cancelled included
  // (outcome.result.cancelled).
  ReleaseInstallOutcome install_and_register(const InstallRequest& request,
                                             ReleaseInstallProgressCallback progress,
                                             std::shared_ptr<platform::CancelToken> cancel);

  // What follows a pipeline on the thread that owns the catalogue: a failed
  // pipeline passes its message on; a successful one is committed (its
  // record written and its editor registered, under the catalogue's lock,
  // then a refresh) or, when any of that fails ("Engine is already
  // registered." too), rolled back: the install folder it made is removed
  // and error says why, once.
  bool register_installed_editor(const ReleaseInstallResult& result, std::wstring& error);

  std::vector<ProjectEntry> projects;
  std::vector<EngineEntry> engines;
  // Folders of removed projects that the editor's own project list names:
  // the import passes them over until the user adds them back.
  std::vector<std::wstring> dismissed_projects;
  // Where the releases feed comes from, and the client that fetches it.
  FeedOrigin feed = FeedOrigin::from_environment();

  // The installer every install job runs (hub/install_request.h).
  const ReleaseInstaller& installer() const { return release_installer; }

 private:
  // The stateless parts through which all file, process and network work
  // of the catalogue runs.
  ProjectListImporter project_list_importer;
  EditorLauncher editor_launcher;
  EngineDetector engine_detector;
  ProjectFileReader project_file_reader;
  ReleaseInstaller release_installer;

  // One change of the catalogue as a read-modify-write of settings.json,
  // under a lock that every Hub program takes: the file is read again when
  // another program changed it, the change is applied, and the result saved.
  // A change that returns false (with error) saves nothing.
  // Whether the reload before a change looks at every path again, or leaves
  // that to the change (a refresh, which reads every project anyway).
  enum class ReloadPaths { look, left_to_change };
  bool change_catalogue(const std::function<bool(std::wstring& error)>& change, std::wstring& error,
                        ReloadPaths paths = ReloadPaths::look);
  void refresh_catalogue_unlocked();
  // Replaces the catalogue with settings.json's when its bytes differ from
  // those last seen; marks what is available only when look_at_paths.
  bool take_file_if_changed(bool look_at_paths);
  void register_staged_editor_if_none();
  void remember_opened(const std::wstring& folder, const std::wstring& editor);
  bool add_engine(const EngineCandidate& candidate, std::wstring& error);
  bool add_project(const std::wstring& folder, ProjectFileInfo& info, std::wstring& error);
  bool record_and_register_install(const ReleaseInstallResult& result, bool& record_written,
                                   std::wstring& error);
  void roll_back_install(const ReleaseInstallResult& result, bool record_written);

  // The whole of settings.json as it stands in memory, in its written form.
  LoadedSettings catalogue_settings() const;
  bool is_dismissed(const SameObject& folder) const;
  void forget_dismissed(const std::wstring& folder);

  // settings.json: its lock, what was last read of it, and what to tell.
  CatalogueFile catalogue_file_;
};

// The name an engine registered from editor_exe_path is listed under: the
// name of the folder that holds the executable, or "Kestrune Editor" when
// there is none (a drive's root folder, or no folder part at all).
std::wstring engine_display_name(const std::wstring& editor_exe_path);

}  // namespace kst
