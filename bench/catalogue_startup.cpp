// Start-up of the Hub with a large catalogue (load, refresh, save), against
// the plain cost of reading the registered projects' files.
//
// Three catalogues of 1,000 registered projects and 20 editors:
//   same list   the editor's own project list names the same 1,000 folders,
//               written another way (doubled separators): nothing is new;
//   other path  the list names the same folders by other paths (a leading
//               "//"), so only their identities tell they are registered;
//   new half    the list names 1,000 folders: 500 of the registered ones,
//               written another way, and 500 new ones (1,500 projects after).
// Start-up loads the settings, imports the list (skipping known folders by
// file identity), re-reads every project, re-validates the editor and saves
// (the file flushed to disk). Two baselines, one after the other in each run:
//   bytes      reading the 1,000 project.godot files' bytes, one by one;
//   reader     reading them with the Hub's project file reader (the bytes and
//              the name and version lines).
// Figures are medians of several runs after a warm-up run. Beside the whole
// start-up, each of its steps is timed on its own with the same inputs (the
// settings read and parsed, the editor's list read, the identities of the
// registered folders, the project files read in parallel, the editors
// checked, the catalogue formatted for the comparison that decides whether to
// save), so that the figure says where the time goes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_report.h"
#include "catalogue/settings_reader.h"
#include "hub/hub_state.h"
#include "hub/parallel_work.h"
#include "hub/project_import.h"
#include "platform/environment.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using kst::bench::Clock;
using kst::bench::median;
using kst::bench::milliseconds_since;

constexpr int kRegistered = 1000;
constexpr int kEditors = 20;
constexpr int kRuns = 9;

const char kProjectFile[] =
    "; Engine configuration file.\n"
    "config_version=5\n"
    "\n"
    "[application]\n"
    "\n"
    "config/name=\"Benchmark project\"\n"
    "config/description=\"A project of the start-up benchmark\"\n"
    "run/main_scene=\"res://main.tscn\"\n"
    "config/features=PackedStringArray(\"4.3\", \"Forward Plus\")\n"
    "config/icon=\"res://icon.svg\"\n"
    "\n"
    "[rendering]\n"
    "\n"
    "renderer/rendering_method=\"forward_plus\"\n";

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file != nullptr) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

std::wstring project_folder(const fs::path& root, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "p%04d", index);
  return kst::platform::path_text(root / "projects" / name);
}

// The same folder written with every separator but the leading one doubled,
// as another program may write it: the same path, separators aside.
std::wstring doubled_separators(const std::wstring& folder) {
  std::wstring spelled;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    spelled += folder[i];
    if (folder[i] == L'/' && i > 0) {
      spelled += folder[i];
    }
  }
  return spelled;
}

// The same folder behind a leading "//": on Linux the same folder, but
// another path by its letters (a network name on Windows), so that only the
// folders' identities tell it is registered.
std::wstring other_path(const std::wstring& folder) { return L"/" + doubled_separators(folder); }

using Spelling = std::wstring (*)(const std::wstring&);

struct Catalogue {
  std::vector<kst::ProjectEntry> registered;
  std::vector<kst::EngineEntry> engines;
  std::size_t projects_after = 0;
};

// The projects, the editor and the editor's list; new_folders of the listed
// folders are new, the others registered ones.
Catalogue build_catalogue(const fs::path& root, int new_folders, Spelling spelling) {
  Catalogue catalogue;
  for (int i = 0; i < kRegistered + new_folders; ++i) {
    write_text(kst::platform::to_path(project_folder(root, i)) / "project.godot", kProjectFile);
  }
  for (int i = 0; i < kRegistered; ++i) {
    kst::ProjectEntry project;
    project.name = L"Benchmark project";
    project.project_root_path = project_folder(root, i);
    project.expected_engine_version = kst::parse_engine_version(L"4.3");
    catalogue.registered.push_back(project);
  }
  for (int e = 0; e < kEditors; ++e) {
    const std::wstring version = L"4." + std::to_wstring(e / 4) + L"." + std::to_wstring(e % 4 + 1);
    const fs::path editor =
        root / "editors" / ("kestrune-" + kst::platform::wide_to_utf8(version)) / "kestrune.editor.exe";
    write_text(editor, "MZ");
    kst::EngineEntry engine;
    engine.display_name = L"kestrune-" + version;
    engine.editor_exe_path = kst::platform::path_text(editor);
    engine.engine_version = kst::parse_engine_version(version);
    catalogue.engines.push_back(engine);
  }

  std::string list;
  for (int i = 0; i < kRegistered; ++i) {
    const bool known = i >= 2 * new_folders || i % 2 == 0;
    const std::wstring folder =
        known ? spelling(project_folder(root, i)) : project_folder(root, kRegistered + i / 2);
    list.append("[").append(kst::platform::wide_to_utf8(folder)).append("]\nfavorite=false\n\n");
  }
  write_text(root / "appdata" / "Kestrune" / "projects.cfg", list);
  catalogue.projects_after = static_cast<std::size_t>(kRegistered) + static_cast<std::size_t>(new_folders);
  return catalogue;
}

struct Figures {
  double bytes = 0;
  double reader = 0;
  double startup = 0;
  // The steps, each timed alone.
  double settings = 0;
  double list = 0;
  double identities = 0;
  double reads = 0;
  double refresh = 0;
  double editors = 0;
  double format = 0;
  double save = 0;
};

struct Samples {
  std::vector<double> bytes, reader, startup, settings, list, identities, reads, refresh, editors, format,
      save;
};

// Times each step of the start-up alone, on the catalogue as saved.
void time_steps(const kst::SettingsStore& store, Samples& samples) {
  Clock::time_point start = Clock::now();
  std::string bytes;
  kst::LoadedSettings loaded;
  store.read_settings_bytes(bytes, loaded);
  loaded = kst::parse_settings_text(bytes);
  samples.settings.push_back(milliseconds_since(start));

  start = Clock::now();
  const std::vector<std::wstring> sections = kst::ProjectListImporter().engine_project_list_sections();
  samples.list.push_back(milliseconds_since(start));

  start = Clock::now();
  std::vector<kst::platform::FileIdentity> identities(loaded.projects.size());
  kst::run_in_parallel(loaded.projects.size(), [&](std::size_t i) {
    kst::platform::read_file_identity(loaded.projects[i].project_root_path, identities[i]);
  });
  samples.identities.push_back(milliseconds_since(start));

  const kst::ProjectFileReader reader;
  start = Clock::now();
  std::vector<kst::ProjectFileInfo> infos(loaded.projects.size());
  kst::run_in_parallel(loaded.projects.size(), [&](std::size_t i) {
    infos[i] = reader.read_project_file(loaded.projects[i].project_root_path);
  });
  samples.reads.push_back(milliseconds_since(start));

  start = Clock::now();
  kst::refresh_projects(loaded.projects, loaded.dismissed_projects, sections, reader);
  samples.refresh.push_back(milliseconds_since(start));

  const kst::EngineDetector detector;
  start = Clock::now();
  for (const kst::EngineEntry& engine : loaded.engines) {
    detector.validate_engine_executable(engine.editor_exe_path);
  }
  samples.editors.push_back(milliseconds_since(start));

  start = Clock::now();
  start = Clock::now();
  const std::string text = kst::format_settings_text(loaded);
  samples.format.push_back(milliseconds_since(start));
  if (text.empty()) {
    std::fprintf(stderr, "the catalogue formatted to nothing\n");
  }

  // What a start-up that imported something pays on top: the file written
  // and flushed to disk.
  start = Clock::now();
  std::wstring error;
  store.save_settings(loaded, error);
  samples.save.push_back(milliseconds_since(start));
}

bool measure(const char* name, int new_folders, Spelling spelling, Figures& figures) {
  const fs::path root =
      fs::temp_directory_path() / ("kst-bench-catalogue-" + std::to_string(std::random_device()()));
  fs::remove_all(root);
  const Catalogue catalogue = build_catalogue(root, new_folders, spelling);
  kst::platform::set_environment_variable(L"APPDATA", kst::platform::path_text(root / "appdata"));

  const kst::SettingsStore store;
  const kst::ProjectFileReader reader;
  Samples samples;
  bool ok = true;
  for (int run = 0; run <= kRuns && ok; ++run) {  // run 0 warms the caches and is not counted
    Clock::time_point start = Clock::now();
    std::size_t read = 0;
    for (const kst::ProjectEntry& project : catalogue.registered) {
      std::string content;
      read += kst::platform::read_file_bytes(
                  kst::platform::join_path(project.project_root_path, L"project.godot"), content)
                  ? 1
                  : 0;
    }
    const double bytes = milliseconds_since(start);
    start = Clock::now();
    for (const kst::ProjectEntry& project : catalogue.registered) {
      read += reader.read_project_file(project.project_root_path).loaded ? 1 : 0;
    }
    const double parsed = milliseconds_since(start);

    std::wstring error;
    ok = read == 2 * catalogue.registered.size() &&
         store.save_settings(catalogue.registered, catalogue.engines, error);
    start = Clock::now();
    const kst::HubState hub;
    const double startup = milliseconds_since(start);
    ok = ok && hub.projects.size() == catalogue.projects_after &&
         hub.engines.size() == catalogue.engines.size();
    ok = ok && store.save_settings(catalogue.registered, catalogue.engines, error);
    if (run > 0) {
      samples.bytes.push_back(bytes);
      samples.reader.push_back(parsed);
      samples.startup.push_back(startup);
      time_steps(store, samples);
    }
  }
  fs::remove_all(root);
  if (!ok) {
    std::fprintf(stderr, "%s: the catalogue did not come out as expected\n", name);
    return false;
  }
  figures = {median(samples.bytes),    median(samples.reader),  median(samples.startup),
             median(samples.settings), median(samples.list),    median(samples.identities),
             median(samples.reads),    median(samples.refresh), median(samples.editors),
             median(samples.format),   median(samples.save)};
  return true;
}

}  // namespace

int main() {
  std::printf("start-up with %d registered projects and %d editors, medians of %d runs (warm file cache)\n",
              kRegistered, kEditors, kRuns);
  kst::bench::print_load_average("before");
  const struct {
    const char* name;
    int new_folders;
    Spelling spelling;
    double goal;
  } scenarios[] = {{"same list", 0, doubled_separators, 1.5},
                   {"other path", 0, other_path, 1.5},
                   {"new half", 500, doubled_separators, 2.0}};
  std::vector<std::pair<const char*, Figures>> results;
  std::printf("%-10s %10s %10s %12s %10s %10s\n", "catalogue", "bytes ms", "reader ms", "start-up ms",
              "x bytes", "x reader");
  for (const auto& scenario : scenarios) {
    Figures figures;
    if (!measure(scenario.name, scenario.new_folders, scenario.spelling, figures)) {
      return 1;
    }
    std::printf("%-10s %10.2f %10.2f %12.2f %9.2fx %9.2fx\n", scenario.name, figures.bytes, figures.reader,
                figures.startup, figures.startup / figures.bytes, figures.startup / figures.reader);
    results.emplace_back(scenario.name, figures);
  }
  std::printf("\nsteps, each timed alone (ms):\n%-10s %9s %9s %11s %9s %9s %9s %9s\n", "catalogue",
              "settings", "list", "identities", "reads", "refresh", "editors", "format");
  for (const auto& [name, f] : results) {
    std::printf("%-10s %9.2f %9.2f %11.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n", name, f.settings, f.list,
                f.identities, f.reads, f.refresh, f.editors, f.format, f.save);
  }
  std::printf("\n");
  for (std::size_t i = 0; i < results.size(); ++i) {
    const std::string what = std::string("start-up (") + results[i].first + ") vs reading the project files:";
    kst::bench::print_goal_at_most(what.c_str(), results[i].second.startup / results[i].second.bytes,
                                   scenarios[i].goal, "x");
  }
  kst::bench::print_load_average("after");
  return 0;
}
