// A full install_release of a 512 MiB archive served by the local fixture
// server, side by side with the shell pipeline
//   curl -o f URL && sha256sum f && 7z x f -o DIR
// on the same archive (7z being Debian's 7zz, which the Hub also runs as "7z"
// beside its executable). Prints wall times and this process's peak RSS.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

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

long peak_rss_kib(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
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
  const std::string digest = first_word_of("sha256sum " + shell_quote(archive));
  run("cat " + shell_quote(archive) + " > /dev/null");  // into the page cache for both runs

  if (!run("python3 " + shell_quote(script) + " start --state-dir " + shell_quote(state) + " >/dev/null")) {
    std::printf("cannot start the fixture server\n");
    return 1;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(http_port(state)) + "/files/release.zip";

  // The shell pipeline.
  const fs::path pipeline_file = work / "pipeline.zip";
  const fs::path pipeline_dir = work / "pipeline";
  auto start = Clock::now();
  const bool pipeline_ok =
      run("curl -s -o " + shell_quote(pipeline_file) + " '" + url + "' && sha256sum " +
          shell_quote(pipeline_file) + " >/dev/null && 7zz x " + shell_quote(pipeline_file) + " -o" +
          shell_quote(pipeline_dir) + " -y >/dev/null");
  const double pipeline_seconds = seconds_since(start);
  fs::remove_all(pipeline_dir);
  fs::remove(pipeline_file);

  // The Hub, with 7-Zip beside its executable and its temporary folder in the work folder.
  const fs::path seven_zip = kst::platform::to_path(kst::platform::executable_folder()) / "7z";
  fs::remove(seven_zip);
  fs::create_symlink("/usr/bin/7zz", seven_zip);
  setenv("TMPDIR", (work / "tmp").c_str(), 1);
  kst::ReleaseInfo release;
  release.version = L"4.2.1-bench";
  release.url = kst::platform::utf8_to_wide(url);
  release.sha256 = kst::platform::utf8_to_wide(digest);
  const fs::path install_dir = work / "kestrune-4.2.1-bench";
  start = Clock::now();
  const kst::ReleaseInstallResult result =
      kst::ReleaseInstaller().install_release(release, kst::platform::path_text(install_dir), nullptr);
  const double hub_seconds = seconds_since(start);
  const long hub_peak = peak_rss_kib(RUSAGE_SELF);
  fs::remove(seven_zip);

  run("python3 " + shell_quote(script) + " stop --state-dir " + shell_quote(state) + " >/dev/null");
  fs::remove_all(work);

  std::printf("Install of a %.0f MiB archive from the local server (one run each)\n",
              static_cast<double>(kPayloadBytes) / (1 << 20));
  std::printf("%-42s %8.3f s  %s\n", "curl -o f && sha256sum f && 7z x f -o DIR", pipeline_seconds,
              pipeline_ok ? "ok" : "FAILED");
  std::printf("%-42s %8.3f s  %s\n", "install_release", hub_seconds,
              result.success ? "ok" : kst::platform::wide_to_utf8(result.message).c_str());
  std::printf("wall time vs pipeline: %.2fx (goal: at most 1.15x)\n", hub_seconds / pipeline_seconds);
  std::printf("peak RSS of this process: %.1f MiB (goal: under 64 MiB; 7-Zip runs as a child)\n",
              static_cast<double>(hub_peak) / 1024.0);
  return result.success && pipeline_ok ? 0 : 1;
}
