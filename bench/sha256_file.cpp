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

#include "install/archive_checksum.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "random_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kFileBytes = 1ull << 30;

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
  const fs::path folder = fs::temp_directory_path() / "kst-bench-sha256";
  fs::create_directories(folder);
  const fs::path file = folder / "archive.bin";
  if (!kst::bench::write_random_file(file, kFileBytes, 0x9E3779B97F4A7C15ull)) {
    std::printf("cannot write %s\n", file.c_str());
    return 1;
  }
  std::string ignored;
  run_command("cat '" + file.string() + "' > /dev/null", ignored);  // into the page cache

  const auto start = Clock::now();
  std::wstring error;
  const std::wstring digest = kst::compute_file_sha256(kst::platform::path_text(file), error);
  const double hub_seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::string openssl_digest;
  const double openssl_seconds =
      run_command("openssl dgst -sha256 -r '" + file.string() + "'", openssl_digest);
  std::string sha256sum_digest;
  const double sha256sum_seconds = run_command("sha256sum '" + file.string() + "'", sha256sum_digest);

  std::printf("SHA-256 of a 1 GiB file (one run each, file in the page cache)\n");
  print_row("compute_file_sha256", hub_seconds);
  print_row("openssl dgst -sha256", openssl_seconds);
  print_row("sha256sum", sha256sum_seconds);
  std::printf("throughput vs openssl: %.2fx (goal: at least 0.90x)\n", openssl_seconds / hub_seconds);
  const std::string hub_digest = kst::platform::wide_to_utf8(digest);
  std::printf("digests agree: %s\n",
              hub_digest == openssl_digest && hub_digest == sha256sum_digest ? "yes" : "NO");
  fs::remove_all(folder);
  return hub_digest == openssl_digest ? 0 : 1;
}
