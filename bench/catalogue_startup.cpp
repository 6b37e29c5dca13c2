// Start-up of the Hub with a large catalogue (load, refresh, save), against
// the plain cost of reading the registered projects' files.
//
// Two catalogues of 1,000 registered projects and one editor:
//   same list  the editor's own project list names the same 1,000 folders,
//              written another way (doubled separators): nothing is new;
//   new half   the list names 1,000 folders: 500 of the registered ones,
//              written another way, and 500 new ones (1,500 projects after).
// Start-up loads the settings, imports the list (skipping known folders by
// file identity), re-reads every project, re-validates the editor and saves
// (the file flushed to disk). Two baselines, one after the other in each run:
//   bytes      reading the 1,000 project.godot files' bytes, one by one;
//   reader     reading them with the Hub's project file reader (the bytes and
//              the name and version lines).
// Figures are medians of several runs after a warm-up run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "hub/hub_state.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRegistered = 1000;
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

// The same folder written with every separator doubled.
std::wstring other_spelling(const std::wstring& folder) {
  std::wstring spelled;
  for (const wchar_t c : folder) {
    spelled += c;
    if (c == L'/') {
      spelled += c;
    }
  }
  return spelled;
}

struct Catalogue {
  std::vector<kst::ProjectEntry> registered;
  std::vector<kst::EngineEntry> engines;
  std::size_t projects_after = 0;
};

// The projects, the editor and the editor's list; new_folders of the listed
// folders are new, the others registered ones.
Catalogue build_catalogue(const fs::path& root, int new_folders) {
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
  const fs::path editor = root / "editors" / "kestrune-4.3" / "kestrune.editor.exe";
  write_text(editor, "MZ");
  kst::EngineEntry engine;
  engine.display_name = L"kestrune-4.3";
  engine.editor_exe_path = kst::platform::path_text(editor);
  engine.engine_version = kst::parse_engine_version(L"4.3");
  catalogue.engines.push_back(engine);

  std::string list;
  for (int i = 0; i < kRegistered; ++i) {
    const bool known = i >= 2 * new_folders || i % 2 == 0;
    const std::wstring folder =
        known ? other_spelling(project_folder(root, i)) : project_folder(root, kRegistered + i / 2);
    list.append("[").append(kst::platform::wide_to_utf8(folder)).append("]\nfavorite=false\n\n");
  }
  write_text(root / "appdata" / "Kestrune" / "projects.cfg", list);
  catalogue.projects_after = static_cast<std::size_t>(kRegistered) + static_cast<std::size_t>(new_folders);
  return catalogue;
}

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Figures {
  double bytes = 0;
  double reader = 0;
  double startup = 0;
};

bool measure(const char* name, int new_folders, Figures& figures) {
  const fs::path root =
      fs::temp_directory_path() / ("kst-bench-catalogue-" + std::to_string(std::random_device()()));
  fs::remove_all(root);
  const Catalogue catalogue = build_catalogue(root, new_folders);
  kst::platform::set_environment_variable(L"APPDATA", kst::platform::path_text(root / "appdata"));

  const kst::SettingsStore store;
  const kst::ProjectFileReader reader;
  std::vector<double> bytes_ms;
  std::vector<double> reader_ms;
  std::vector<double> startup_ms;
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
    ok = ok && hub.projects.size() == catalogue.projects_after;
    if (run > 0) {
      bytes_ms.push_back(bytes);
      reader_ms.push_back(parsed);
      startup_ms.push_back(startup);
    }
  }
  fs::remove_all(root);
  if (!ok) {
    std::fprintf(stderr, "%s: the catalogue did not come out as expected\n", name);
    return false;
  }
  figures = {median(bytes_ms), median(reader_ms), median(startup_ms)};
  return true;
}

}  // namespace

int main() {
  std::printf("start-up with %d registered projects, medians of %d runs (warm file cache)\n", kRegistered,
              kRuns);
  std::printf("%-10s %12s %12s %12s %14s %14s\n", "catalogue", "bytes ms", "reader ms", "start-up ms",
              "x bytes", "x reader");
  const struct {
    const char* name;
    int new_folders;
  } scenarios[] = {{"same list", 0}, {"new half", 500}};
  for (const auto& scenario : scenarios) {
    Figures figures;
    if (!measure(scenario.name, scenario.new_folders, figures)) {
      return 1;
    }
    std::printf("%-10s %12.2f %12.2f %12.2f %13.2fx %13.2fx\n", scenario.name, figures.bytes, figures.reader,
                figures.startup, figures.startup / figures.bytes, figures.startup / figures.reader);
  }
  std::printf("goal: start-up at most 1.5x the time of reading the 1,000 project files\n");
  return 0;
}
