// A segmented download (4 connections) against one connection, from the
// local fixture server:
//   - capped: the server sends at most 4 MiB/s on each connection (route
//     /paced/), as a far server or a per-connection limit does; goal: 4
//     connections within 1.2x of a quarter of one connection's time;
//   - uncapped: the server sends as fast as it can (route /ranged/); goal:
//     4 connections no slower than one (at most 1.05x).
// Each figure is the median of several runs; the machine's load
// (/proc/loadavg) is printed before and after, since the two cores are shared.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "install/archive_download.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "random_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr std::uint64_t kCappedBytes = 16ull << 20;
constexpr std::uint64_t kUncappedBytes = 256ull << 20;
constexpr std::uint64_t kCapPerConnection = 4ull << 20;

std::string shell_quote(const fs::path& path) { return "'" + path.string() + "'"; }

int http_port(const fs::path& state) {
  std::ifstream ports(state / "ports");
  std::string name;
  int port = 0;
  while (ports >> name >> port) {
    if (name == "http") {
      return port;
    }
  }
  return 0;
}

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string line;
  std::getline(file, line);
  return line;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// The median time of downloading url over that many connections; negative
// when a download failed.
double time_download(const std::string& url, const fs::path& target, std::size_t connections) {
  kst::ArchiveDownloadOptions options;
  options.max_connections = connections;
  options.segment_threshold = 1u << 20;
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    fs::remove(target);
    kst::DownloadedArchive downloaded;
    std::wstring error;
    const auto start = Clock::now();
    if (!kst::download_release_archive(kst::platform::utf8_to_wide(url), target.wstring(), downloaded, error,
                                       nullptr, options)) {
      std::printf("download failed: %s\n", kst::platform::wide_to_utf8(error).c_str());
      return -1;
    }
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  fs::remove(target);
  return median(times);
}

void print_pair(const char* name, double one, double four, double goal_ratio, const char* goal_text) {
  const double ratio = four / one;
  std::printf(
      "%-10s 1 connection %8.3f s   4 connections %8.3f s   ratio %.3f (goal: %s, at most %.3f)  %s\n", name,
      one, four, ratio, goal_text, goal_ratio, ratio <= goal_ratio ? "met" : "missed");
}

}  // namespace

int main() {
  const fs::path source_root =
      kst::platform::to_path(kst::platform::executable_folder()) / ".." / ".." / "..";
  const fs::path script = source_root / "tests" / "servers" / "test_server.py";
  const fs::path work = fs::temp_directory_path() / "kst-bench-segmented";
  const fs::path state = work / "server";
  fs::remove_all(work);
  fs::create_directories(state / "files");
  if (!kst::bench::write_random_file(state / "files" / "capped.zip", kCappedBytes, 0x9E3779B97F4A7C15ull) ||
      !kst::bench::write_random_file(state / "files" / "uncapped.zip", kUncappedBytes,
                                     0x2545F4914F6CDD1Dull)) {
    std::printf("cannot write the archives\n");
    return 1;
  }
  if (std::system(
          ("python3 " + shell_quote(script) + " start --state-dir " + shell_quote(state) + " >/dev/null")
              .c_str()) != 0) {
    std::printf("cannot start the fixture server\n");
    return 1;
  }
  const std::string origin = "http://127.0.0.1:" + std::to_string(http_port(state));
  const fs::path target = work / "download.zip";
  std::printf("load before: %s\n", load_average().c_str());
  const std::string capped = origin + "/paced/" + std::to_string(kCapPerConnection) + "/capped.zip";
  const double capped_one = time_download(capped, target, 1);
  const double capped_four = time_download(capped, target, 4);
  const std::string uncapped = origin + "/ranged/uncapped.zip";
  const double uncapped_one = time_download(uncapped, target, 1);
  const double uncapped_four = time_download(uncapped, target, 4);
  std::printf("load after:  %s\n", load_average().c_str());
  std::system(
      ("python3 " + shell_quote(script) + " stop --state-dir " + shell_quote(state) + " >/dev/null").c_str());
  fs::remove_all(work);
  if (capped_one < 0 || capped_four < 0 || uncapped_one < 0 || uncapped_four < 0) {
    return 1;
  }
  std::printf(
      "Segmented download, medians of %d runs (%llu MiB capped at %llu MiB/s per connection, %llu MiB "
      "uncapped)\n",
      kRuns, static_cast<unsigned long long>(kCappedBytes >> 20),
      static_cast<unsigned long long>(kCapPerConnection >> 20),
      static_cast<unsigned long long>(kUncappedBytes >> 20));
  // time_4 <= 1.2 * time_1 / 4, as a ratio of time_4 to time_1.
  print_pair("capped", capped_one, capped_four, 1.2 / 4, "1.2x of a quarter");
  print_pair("uncapped", uncapped_one, uncapped_four, 1.05, "no slower than one");
  return 0;
}
