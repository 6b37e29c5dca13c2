// The sizes of 30 installed editors of 20,000 small files each, as the
// Installs page and `kestrune-hub editors` ask for them: cold (every folder
// walked, the cache file missing) and from folder_sizes.json, against
// `du -s` walking the same folders. Then the window's way: the list is shown
// at once (the work on the window's thread before the worker starts) and
// the sizes arrive later from the worker; both times are printed, cold and
// cached.
//
// "Cold" means not in the Hub's cache: the system's own caches of the
// folders are warm, for du as for the Hub, after the tree is made.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bench_report.h"
#include "catalogue/engine_version.h"
#include "hub/editor_sizes_job.h"
#include "hub/folder_size_cache.h"
#include "install/install_records.h"
#include "platform/file_identity.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using kst::bench::Clock;
using kst::bench::median;
using kst::bench::milliseconds_since;

constexpr int kEditors = 30;
constexpr int kFilesPerEditor = 20000;
constexpr int kFilesPerFolder = 200;
constexpr int kColdRounds = 3;
constexpr int kCachedRounds = 7;

struct Tree {
  fs::path root;
  std::vector<kst::EngineEntry> engines;
  std::vector<kst::InstallRecord> records;
  std::wstring cache_file;
};

// The first editor is written file by file; the others hard-link its files
// (each link is a file of its own to a walk, and the tree is made in a few
// seconds rather than a minute).
bool make_tree(Tree& tree) {
  tree.root = fs::temp_directory_path() / ("kst-bench-editor-sizes-" + std::to_string(std::rand()));
  const fs::path first = tree.root / "kestrune-4.0.0-stable";
  std::error_code error;
  for (int i = 0; i < kFilesPerEditor; ++i) {
    const fs::path folder = first / "data" / ("pack" + std::to_string(i / kFilesPerFolder));
    if (i % kFilesPerFolder == 0 && !fs::create_directories(folder, error)) {
      return false;
    }
    std::ofstream file(folder / ("file" + std::to_string(i) + ".bin"), std::ios::binary);
    file << std::string(static_cast<std::size_t>(100 + i % 400), 'k');
    if (!file) {
      return false;
    }
  }
  std::ofstream(first / "kestrune.editor.exe", std::ios::binary) << "MZ";
  for (int e = 0; e < kEditors; ++e) {
    const fs::path folder = tree.root / ("kestrune-4.0." + std::to_string(e) + "-stable");
    if (e > 0) {
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(first)) {
        const fs::path target = folder / fs::relative(entry.path(), first);
        if (entry.is_directory()) {
          fs::create_directories(target, error);
        } else {
          fs::create_directories(target.parent_path(), error);
          fs::create_hard_link(entry.path(), target, error);
        }
        if (error) {
          return false;
        }
      }
    }
    kst::EngineEntry engine;
    engine.editor_exe_path = kst::platform::path_text(folder / "kestrune.editor.exe");
    engine.display_name = kst::platform::path_text(folder.filename());
    engine.engine_version = kst::parse_engine_version(L"4.0." + std::to_wstring(e) + L"-stable");
    engine.available = true;
    kst::InstallRecord record;
    record.install_folder = kst::platform::path_text(folder);
    record.version = engine.engine_version.text;
    record.editor_exe_path = engine.editor_exe_path;
    if (!kst::platform::read_file_identity(record.install_folder, record.identity)) {
      return false;
    }
    tree.engines.push_back(engine);
    tree.records.push_back(record);
  }
  tree.cache_file = kst::platform::path_text(tree.root / "Hub" / "folder_sizes.json");
  return true;
}

// Milliseconds of one call to the Hub's sizes; total bytes in bytes_out.
double hub_sizes(const Tree& tree, std::uint64_t& bytes_out) {
  const Clock::time_point start = Clock::now();
  const std::vector<std::optional<std::uint64_t>> sizes =
      kst::installed_editor_sizes(tree.engines, tree.records, tree.cache_file);
  const double took = milliseconds_since(start);
  bytes_out = 0;
  for (const std::optional<std::uint64_t>& size : sizes) {
    bytes_out += size.value_or(0);
  }
  return took;
}

// Milliseconds of du over the same folders (apparent bytes, hard links
// counted each time, as the Hub counts them).
double du_time(const Tree& tree) {
  std::string command = "du -s -b -l";
  for (const kst::InstallRecord& record : tree.records) {
    command += " '" + kst::platform::wide_to_utf8(record.install_folder) + "'";
  }
  command += " > /dev/null";
  const Clock::time_point start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    return -1;
  }
  return milliseconds_since(start);
}

// The window's way: the work on its thread until the list is shown and the
// worker started, then the wait until the sizes are posted back.
struct WindowTimes {
  double list_shown_ms = 0;
  double sizes_arrived_ms = 0;
};

WindowTimes window_times(const Tree& tree) {
  struct Mailbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::unique_ptr<kst::EditorSizesResult> result;
  };
  auto mailbox = std::make_shared<Mailbox>();
  const Clock::time_point start = Clock::now();
  auto job = std::make_unique<kst::EditorSizesJob>();
  job->engines = tree.engines;
  job->records = tree.records;
  job->cache_file = tree.cache_file;
  job->post_result = [mailbox](kst::EditorSizesResult* record) {
    const std::lock_guard<std::mutex> lock(mailbox->mutex);
    mailbox->result.reset(record);
    mailbox->arrived.notify_one();
    return true;
  };
  if (!kst::start_editor_sizes_worker(std::move(job))) {
    return {};
  }
  WindowTimes times;
  times.list_shown_ms = milliseconds_since(start);
  std::unique_lock<std::mutex> lock(mailbox->mutex);
  mailbox->arrived.wait(lock, [&] { return mailbox->result != nullptr; });
  times.sizes_arrived_ms = milliseconds_since(start);
  return times;
}

}  // namespace

int main() {
  std::printf("%d editors of %d files each (%d in all)\n", kEditors, kFilesPerEditor,
              kEditors * kFilesPerEditor);
  kst::bench::print_load_average("before");
  Tree tree;
  const Clock::time_point made = Clock::now();
  if (!make_tree(tree)) {
    std::printf("the tree could not be made in %s\n", tree.root.string().c_str());
    return 1;
  }
  std::printf("tree made in %.1f s\n", kst::bench::seconds_since(made));

  std::vector<double> cold;
  std::vector<double> du;
  std::uint64_t bytes = 0;
  for (int round = 0; round < kColdRounds; ++round) {
    fs::remove(fs::path(kst::platform::to_path(tree.cache_file)));
    cold.push_back(hub_sizes(tree, bytes));
    du.push_back(du_time(tree));
  }
  std::vector<double> cached;
  std::uint64_t cached_bytes = 0;
  for (int round = 0; round < kCachedRounds; ++round) {
    cached.push_back(hub_sizes(tree, cached_bytes));
  }
  std::printf("total %llu bytes (cached: %llu)\n", static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(cached_bytes));
  std::printf("cold, the Hub walks every folder: median %.1f ms of %d (%.2f us a file)\n", median(cold),
              kColdRounds, median(cold) * 1000.0 / (kEditors * kFilesPerEditor));
  std::printf("du -s -b -l over the same folders: median %.1f ms of %d\n", median(du), kColdRounds);
  std::printf("from folder_sizes.json: median %.2f ms of %d\n", median(cached), kCachedRounds);

  fs::remove(fs::path(kst::platform::to_path(tree.cache_file)));
  const WindowTimes window_cold = window_times(tree);
  std::vector<double> shown;
  std::vector<double> arrived;
  for (int round = 0; round < kCachedRounds; ++round) {
    const WindowTimes times = window_times(tree);
    shown.push_back(times.list_shown_ms);
    arrived.push_back(times.sizes_arrived_ms);
  }
  std::printf("window, cold: list shown after %.2f ms, sizes arrived after %.1f ms\n",
              window_cold.list_shown_ms, window_cold.sizes_arrived_ms);
  std::printf("window, cached: list shown after %.2f ms, sizes arrived after %.2f ms (medians of %d)\n",
              median(shown), median(arrived), kCachedRounds);

  kst::bench::print_goal_at_most("cold sizes against du", median(cold) / median(du), 1.5, "x");
  kst::bench::print_goal_at_most("sizes from the cache", median(cached), 50, " ms");
  kst::bench::print_goal_at_most("list shown while the sizes are measured (cold)", window_cold.list_shown_ms,
                                 16, " ms");
  kst::bench::print_load_average("after");
  std::error_code ignored;
  fs::remove_all(tree.root, ignored);
  return 0;
}
