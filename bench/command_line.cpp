// The command-line program's own cost, as a script pays it: whole processes,
// started and waited for, their output thrown away.
//
//   projects  `kestrune-hub projects --json` with 1,000 registered projects
//             and 20 editors, against `cat` reading settings.json and the
//             1,000 project.godot files (the floor of any listing that looks
//             at every project); the time of reading the same files inside
//             this process is shown beside it;
//   version   `kestrune-hub --version`, against `true` (a process that does
//             nothing).
//
// Figures are medians of several runs after a warm-up run (warm file cache).
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "bench_report.h"
#include "catalogue/settings_store.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using kst::bench::Clock;
using kst::bench::median;
using kst::bench::milliseconds_since;

constexpr int kProjects = 1000;
constexpr int kEditors = 20;
constexpr int kRuns = 15;

const char kProjectFile[] =
    "; Engine configuration file.\n"
    "config_version=5\n"
    "\n"
    "[application]\n"
    "\n"
    "config/name=\"Benchmark project\"\n"
    "run/main_scene=\"res://main.tscn\"\n"
    "config/features=PackedStringArray(\"4.3\", \"Forward Plus\")\n";

bool write_text(const fs::path& path, const std::string& text) {
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  return file.good();
}

// The project files, the editors and a settings.json naming them all; the
// files a listing reads, settings.json first.
std::vector<std::string> build_catalogue(const fs::path& root) {
  std::vector<kst::ProjectEntry> projects;
  std::vector<std::string> files;
  for (int i = 0; i < kProjects; ++i) {
    const fs::path folder = root / "projects" / ("p" + std::to_string(i));
    write_text(folder / "project.godot", kProjectFile);
    files.push_back((folder / "project.godot").string());
    kst::ProjectEntry project;
    project.name = L"Benchmark project";
    project.project_root_path = kst::platform::path_text(folder);
    project.expected_engine_version = kst::parse_engine_version(L"4.3");
    projects.push_back(project);
  }
  std::vector<kst::EngineEntry> engines;
  for (int e = 0; e < kEditors; ++e) {
    const std::string version = "4." + std::to_string(e / 4) + "." + std::to_string(e % 4 + 1);
    const fs::path editor = root / "editors" / ("kestrune-" + version) / "kestrune.editor.exe";
    write_text(editor, "MZ");
    kst::EngineEntry engine;
    engine.display_name = kst::platform::utf8_to_wide("kestrune-" + version);
    engine.editor_exe_path = kst::platform::path_text(editor);
    engine.engine_version = kst::parse_engine_version(kst::platform::utf8_to_wide(version));
    engines.push_back(engine);
  }
  // Every project was opened once: the listing shows each one's editor and
  // time, kept beside the entries.
  for (std::size_t i = 0; i < projects.size(); ++i) {
    projects[i].pinned_editor_exe_path = engines[i % engines.size()].editor_exe_path;
    projects[i].last_opened = L"2026-12-13T22:05:00Z";
  }
  kst::platform::set_environment_variable(L"APPDATA", kst::platform::path_text(root / "appdata"));
  const kst::SettingsStore store;
  std::wstring error;
  if (!store.save_settings(projects, engines, error)) {
    std::fprintf(stderr, "cannot write the catalogue: %s\n", kst::platform::wide_to_utf8(error).c_str());
    return {};
  }
  files.insert(files.begin(), kst::platform::wide_to_utf8(store.settings_file_path()));
  return files;
}

// Runs the program with its output thrown away; the milliseconds from start
// to exit, or a negative figure when it failed.
double run_process(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    return -1;
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return milliseconds_since(start);
}

// The median of kRuns runs after one warm-up run; negative when any failed.
double median_run(const std::vector<std::string>& arguments) {
  std::vector<double> times;
  for (int run = 0; run <= kRuns; ++run) {
    const double ms = run_process(arguments);
    if (ms < 0) {
      std::fprintf(stderr, "%s failed\n", arguments[0].c_str());
      return -1;
    }
    if (run > 0) {
      times.push_back(ms);
    }
  }
  return median(times);
}

// Reading the same files inside this process, one after the other.
double median_read_in_process(const std::vector<std::string>& files) {
  std::vector<double> times;
  for (int run = 0; run <= kRuns; ++run) {
    const Clock::time_point start = Clock::now();
    for (const std::string& file : files) {
      std::string bytes;
      kst::platform::read_file_bytes(kst::platform::utf8_to_wide(file), bytes);
    }
    if (run > 0) {
      times.push_back(milliseconds_since(start));
    }
  }
  return median(times);
}

}  // namespace

int main() {
  const std::string hub =
      kst::platform::wide_to_utf8(kst::platform::executable_folder()) + "/../bin/kestrune-hub";
  const fs::path root =
      fs::temp_directory_path() / ("kst-bench-command-line-" + std::to_string(std::random_device()()));
  const std::vector<std::string> files = build_catalogue(root);
  if (files.empty()) {
    return 1;
  }
  std::printf(
      "kestrune-hub as a script runs it: %d projects, %d editors, medians of %d runs (warm file cache)\n",
      kProjects, kEditors, kRuns);
  kst::bench::print_load_average("before");

  std::vector<std::string> cat{"/bin/cat"};
  cat.insert(cat.end(), files.begin(), files.end());
  const double listing = median_run({hub, "projects", "--json"});
  const double reading = median_run(cat);
  const double in_process = median_read_in_process(files);
  const double version = median_run({hub, "--version"});
  const double nothing = median_run({"/bin/true"});
  fs::remove_all(root);
  if (listing < 0 || reading < 0 || version < 0 || nothing < 0) {
    return 1;
  }
  std::printf("%-52s %8.2f ms\n", "kestrune-hub projects --json", listing);
  std::printf("%-52s %8.2f ms\n", "cat settings.json and the 1,000 project files", reading);
  std::printf("%-52s %8.2f ms\n", "the same files read inside one process", in_process);
  std::printf("%-52s %8.2f ms\n", "kestrune-hub --version", version);
  std::printf("%-52s %8.2f ms\n", "true (a process that does nothing)", nothing);
  kst::bench::print_goal_at_most("projects --json vs cat of the same files:", listing / reading, 2.0, "x");
  kst::bench::print_goal_at_most("kestrune-hub --version:", version, 10.0, " ms");
  kst::bench::print_load_average("after");
  return 0;
}
