#include "app/hub_state.h"

#include <unordered_set>

#include "app/release_install_job.h"
#include "catalogue/path_equality.h"
#include "feed/releases_server_interface.h"
#include "platform/file_identity.h"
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
  explicit KnownFolders(const std::vector<ProjectEntry>& projects) {
    for (const ProjectEntry& project : projects) {
      add(identity_of(project.project_root_path));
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

std::wstring engine_display_name(const std::wstring& editor_exe_path) {
  const std::wstring folder_name = platform::file_name(platform::parent_path(editor_exe_path));
  return folder_name.empty() ? std::wstring(L"Kestrune Editor") : folder_name;
}

HubState::HubState() : api_base_url(kDefaultReleasesApiOrigin) {
  LoadedSettings loaded = settings_store.load_settings();
  projects = std::move(loaded.projects);
  engines = std::move(loaded.engines);
  api_base_url = std::move(loaded.api_base_url);

  if (engines.empty()) {
    const EngineCandidate staged = engine_detector.find_staged_editor();
    if (staged.found) {
      EngineEntry engine;
      engine.display_name = kStagedEditorName;
      engine.editor_exe_path = staged.editor_exe_path;
      engine.engine_version = staged.version;
      engine.available = true;
      engines.push_back(std::move(engine));
      std::wstring ignored;
      settings_store.save_settings(projects, engines, ignored);  // a failure stops nothing
    }
  }

  refresh_catalogue();
}

void HubState::refresh_catalogue() {
  // Import the editor's own list, skipping folders already in the catalogue
  // under any spelling (file identity).
  KnownFolders known(projects);
  const std::size_t registered_before_import = projects.size();
  for (const std::wstring& folder : project_list_importer.import_engine_project_list()) {
    const std::optional<platform::FileIdentity> identity = identity_of(folder);
    if (known.contains(identity)) {
      continue;
    }
    ProjectFileInfo info = project_file_reader.read_project_file(folder);
    if (!info.loaded) {
      continue;
    }
    ProjectEntry project;
    project.name = std::move(info.name);
    project.project_root_path = folder;
    project.expected_engine_version = std::move(info.engine_version);
    project.available = true;
    projects.push_back(std::move(project));
    known.add(identity);
  }

  // Re-read every project. A folder imported just now holds what its read
  // found a moment ago, which is what a second read would find again.
  for (std::size_t i = 0; i < registered_before_import; ++i) {
    ProjectEntry& project = projects[i];
    ProjectFileInfo info = project_file_reader.read_project_file(project.project_root_path);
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

  std::wstring ignored;
  settings_store.save_settings(projects, engines, ignored);
}

bool HubState::register_engine(const std::wstring& picked_path, std::wstring& error) {
  const EngineCandidate candidate = engine_detector.validate_engine_executable(picked_path);
  if (!candidate.found) {
    error = candidate.message;
    return false;
  }
  for (const EngineEntry& engine : engines) {
    if (paths_lexically_equal(engine.editor_exe_path, candidate.editor_exe_path)) {
      error = L"Engine is already registered.";
      return false;
    }
  }
  EngineEntry engine;
  engine.display_name = engine_display_name(candidate.editor_exe_path);
  engine.editor_exe_path = candidate.editor_exe_path;
  engine.engine_version = candidate.version;
  engine.available = true;
  engines.push_back(std::move(engine));
  return settings_store.save_settings(projects, engines, error);
}

bool HubState::register_project(const std::wstring& folder, std::wstring& error) {
  ProjectFileInfo info = project_file_reader.read_project_file(folder);
  if (!info.loaded) {
    error = info.message;
    return false;
  }
  for (const ProjectEntry& project : projects) {
    if (paths_lexically_equal(project.project_root_path, folder)) {
      error = L"Project is already registered.";
      return false;
    }
  }
  ProjectEntry project;
  project.name = std::move(info.name);
  project.project_root_path = folder;
  project.expected_engine_version = std::move(info.engine_version);
  project.available = true;
  projects.push_back(std::move(project));
  return settings_store.save_settings(projects, engines, error);
}

bool HubState::remove_project(std::size_t index, std::wstring& error) {
  if (index >= projects.size()) {
    error = L"Select a project to remove.";
    return false;
  }
  projects.erase(projects.begin() + static_cast<std::ptrdiff_t>(index));
  return settings_store.save_settings(projects, engines, error);
}

bool HubState::remove_engine(std::size_t index, std::wstring& error) {
  if (index >= engines.size()) {
    error = L"Select an engine to remove.";
    return false;
  }
  engines.erase(engines.begin() + static_cast<std::ptrdiff_t>(index));
  return settings_store.save_settings(projects, engines, error);
}

bool HubState::register_installed_editor(const ReleaseInstallResult& result, std::wstring& error) {
  if (!result.success) {
    error = result.message;
    return false;
  }
  if (!register_engine(result.editor_exe_path, error)) {
    return false;
  }
  refresh_catalogue();
  return true;
}

bool HubState::install_and_register_release(const ReleaseInfo& release, const std::wstring& install_dir,
                                            std::wstring& error, ReleaseInstallProgressCallback progress) {
  std::unique_ptr<ReleaseInstallOutcome> outcome;
  auto job = std::make_unique<ReleaseInstallJob>();
  job->release = release;
  job->install_dir = install_dir;
  job->installer = release_installer;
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
    error = L"The installation stopped because of an unexpected error.";
    return false;
  }
  complete_release_install(*this, *outcome);
  if (!outcome->success) {
    error = outcome->error_text;
  }
  return outcome->success;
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
