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
#include <iterator>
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

// The path of a data file of an editor's folder.
fs::path data_file(const fs::path& editor, int i) {
  return editor / "data" / ("pack" + std::to_string(i / kFilesPerFolder)) /
         ("file" + std::to_string(i) + ".bin");
}

// The first editor's data is written file by file; the others hard-link it
// (each link is a file of its own to a walk, and the tree is made in
// seconds rather than a minute). Each editor's executable is a file of its
// own: the Hub tells its installs apart by their editors' file identity.
bool make_tree(Tree& tree) {
  tree.root = fs::temp_directory_path() / ("kst-bench-editor-sizes-" + std::to_string(std::rand()));
  const fs::path first = tree.root / "kestrune-4.0.0-stable";
  std::error_code error;
  for (int e = 0; e < kEditors; ++e) {
    const fs::path folder = tree.root / ("kestrune-4.0." + std::to_string(e) + "-stable");
    for (int i = 0; i < kFilesPerEditor; ++i) {
      const fs::path file = data_file(folder, i);
      if (i % kFilesPerFolder == 0 && !fs::create_directories(file.parent_path(), error)) {
        return false;
      }
      if (e == 0) {
        std::ofstream out(file, std::ios::binary);
        out << std::string(static_cast<std::size_t>(100 + i % 400), 'k');
        if (!out) {
          return false;
        }
      } else if (fs::create_hard_link(data_file(first, i), file, error); error) {
        return false;
      }
    }
    std::ofstream(folder / "kestrune.editor.exe", std::ios::binary) << "MZ";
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

// The folders the cache file holds: one per editor when each was measured.
std::size_t folders_in_cache(const Tree& tree) {
  std::ifstream file(kst::platform::to_path(tree.cache_file), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<kst::FolderSizeEntry> entries;
  return kst::parse_folder_sizes(bytes, entries) ? entries.size() : 0;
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

  // Each round as the window asks: the list is shown as soon as the worker
  // is started, the sizes arrive when it posts them. Cold rounds start
  // without the cache file.
  std::vector<double> cold_shown;
  std::vector<double> cold;
  std::vector<double> du;
  for (int round = 0; round < kColdRounds; ++round) {
    fs::remove(fs::path(kst::platform::to_path(tree.cache_file)));
    const WindowTimes times = window_times(tree);
    cold_shown.push_back(times.list_shown_ms);
    cold.push_back(times.sizes_arrived_ms);
    du.push_back(du_time(tree));
  }
  const std::size_t measured = folders_in_cache(tree);
  std::vector<double> cached_shown;
  std::vector<double> cached;
  for (int round = 0; round < kCachedRounds; ++round) {
    const WindowTimes times = window_times(tree);
    cached_shown.push_back(times.list_shown_ms);
    cached.push_back(times.sizes_arrived_ms);
  }
  std::uint64_t bytes = 0;
  hub_sizes(tree, bytes);
  std::printf("total %llu bytes, %zu folders measured\n", static_cast<unsigned long long>(bytes), measured);
  std::printf(
      "cold, the Hub walks every folder: sizes after %.1f ms (median of %d; %.2f us a file); "
      "list shown after %.2f ms\n",
      median(cold), kColdRounds, median(cold) * 1000.0 / (kEditors * kFilesPerEditor), median(cold_shown));
  std::printf("du -s -b -l over the same folders: %.1f ms (median of %d)\n", median(du), kColdRounds);
  std::printf("from folder_sizes.json: sizes after %.2f ms (median of %d); list shown after %.2f ms\n",
              median(cached), kCachedRounds, median(cached_shown));

  kst::bench::print_goal_at_most("cold sizes against du", median(cold) / median(du), 1.5, "x");
  kst::bench::print_goal_at_most("sizes from the cache", median(cached), 50, " ms");
  kst::bench::print_goal_at_most("list shown while the sizes are measured (cold)", median(cold_shown), 16,
                                 " ms");
  kst::bench::print_load_average("after");
  std::error_code ignored;
  fs::remove_all(tree.root, ignored);
  return 0;
}
