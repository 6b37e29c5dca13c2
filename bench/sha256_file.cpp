// compute_file_sha256 on a 1 GiB file, side by side with `openssl dgst
// -sha256` and `sha256sum` on the same file (read from the page cache by all
// three). Prints wall times, throughputs and the ratio to openssl.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_report.h"
#include "install/archive_checksum.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "random_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kFileBytes = 1ull << 30;
constexpr int kRounds = 5;

// Runs a shell command, returns its wall time in seconds and the first word
// of its output (the digest for both tools).
double run_command(const std::string& command, std::string& digest) {
  const auto start = Clock::now();
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[512] = {};
  std::string output;
  while (pipe != nullptr && std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
    output += buffer;
  }
  if (pipe != nullptr) {
    pclose(pipe);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  digest = output.substr(0, output.find_first_of(" \n"));
  return seconds;
}

void print_row(const char* name, double seconds) {
  std::printf("%-26s %8.3f s  %8.1f MiB/s\n", name, seconds,
              static_cast<double>(kFileBytes) / (1 << 20) / seconds);
}

}  // namespace

int main() {
  kst::bench::print_load_average("before");
  const fs::path folder = fs::temp_directory_path() / "kst-bench-sha256";
  fs::create_directories(folder);
  const fs::path file = folder / "archive.bin";
  if (!kst::bench::write_random_file(file, kFileBytes, 0x9E3779B97F4A7C15ull)) {
    std::printf("cannot write %s\n", file.c_str());
    return 1;
  }
  std::string ignored;
  run_command("cat '" + file.string() + "' > /dev/null", ignored);  // into the page cache

  // Rounds alternate the three, so that a busy moment hits all alike.
  std::vector<double> hub_times;
  std::vector<double> openssl_times;
  std::vector<double> sha256sum_times;
  std::wstring digest;
  std::string openssl_digest;
  std::string sha256sum_digest;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    std::wstring error;
    digest = kst::compute_file_sha256(kst::platform::path_text(file), error);
    hub_times.push_back(kst::bench::seconds_since(start));
    openssl_times.push_back(run_command("openssl dgst -sha256 -r '" + file.string() + "'", openssl_digest));
    sha256sum_times.push_back(run_command("sha256sum '" + file.string() + "'", sha256sum_digest));
  }
  const double hub_seconds = kst::bench::median(hub_times);
  const double openssl_seconds = kst::bench::median(openssl_times);

  std::printf("SHA-256 of a 1 GiB file (medians of %d rounds, file in the page cache)\n", kRounds);
  print_row("compute_file_sha256", hub_seconds);
  print_row("openssl dgst -sha256", openssl_seconds);
  print_row("sha256sum", kst::bench::median(sha256sum_times));
  kst::bench::print_goal_at_least("throughput vs openssl:", openssl_seconds / hub_seconds, 0.90, "x");
  kst::bench::print_load_average("after");
  const std::string hub_digest = kst::platform::wide_to_utf8(digest);
  std::printf("digests agree: %s\n",
              hub_digest == openssl_digest && hub_digest == sha256sum_digest ? "yes" : "NO");
  fs::remove_all(folder);
  return hub_digest == openssl_digest ? 0 : 1;
}
