// Loading settings.json grows linearly with its size: the time per MiB for
// files of 1, 8 and 64 MiB, each made of project entries whose values hold
// escaped quotes and backslashes (the form that once made the reader
// backtrack), with one hand-edited object at the start. Parsing alone, and
// the whole load (reading the file and testing every path).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_report.h"
#include "catalogue/settings_store.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;

std::string settings_of_size(std::size_t bytes) {
  std::string text = "{\r\n  \"schema_version\": 1,\r\n  \"projects\": [\r\n";
  // Hand-edited: an extra key, and a path of backslashes before it.
  text +=
      R"(    {"name":"Edited","project_root_path":"C:\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k\\l","expected_engine_version":"4.3","favorite":true},)";
  text += "\r\n";
  for (int i = 0; text.size() < bytes; ++i) {
    text += R"(    {"name":"Project \")" + std::to_string(i) +
            R"(\" of the benchmark","project_root_path":"C:\\Users\\me\\Kestrune Projects\\Project )" +
            std::to_string(i) + R"(","expected_engine_version":"4.3"},)" + "\r\n";
  }
  text += "  ],\r\n  \"engines\": [\r\n  ]\r\n}\r\n";
  return text;
}

using kst::bench::median;

// The goal: the time grows linearly with the file, so the largest file's time
// per MiB is at most this many times the smallest one's.
constexpr double kGoalGrowth = 1.5;

}  // namespace

// What the Hub does with the file at start: its bytes read, parsed, and each
// entry looked for on disk.
kst::LoadedSettings load(const kst::SettingsStore& store) {
  std::string bytes;
  kst::LoadedSettings loaded;
  if (store.read_settings_bytes(bytes, loaded)) {
    loaded = kst::parse_settings_text(bytes);
    kst::mark_available(loaded.projects, loaded.engines);
  }
  return loaded;
}

int main() {
  const fs::path root =
      fs::temp_directory_path() / ("kst-bench-settings-" + std::to_string(std::random_device()()));
  fs::create_directories(root / "Kestrune" / "Hub");
  kst::platform::set_environment_variable(L"APPDATA", kst::platform::path_text(root));
  const kst::SettingsStore store;
  kst::bench::print_load_average("before");
  std::vector<double> load_per_mib;
  std::printf("%8s %10s %14s %14s %14s %14s\n", "MiB", "projects", "parse ms", "parse ms/MiB", "load ms",
              "load ms/MiB");
  for (const std::size_t mebibytes : {1, 8, 64}) {
    const std::string text = settings_of_size(mebibytes << 20);
    std::FILE* file = std::fopen((root / "Kestrune" / "Hub" / "settings.json").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::vector<double> parse_ms;
    std::vector<double> load_ms;
    std::size_t projects = 0;
    for (int run = 0; run <= kRuns; ++run) {
      Clock::time_point start = Clock::now();
      projects = kst::parse_settings_text(text).projects.size();
      const double parsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      start = Clock::now();
      const std::size_t loaded = load(store).projects.size();
      const double load = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (loaded != projects) {
        std::fprintf(stderr, "the load found %zu projects, the parse %zu\n", loaded, projects);
        return 1;
      }
      if (run > 0) {
        parse_ms.push_back(parsed);
        load_ms.push_back(load);
      }
    }
    const double size = static_cast<double>(text.size()) / (1 << 20);
    std::printf("%8.1f %10zu %14.2f %14.2f %14.2f %14.2f\n", size, projects, median(parse_ms),
                median(parse_ms) / size, median(load_ms), median(load_ms) / size);
    load_per_mib.push_back(median(load_ms) / size);
  }
  fs::remove_all(root);
  kst::bench::print_goal_at_most("linear growth: load ms per MiB at 64 MiB vs at 1 MiB:",
                                 load_per_mib.back() / load_per_mib.front(), kGoalGrowth, "x");
  kst::bench::print_load_average("after");
  return 0;
}
