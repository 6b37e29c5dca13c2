// Release feed figures: parsing a one-line manifest of 5,000 releases, and
// fetching and parsing it from a local HTTP server (the test server of
// tests/servers, started here for the run). Goal: at most 1 us per release
// for the parse.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_report.h"
#include "feed/release_feed_client.h"
#include "platform/text.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// 5,000 releases in all: 3,000 official, 1,000 pre-releases, 1,000 archive.
constexpr int kReleasesPerChannel[] = {3000, 1000, 1000};
// Seven rounds, so the median is the fourth value once sorted.
constexpr int kRounds = 7;

// Deterministic data: digest character i is the hex digit at (index * 7 + i * 13) % 16 (index 0, i
// = 1 gives 'd'), and digest[64] stays zero to end the string.
std::string release_object(const char* channel, int index) {
  char digest[65] = {};
  for (int i = 0; i < 64; ++i) {
    digest[i] = "0123456789abcdef"[(index * 7 + i * 13) % 16];
  }
  // Index 1234 gives "4.12.34"; the channel prefix keeps versions distinct across the channels.
  const std::string version =
      std::string(channel) + "-4." + std::to_string(index / 100) + "." + std::to_string(index % 100);
  // The URL uses JSON's escaped slashes, so the parser has escapes to decode; every 10th release
  // is recommended and every 3rd is lts.
  return R"({"version":")" + version + R"(","url":"https:\/\/downloads.example.com\/kestrune\/)" + version +
         R"(\/kestrune-)" + version + R"(-windows-x86_64.zip","sha256":")" + digest + R"(","recommended":)" +
         (index % 10 == 0 ? "true" : "false") + R"(,"lts":)" + (index % 3 == 0 ? "true" : "false") + "}";
}

// No whitespace at all, so the whole manifest is a single line; a comma comes before every channel
// but the first.
std::string make_manifest() {
  std::string manifest = "{";
  const char* channels[] = {"releases", "pre_releases", "archive"};
  for (int c = 0; c < 3; ++c) {
    manifest += std::string(c == 0 ? "" : ",") + "\"" + channels[c] + "\":[";
    for (int i = 0; i < kReleasesPerChannel[c]; ++i) {
      manifest += (i == 0 ? "" : ",") + release_object(channels[c], i);
    }
    manifest += "]";
  }
  return manifest + "}";
}

using kst::bench::median;

// Per-release figures are seconds times 1e6 over the count: a 2.5 ms median over 5,000 releases is
// 0.5 us.
void report(const char* what, const std::vector<double>& seconds, std::size_t releases) {
  const double best = *std::min_element(seconds.begin(), seconds.end());
  std::printf("%-34s median %8.2f ms  best %8.2f ms  = %6.3f us per release (median), %6.3f (best)\n", what,
              median(seconds) * 1e3, best * 1e3, median(seconds) * 1e6 / static_cast<double>(releases),
              best * 1e6 / static_cast<double>(releases));
}

// Three passes over the whole text, one per channel name; main compares the sum with the expected
// total.
std::size_t parse_all(const kst::ReleaseFeedClient& client, const std::string& manifest) {
  return client.parse_release_channel(manifest, "releases").size() +
         client.parse_release_channel(manifest, "pre_releases").size() +
         client.parse_release_channel(manifest, "archive").size();
}

// The test server, started for this run in a folder of its own.
class LocalServer {
 public:
  // A random suffix gives each run its own state folder; the script is found from this source
  // file's path at compile time, and started_ is true only when start succeeded and a port was
  // read.
  LocalServer()
      : folder_(fs::temp_directory_path() / ("kst-bench-server-" + std::to_string(std::random_device()()))) {
    script_ =
        (fs::path(__FILE__).parent_path().parent_path() / "tests" / "servers" / "test_server.py").string();
    started_ = run("start") && read_port();
  }
  // Stops the server only when it was started; the error_code form keeps folder removal from
  // throwing in the destructor.
  ~LocalServer() {
    if (started_) {
      run("stop");
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  bool started() const { return started_; }
  std::wstring origin() const { return L"http://127.0.0.1:" + std::to_wstring(port_); }
  // Files go under the folder's files subfolder, which main then requests under the /files path.
  bool publish(const std::string& name, const std::string& bytes) const {
    const fs::path target = folder_ / "files" / name;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.good();
  }

 private:
  bool run(const char* command) const {
    const std::string line =
        "python3 '" + script_ + "' " + command + " --state-dir '" + folder_.string() + "' >/dev/null";
    return std::system(line.c_str()) == 0;
  }
  // Keeps the last http entry found; no entry leaves port_ at 0, which makes started() false.
  bool read_port() {
    std::ifstream ports(folder_ / "ports");
    std::string name;
    unsigned port = 0;
    while (ports >> name >> port) {
      if (name == "http") {
        port_ = port;
      }
    }
    return port_ != 0;
  }

  fs::path folder_;
  std::string script_;
  unsigned port_ = 0;
  bool started_ = false;
};

}  // namespace

int main() {
  kst::bench::print_load_average("before");
  const std::string manifest = make_manifest();
  std::size_t releases = 0;
  for (const int count : kReleasesPerChannel) {
    releases += static_cast<std::size_t>(count);
  }
  std::printf("manifest: one line, %zu bytes, %zu releases\n", manifest.size(), releases);

  const kst::ReleaseFeedClient client;
  // Checks the count once before timing, so no timed round runs on a wrong parse.
  if (parse_all(client, manifest) != releases) {
    std::printf("parse gave the wrong number of releases\n");
    return 1;
  }
  std::vector<double> parse_seconds;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    const std::size_t count = parse_all(client, manifest);
    parse_seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (count != releases) {
      return 1;
    }
  }
  report("parse (three channels)", parse_seconds, releases);
  kst::bench::print_goal_at_most(
      "parse time per release:", median(parse_seconds) * 1e6 / static_cast<double>(releases), 1.0, " us");

  LocalServer server;
  if (!server.started() || !server.publish("bench/api/hub/releases", manifest)) {
    std::printf("fetch and parse: the local test server could not be started\n");
    return 1;
  }
  std::vector<double> request_seconds;
  std::vector<double> fetch_seconds;
  for (int round = 0; round < kRounds; ++round) {
    std::string body;
    std::wstring error;
    auto start = Clock::now();
    // The bare request is timed apart from the full fetch, so the parse's share shows as the
    // difference.
    if (!client.request_release_manifest(server.origin() + L"/files/bench/api/hub/releases", body, error)) {
      std::printf("request failed: %s\n", kst::platform::wide_to_utf8(error).c_str());
      return 1;
    }
    request_seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());

    kst::ReleaseChannels channels;
    start = Clock::now();
    // fetch_release_channels takes the base URL, not the file URL used for the request just above.
    if (!client.fetch_release_channels(server.origin() + L"/files/bench", channels, error)) {
      std::printf("fetch failed: %s\n", kst::platform::wide_to_utf8(error).c_str());
      return 1;
    }
    fetch_seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    // The three channels together must hold every release of the manifest, 5,000 here.
    if (channels.releases.size() + channels.pre_releases.size() + channels.archive.size() != releases) {
      std::printf("fetch gave the wrong number of releases\n");
      return 1;
    }
  }
  report("request only (loopback HTTP)", request_seconds, releases);
  report("fetch and parse (loopback HTTP)", fetch_seconds, releases);
  kst::bench::print_load_average("after");
  return 0;
}
