// The releases feed fetched over loopback as a signed feed (the manifest and
// releases.sig, the signature checked, feed-trust.json read) against the
// same fetch of the same manifest unsigned. Prints the median wall time of
// many alternating runs of each and their ratio, once from a small server of
// its own (a few microseconds a request, as a real web server) and once from
// the tests' Python server, whose own time per request (about half a
// millisecond, one request at a time under its lock) is what the second
// request of a signed feed then mostly measures.
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "bench_report.h"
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

// Wraps the path in single quotes so that spaces in the temporary folder's path survive the
// shell's word splitting when the command reaches std::system.
std::string shell_quote(const fs::path& path) { return "'" + path.string() + "'"; }

// std::system returns an encoded status, so any nonzero exit of the shell, or a failure to run it
// at all, reads as false here.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Reads the "name port" pairs that the fixture server writes to its state folder and returns the
// first port named http, or 0 when the file is missing or has no http line.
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

// Takes the values by copy so that sorting leaves the caller's series as it was; for an even count
// it returns the upper of the two middle values (4 values give index 2), and 0 for none.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// A feed of three channels of kReleasesPerChannel releases each, about the
// size of a real one several years old.
std::string manifest_text() {
  // The sequence and expiry fields come before the channels, so each channel below is appended
  // after a leading comma.
  std::string text = "{\"sequence\": 1000, \"expires\": \"2099-01-01T00:00:00Z\"";
  for (const char* channel : {"releases", "pre_releases", "archive"}) {
    text += std::string(", \"") + channel + "\": [";
    for (int i = 0; i < kReleasesPerChannel; ++i) {
      // i runs 0 to 149, giving "0.0" to "14.9" (i = 37 gives "3.7"), so every version within a
      // channel is distinct.
      const std::string version = std::to_string(i / 10) + "." + std::to_string(i % 10);
      text.append(i == 0 ? "" : ", ").append("{\"version\": \"4.").append(version);
      text.append("-stable\", \"url\": \"files/kestrune-4.")
          .append(version)
          .append("-stable.zip\", \"sha256\": \"");
      // 64 characters, the length of a SHA-256 digest written in hex.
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

// Serves fixed files over HTTP/1.1 on 127.0.0.1, one thread a connection,
// each connection closed after its answer, which waits delay first (the time
// a request takes to cross a network).
class StaticServer {
 public:
  // The address is zeroed, so sin_port is 0 and the system picks a free loopback port, which
  // getsockname then reads back; on any failure the constructor returns early, leaving port_ at 0
  // and no accepter thread.
  StaticServer(std::map<std::string, std::string> files, std::chrono::milliseconds delay)
      : files_(std::move(files)), delay_(delay) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    // Started last, after listener_ and port_ are set, since accept_all reads listener_ from the
    // new thread.
    accepter_ = std::thread([this] { accept_all(); });
  }
  // Shutting the listening socket down makes the accept blocked in accept_all fail, so that loop
  // returns and the join can finish.
  ~StaticServer() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    if (accepter_.joinable()) {
      accepter_.join();
    }
  }
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  int port() const { return port_; }

 private:
  // One detached thread per connection, so a sleeping answer never holds up the next accept; the
  // loop ends only when accept fails.
  void accept_all() {
    for (;;) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) {
        return;
      }
      std::thread([this, connection] { answer(connection); }).detach();
    }
  }

  // Reads until the blank line that ends the headers and ignores anything after it; a peer that
  // closes first just gets its socket closed.
  void answer(int connection) const {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) {
        close(connection);
        return;
      }
      request.append(buffer, static_cast<std::size_t>(got));
    }
    // Each request pays delay_ once, after it is read and before it is answered, so a fetch of n
    // requests waits at least n times delay_.
    std::this_thread::sleep_for(delay_);
    // The target lies between the first two spaces: "GET /feed/api/hub/releases HTTP/1.1" gives
    // "/feed/api/hub/releases", matched exactly against the keys of files_.
    const std::size_t path_start = request.find(' ') + 1;
    const std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);
    const auto found = files_.find(path);
    const std::string body = found == files_.end() ? std::string() : found->second;
    // An unknown path gets a 404 with an empty body and Content-Length 0.
    std::string response = found == files_.end() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n";
    response.append("Content-Length: ").append(std::to_string(body.size()));
    response.append("\r\nConnection: close\r\n\r\n").append(body);
    // Loops over partial sends; MSG_NOSIGNAL turns a peer that has gone into an error return,
    // which ends the loop, instead of a SIGPIPE.
    for (std::size_t sent = 0; sent < response.size();) {
      const ssize_t wrote = send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (wrote <= 0) {
        break;
      }
      sent += static_cast<std::size_t>(wrote);
    }
    close(connection);
  }

  // Only read after construction, so the answer threads share it without a lock.
  std::map<std::string, std::string> files_;
  std::chrono::milliseconds delay_;
  int listener_ = -1;
  int port_ = 0;
  std::thread accepter_;
};

// ok starts true and every fetch ANDs its own outcome into it, so a single bad fetch marks the
// whole measurement as failed.
struct Figures {
  double unsigned_median = 0;
  double signed_median = 0;
  bool ok = true;
};

// Alternating fetches of the origin as an unsigned and as a signed feed.
Figures measure(const std::wstring& origin_url, const kst::FeedPublicKey& key, const fs::path& work) {
  // Both origins point at the same URL; each gets its own trust folder so that state written for
  // the signed feed cannot change the unsigned fetches.
  kst::FeedOrigin unsigned_origin;
  unsigned_origin.api_base_url = origin_url;
  unsigned_origin.trust = kst::FeedTrustStore(kst::platform::path_text(work / "unsigned-settings"));
  // A copy of the unsigned origin, so only the trust folder and the configured key differ between
  // the two.
  kst::FeedOrigin signed_origin = unsigned_origin;
  signed_origin.trust = kst::FeedTrustStore(kst::platform::path_text(work / "signed-settings"));
  signed_origin.configured_keys = {key};
  Figures figures;
  const auto fetch = [&figures](const kst::FeedOrigin& origin, std::vector<double>& times) {
    kst::ReleaseChannels feed;
    std::wstring failure;
    const auto start = Clock::now();
    const bool fetched = origin.fetch(feed, failure);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // Besides the release count, a fetch passes only when a signing key id was reported exactly
    // for the origin that has configured keys.
    figures.ok = figures.ok && fetched && feed.releases.size() == kReleasesPerChannel &&
                 feed.signing_key_id.empty() == origin.configured_keys.empty();
  };
  std::vector<double> unsigned_times;
  std::vector<double> signed_times;
  // One of each first, out of the count: the first signed fetch writes
  // feed-trust.json.
  fetch(unsigned_origin, unsigned_times);
  fetch(signed_origin, signed_times);
  unsigned_times.clear();
  signed_times.clear();
  // Alternating the two keeps a change in machine load from landing on one series alone.
  for (int i = 0; i < kRuns; ++i) {
    fetch(unsigned_origin, unsigned_times);
    fetch(signed_origin, signed_times);
  }
  figures.unsigned_median = median(unsigned_times);
  figures.signed_median = median(signed_times);
  return figures;
}

void report(const char* server, const Figures& figures) {
  // For example, an unsigned median of 1.00 ms and a signed one of 1.08 ms give 1.08, which is
  // then weighed against the 1.1 goal.
  const double ratio = figures.signed_median / figures.unsigned_median;
  std::printf("%s\n", server);
  std::printf("  %-42s %8.2f ms  %s\n", "unsigned feed: manifest", figures.unsigned_median,
              figures.ok ? "ok" : "FAILED");
  std::printf("  %-42s %8.2f ms\n", "signed feed: manifest, signature, check", figures.signed_median);
  kst::bench::print_goal_at_most("  signed vs unsigned:", ratio, 1.1, "x");
}

}  // namespace

int main() {
  // The source tree is taken to be three folders above the executable's own folder.
  const fs::path source_root =
      kst::platform::to_path(kst::platform::executable_folder()) / ".." / ".." / "..";
  const fs::path script = source_root / "tests" / "servers" / "test_server.py";
  const fs::path work = fs::temp_directory_path() / "kst-bench-feed-signed";
  const fs::path state = work / "server";
  // Removing the work folder first keeps trust files and a ports file from an earlier run out of
  // this one.
  fs::remove_all(work);
  fs::create_directories(state / "files");

  const std::string manifest = manifest_text();
  kst::platform::EcdsaP256KeyPair pair;
  kst::FeedSignatureFile signature;
  std::wstring error;
  // A fresh key pair for each run; the signature covers these exact manifest bytes, so the files
  // served below must hold this same string.
  if (!kst::platform::generate_ecdsa_p256_key_pair(pair, error) ||
      !kst::platform::sign_ecdsa_p256_sha256(pair, manifest, signature.signature, error)) {
    std::printf("cannot sign: %s\n", kst::platform::wide_to_utf8(error).c_str());
    return 1;
  }
  signature.key_id = kst::feed_key_id(pair.public_key);
  // Laid out for the Python server, which main reaches under a /files prefix, mirroring the paths
  // that StaticServer serves from its map.
  write_file(state / "files" / "feed" / "api" / "hub" / "releases", manifest);
  write_file(state / "files" / "feed" / "api" / "hub" / "releases.sig",
             kst::write_feed_signature_file(signature));

  kst::FeedPublicKey key;
  std::wstring reason;
  // The public key makes a round trip through its written form, so the origins get the key as a
  // reader of that text would.
  if (!kst::read_feed_public_key(kst::write_feed_public_key(pair.public_key), key, reason)) {
    std::printf("cannot read the key back\n");
    return 1;
  }
  kst::bench::print_load_average("before");
  std::printf("Feed fetch over loopback, %zu-byte manifest, %d releases (median of %d runs each)\n",
              manifest.size(), 3 * kReleasesPerChannel, kRuns);

  const std::map<std::string, std::string> files{
      {"/feed/api/hub/releases", manifest},
      {"/feed/api/hub/releases.sig", kst::write_feed_signature_file(signature)}};
  // The server lives only inside the lambda, so each one is torn down before the next starts, and
  // each run keeps its trust stores in its own subfolder of work.
  const auto served = [&](std::chrono::milliseconds delay, const char* name) {
    const StaticServer server(files, delay);
    return measure(kst::platform::utf8_to_wide("http://127.0.0.1:" + std::to_string(server.port()) + "/feed"),
                   key, work / name);
  };
  const Figures own = served(std::chrono::milliseconds(0), "own");
  report("A server that answers in microseconds:", own);
  const Figures distant = served(std::chrono::milliseconds(20), "distant");
  report("The same server 20 ms away (each answer waits 20 ms):", distant);

  if (!run("python3 " + shell_quote(script) + " start --state-dir " + shell_quote(state) + " >/dev/null")) {
    std::printf("cannot start the fixture server\n");
    return 1;
  }
  // The port is read only after the start command has returned successfully.
  const Figures python = measure(
      kst::platform::utf8_to_wide("http://127.0.0.1:" + std::to_string(http_port(state)) + "/files/feed"),
      key, work / "python");
  run("python3 " + shell_quote(script) + " stop --state-dir " + shell_quote(state) + " >/dev/null");
  fs::remove_all(work);
  report("The tests' Python server (its own time per request counts twice):", python);
  kst::bench::print_load_average("after");
  // The exit status is 1 when any of the three measurements had a failed or wrong fetch.
  return own.ok && distant.ok && python.ok ? 0 : 1;
}
