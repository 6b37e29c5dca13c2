// Start-up of the Hub with a large catalogue, against the plain cost of
// reading the registered projects' files.
//
// Catalogue: 1,000 registered projects and one editor. The editor's own
// project list names 1,000 folders: 500 of the registered ones, written
// another way (doubled separators), and 500 new ones. Start-up loads the
// settings, imports the list (skipping the 500 known folders by file
// identity), re-reads all 1,500 projects, re-validates the editor and saves.
// Baseline: reading the 1,000 registered projects' project.godot files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/hub_state.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRegistered = 1000;
constexpr int kListed = 1000;  // half of them registered already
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

struct Setup {
  std::vector<kst::ProjectEntry> registered;
  std::vector<kst::EngineEntry> engines;
  std::vector<std::wstring> baseline_folders;
};

Setup build_catalogue(const fs::path& root) {
  Setup setup;
  for (int i = 0; i < kRegistered + kListed / 2; ++i) {
    write_text(kst::platform::to_path(project_folder(root, i)) / "project.godot", kProjectFile);
  }
  for (int i = 0; i < kRegistered; ++i) {
    kst::ProjectEntry project;
    project.name = L"Benchmark project";
    project.project_root_path = project_folder(root, i);
    project.expected_engine_version = kst::parse_engine_version(L"4.3");
    setup.registered.push_back(project);
    setup.baseline_folders.push_back(project.project_root_path);
  }
  const fs::path editor = root / "editors" / "kestrune-4.3" / "kestrune.editor.exe";
  write_text(editor, "MZ");
  kst::EngineEntry engine;
  engine.display_name = L"kestrune-4.3";
  engine.editor_exe_path = kst::platform::path_text(editor);
  engine.engine_version = kst::parse_engine_version(L"4.3");
  setup.engines.push_back(engine);

  std::string list;
  for (int i = 0; i < kListed; ++i) {
    // Every other listed folder is a registered one; the rest are new.
    const bool known = i % 2 == 0;
    const std::wstring folder =
        known ? other_spelling(project_folder(root, i)) : project_folder(root, kRegistered + i / 2);
    list.append("[").append(kst::platform::wide_to_utf8(folder)).append("]\nfavorite=false\n\n");
  }
  write_text(root / "appdata" / "Kestrune" / "projects.cfg", list);
  return setup;
}

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const fs::path root =
      fs::temp_directory_path() / ("kst-bench-catalogue-" + std::to_string(std::random_device()()));
  fs::remove_all(root);
  const Setup setup = build_catalogue(root);
  kst::platform::set_environment_variable(L"APPDATA", kst::platform::path_text(root / "appdata"));

  const kst::SettingsStore store;
  const kst::ProjectFileReader reader;
  std::vector<double> baseline_ms;
  std::vector<double> startup_ms;
  std::size_t projects_after = 0;
  for (int run = 0; run <= kRuns; ++run) {  // run 0 warms the caches and is not counted
    Clock::time_point start = Clock::now();
    std::size_t loaded = 0;
    for (const std::wstring& folder : setup.baseline_folders) {
      loaded += reader.read_project_file(folder).loaded ? 1 : 0;
    }
    const double baseline = milliseconds_since(start);

    std::wstring error;
    if (!store.save_settings(setup.registered, setup.engines, error)) {
      std::fprintf(stderr, "cannot write the settings: %s\n", kst::platform::wide_to_utf8(error).c_str());
      return 1;
    }
    start = Clock::now();
    const kst::HubState hub;
    const double startup = milliseconds_since(start);
    projects_after = hub.projects.size();
    if (loaded != setup.baseline_folders.size()) {
      std::fprintf(stderr, "baseline read %zu projects only\n", loaded);
      return 1;
    }
    if (run > 0) {
      baseline_ms.push_back(baseline);
      startup_ms.push_back(startup);
    }
  }
  fs::remove_all(root);

  const double baseline = median(baseline_ms);
  const double startup = median(startup_ms);
  const double baseline_best = *std::min_element(baseline_ms.begin(), baseline_ms.end());
  const double startup_best = *std::min_element(startup_ms.begin(), startup_ms.end());
  std::printf("catalogue: %d registered projects, %d listed folders (%d known under another spelling)\n",
              kRegistered, kListed, kListed / 2);
  std::printf("projects after start-up: %zu (expected %d)\n", projects_after, kRegistered + kListed / 2);
  std::printf("                                      median of %d     best of %d\n", kRuns, kRuns);
  std::printf("baseline, read 1,000 project files: %10.2f ms %12.2f ms\n", baseline, baseline_best);
  std::printf("start-up, load + refresh + save:    %10.2f ms %12.2f ms\n", startup, startup_best);
  std::printf("ratio start-up / baseline:          %10.2f    %12.2f    (goal: 3.00 or less)\n",
              startup / baseline, startup_best / baseline_best);
  return projects_after == static_cast<std::size_t>(kRegistered) + static_cast<std::size_t>(kListed / 2) ? 0
                                                                                                         : 1;
}
