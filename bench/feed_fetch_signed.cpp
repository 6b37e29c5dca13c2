// The releases feed fetched from the local fixture server as a signed feed
// (the manifest, then releases.sig, the signature checked, feed-trust.json
// read) against the same fetch of the same manifest unsigned. Prints the
// median wall time of many alternating runs of each and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "feed/feed_signature.h"
#include "hub/feed_origin.h"
#include "platform/paths.h"
#include "platform/signature.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 41;
constexpr int kReleasesPerChannel = 150;

std::string shell_quote(const fs::path& path) { return "'" + path.string() + "'"; }

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// A feed of three channels of kReleasesPerChannel releases each, about the
// size of a real one several years old.
std::string manifest_text() {
  std::string text = "{\"sequence\": 1000, \"expires\": \"2099-01-01T00:00:00Z\"";
  for (const char* channel : {"releases", "pre_releases", "archive"}) {
    text += std::string(", \"") + channel + "\": [";
    for (int i = 0; i < kReleasesPerChannel; ++i) {
      const std::string version = std::to_string(i / 10) + "." + std::to_string(i % 10);
      text.append(i == 0 ? "" : ", ").append("{\"version\": \"4.").append(version);
      text.append("-stable\", \"url\": \"files/kestrune-4.")
          .append(version)
          .append("-stable.zip\", \"sha256\": \"");
      text.append(64, 'c').append("\", \"recommended\": false, \"lts\": false}");
    }
    text += "]";
  }
  return text + "}";
}

bool write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

}  // namespace

int main() {
  const fs::path source_root =
      kst::platform::to_path(kst::platform::executable_folder()) / ".." / ".." / "..";
  const fs::path script = source_root / "tests" / "servers" / "test_server.py";
  const fs::path work = fs::temp_directory_path() / "kst-bench-feed-signed";
  const fs::path state = work / "server";
  fs::remove_all(work);
  fs::create_directories(state / "files");

  const std::string manifest = manifest_text();
  kst::platform::EcdsaP256KeyPair pair;
  kst::FeedSignatureFile signature;
  std::wstring error;
  if (!kst::platform::generate_ecdsa_p256_key_pair(pair, error) ||
      !kst::platform::sign_ecdsa_p256_sha256(pair, manifest, signature.signature, error)) {
    std::printf("cannot sign: %s\n", kst::platform::wide_to_utf8(error).c_str());
    return 1;
  }
  signature.key_id = kst::feed_key_id(pair.public_key);
  write_file(state / "files" / "feed" / "api" / "hub" / "releases", manifest);
  write_file(state / "files" / "feed" / "api" / "hub" / "releases.sig",
             kst::write_feed_signature_file(signature));

  if (!run("python3 " + shell_quote(script) + " start --state-dir " + shell_quote(state) + " >/dev/null")) {
    std::printf("cannot start the fixture server\n");
    return 1;
  }
  const std::wstring origin_url =
      kst::platform::utf8_to_wide("http://127.0.0.1:" + std::to_string(http_port(state)) + "/files/feed");

  kst::FeedOrigin unsigned_origin;
  unsigned_origin.api_base_url = origin_url;
  unsigned_origin.trust = kst::FeedTrustStore(kst::platform::path_text(work / "unsigned-settings"));
  kst::FeedOrigin signed_origin = unsigned_origin;
  signed_origin.trust = kst::FeedTrustStore(kst::platform::path_text(work / "signed-settings"));
  kst::FeedPublicKey key;
  std::wstring reason;
  if (!kst::read_feed_public_key(kst::write_feed_public_key(pair.public_key), key, reason)) {
    std::printf("cannot read the key back\n");
    return 1;
  }
  signed_origin.configured_keys = {key};

  const auto fetch = [&](const kst::FeedOrigin& origin, std::vector<double>& times, bool& ok) {
    kst::ReleaseChannels feed;
    std::wstring failure;
    const auto start = Clock::now();
    const bool fetched = origin.fetch(feed, failure);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ok = ok && fetched && feed.releases.size() == kReleasesPerChannel &&
         feed.signing_key_id.empty() == origin.configured_keys.empty();
  };
  std::vector<double> unsigned_times;
  std::vector<double> signed_times;
  bool unsigned_ok = true;
  bool signed_ok = true;
  // One of each first, out of the count: the first fetch of each writes
  // feed-trust.json or warms the connection path.
  fetch(unsigned_origin, unsigned_times, unsigned_ok);
  fetch(signed_origin, signed_times, signed_ok);
  unsigned_times.clear();
  signed_times.clear();
  for (int i = 0; i < kRuns; ++i) {
    fetch(unsigned_origin, unsigned_times, unsigned_ok);
    fetch(signed_origin, signed_times, signed_ok);
  }
  run("python3 " + shell_quote(script) + " stop --state-dir " + shell_quote(state) + " >/dev/null");
  fs::remove_all(work);

  const double unsigned_median = median(unsigned_times);
  const double signed_median = median(signed_times);
  std::printf("Feed fetch from the local server, %zu-byte manifest, %d releases (median of %d runs each)\n",
              manifest.size(), 3 * kReleasesPerChannel, kRuns);
  std::printf("%-44s %8.2f ms  %s\n", "unsigned feed: manifest", unsigned_median,
              unsigned_ok ? "ok" : "FAILED");
  std::printf("%-44s %8.2f ms  %s\n", "signed feed: manifest, signature, check", signed_median,
              signed_ok ? "ok" : "FAILED");
  std::printf("signed vs unsigned: %.2fx (goal: at most 1.1x)\n", signed_median / unsigned_median);
  return unsigned_ok && signed_ok ? 0 : 1;
}
