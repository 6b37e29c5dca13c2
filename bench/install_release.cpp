// A full install_release of a 512 MiB archive served by the local fixture
// server, side by side with the shell pipeline
//   curl -o f URL && openssl dgst -sha256 f && 7z x f -o DIR
// on the same archive (7z being Debian's 7zz, which the Hub also runs as "7z"
// beside its executable); then an install resumed after a connection that
// dropped at half the archive, against a full install over the same route.
// Prints the median wall time of several runs of each and this process's
// peak RSS.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bench_report.h"
#include "install/release_installer.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "random_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kPayloadBytes = 512ull << 20;

std::string shell_quote(const fs::path& path) { return "'" + path.string() + "'"; }

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string first_word_of(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
      output += buffer;
    }
    pclose(pipe);
  }
  return output.substr(0, output.find_first_of(" \n"));
}

// The HTTP port the fixture server wrote to its state folder, or 0.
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

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

using kst::bench::median;

// Where an install's time goes: the seconds from the start to each stage the
// installer reports (its status text up to the first "...", the download's
// figures left out), in order.
using Stages = std::vector<std::pair<std::string, double>>;

std::string stage_name(const std::wstring& status_text) {
  const std::string text = kst::platform::wide_to_utf8(status_text);
  const std::size_t dots = text.find("...");
  return dots == std::string::npos ? text : text.substr(0, dots + 3);
}

// Each stage's median length over the runs, in the order of the first run.
void print_stages(const char* what, const std::vector<Stages>& runs, double total) {
  if (runs.empty()) {
    return;
  }
  std::printf("  where the time of \"%s\" goes (medians, s):\n", what);
  const Stages& first = runs.front();
  for (std::size_t i = 0; i < first.size(); ++i) {
    std::vector<double> lengths;
    for (const Stages& run : runs) {
      if (i < run.size() && run[i].first == first[i].first) {
        const double end = i + 1 < run.size() ? run[i + 1].second : total;
        lengths.push_back(end - run[i].second);
      }
    }
    std::printf("    %-48s %8.3f\n", first[i].first.c_str(), median(lengths));
  }
}

long peak_rss_kib(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  constexpr int kRuns = 3;
  kst::bench::print_load_average("before");
  const fs::path source_root =
      kst::platform::to_path(kst::platform::executable_folder()) / ".." / ".." / "..";
  const fs::path script = source_root / "tests" / "servers" / "test_server.py";
  const fs::path work = fs::temp_directory_path() / "kst-bench-install";
  const fs::path state = work / "server";
  fs::remove_all(work);
  fs::create_directories(work / "staging");
  fs::create_directories(work / "tmp");
  fs::create_directories(state / "files");

  // The archive: the stand-in editor and 512 MiB of incompressible data, stored.
  std::ofstream(work / "staging" / "kestrune.editor.exe") << "editor";
  if (!kst::bench::write_random_file(work / "staging" / "data.bin", kPayloadBytes, 0x2545F4914F6CDD1Dull) ||
      !run("cd " + shell_quote(work / "staging") + " && 7zz a -tzip -mx0 ../release.zip . >/dev/null")) {
    std::printf("cannot build the archive\n");
    return 1;
  }
  fs::remove_all(work / "staging");
  fs::rename(work / "release.zip", state / "files" / "release.zip");
  const fs::path archive = state / "files" / "release.zip";
  const std::uint64_t archive_size = fs::file_size(archive);
  const std::string digest = first_word_of("openssl dgst -sha256 -r " + shell_quote(archive));
  run("cat " + shell_quote(archive) + " > /dev/null");  // into the page cache for every run

  if (!run("python3 " + shell_quote(script) + " start --state-dir " + shell_quote(state) + " >/dev/null")) {
    std::printf("cannot start the fixture server\n");
    return 1;
  }
  const std::string origin = "http://127.0.0.1:" + std::to_string(http_port(state));

  // The shell pipeline.
  const fs::path pipeline_file = work / "pipeline.zip";
  const fs::path pipeline_dir = work / "pipeline";
  std::vector<double> pipeline_times;
  bool pipeline_ok = true;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    pipeline_ok = run("curl -s -o " + shell_quote(pipeline_file) + " '" + origin + "/files/release.zip' && " +
                      "openssl dgst -sha256 " + shell_quote(pipeline_file) + " >/dev/null && 7zz x " +
                      shell_quote(pipeline_file) + " -o" + shell_quote(pipeline_dir) + " -y >/dev/null") &&
                  pipeline_ok;
    pipeline_times.push_back(seconds_since(start));
    fs::remove_all(pipeline_dir);
    fs::remove(pipeline_file);
  }

  // The Hub, with 7-Zip beside its executable and its temporary folder in the work folder.
  const fs::path seven_zip = kst::platform::to_path(kst::platform::executable_folder()) / "7z";
  fs::remove(seven_zip);
  fs::create_symlink("/usr/bin/7zz", seven_zip);
  setenv("TMPDIR", (work / "tmp").c_str(), 1);
  const fs::path install_dir = work / "kestrune-4.2.1-bench";
  kst::ReleaseInstaller installer;
  installer.retry_pauses.clear();  // the resumed case drops once, on purpose
  // One connection, so that the figures stay comparable with earlier runs and
  // with curl (bench_segmented_download measures several).
  installer.max_connections = 1;
  std::wstring failure;
  const auto install = [&](const std::string& route, double* seconds, Stages* stages = nullptr) {
    kst::ReleaseInfo release;
    release.version = L"4.2.1-bench";
    release.url = kst::platform::utf8_to_wide(origin + route);
    release.sha256 = kst::platform::utf8_to_wide(digest);
    const auto start = Clock::now();
    const kst::ReleaseInstallProgressCallback progress = [&](const kst::ReleaseInstallProgress& report) {
      const std::string name = stage_name(report.status_text);
      if (stages != nullptr && (stages->empty() || stages->back().first != name)) {
        stages->emplace_back(name, seconds_since(start));
      }
    };
    const kst::ReleaseInstallResult result =
        installer.install_release(release, kst::platform::path_text(install_dir), progress);
    if (seconds != nullptr) {
      *seconds = seconds_since(start);
    }
    fs::remove_all(install_dir);
    if (!result.success) {
      failure = result.message;
    }
    return result.success;
  };
  std::vector<double> hub_times;
  std::vector<double> full_times;
  std::vector<double> resumed_times;
  std::vector<Stages> full_stages;
  std::vector<Stages> resumed_stages;
  bool hub_ok = true;
  bool resumed_ok = true;
  // A drop after half the archive; the continuation asks for the other half,
  // which is no longer than that, and arrives whole.
  const std::string drop_route = "/ranged-drop/" + std::to_string((archive_size + 1) / 2) + "/release.zip";
  for (int i = 0; i < kRuns; ++i) {
    double seconds = 0;
    hub_ok = install("/files/release.zip", &seconds) && hub_ok;
    hub_times.push_back(seconds);
    hub_ok = install("/ranged/release.zip", &seconds, &full_stages.emplace_back()) && hub_ok;
    full_times.push_back(seconds);
    // The first attempt ends at the drop and keeps its part.
    resumed_ok = !install(drop_route, nullptr) && resumed_ok;
    resumed_ok = install(drop_route, &seconds, &resumed_stages.emplace_back()) && resumed_ok;
    resumed_times.push_back(seconds);
  }
  const long hub_peak = peak_rss_kib(RUSAGE_SELF);
  fs::remove(seven_zip);

  run("python3 " + shell_quote(script) + " stop --state-dir " + shell_quote(state) + " >/dev/null");
  fs::remove_all(work);

  const double pipeline_median = median(pipeline_times);
  const double hub_median = median(hub_times);
  const double full_median = median(full_times);
  const double resumed_median = median(resumed_times);
  std::printf("Install of a %.0f MiB archive from the local server (medians of %d runs each)\n",
              static_cast<double>(kPayloadBytes) / (1 << 20), kRuns);
  std::printf("%-52s %8.3f s  %s\n", "curl -o f && openssl dgst -sha256 f && 7z x f -o DIR", pipeline_median,
              pipeline_ok ? "ok" : "FAILED");
  std::printf("%-52s %8.3f s  %s\n", "install_release", hub_median,
              hub_ok ? "ok" : kst::platform::wide_to_utf8(failure).c_str());
  kst::bench::print_goal_at_most("install_release vs the pipeline:", hub_median / pipeline_median, 1.0, "x");
  std::printf("%-52s %8.3f s\n", "install_release, range route, whole", full_median);
  std::printf("%-52s %8.3f s  %s\n", "install_release, resumed after a drop at half", resumed_median,
              resumed_ok ? "ok" : "FAILED");
  print_stages("whole", full_stages, full_median);
  print_stages("resumed", resumed_stages, resumed_median);
  kst::bench::print_goal_at_most("resumed vs whole:", resumed_median / full_median, 0.6, "x");
  kst::bench::print_goal_at_most("peak RSS of this process (7-Zip runs as a child):",
                                 static_cast<double>(hub_peak) / 1024.0, 64.0, " MiB");
  kst::bench::print_load_average("after");
  return hub_ok && pipeline_ok && resumed_ok ? 0 : 1;
}
