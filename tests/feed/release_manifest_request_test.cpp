#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "feed/release_feed_client.h"
#include "platform/text.h"
#include "support/log_reader.h"
#include "support/test_server.h"

namespace kst {
namespace {

using testing::TestServer;

std::string utf8(const std::wstring& text) { return platform::wide_to_utf8(text); }

class ReleaseManifestRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server().running()) << "the test server is not running: run this suite through ctest";
    testing::reset_activity_log();
  }
  void TearDown() override { testing::reset_activity_log(); }

  static const TestServer& server() { return TestServer::shared(); }

  // Publishes bytes for this test and returns the path they are served at
  // in the given mode ("files", "chunked", "truncated", "slow").
  static std::wstring publish(const std::string& bytes, const std::wstring& mode = L"files") {
    const std::wstring name = testing::unique_test_file_name(L".json");
    EXPECT_TRUE(server().publish(name, bytes));
    return L"/" + mode + L"/" + name;
  }

  // Requests url; on success returns the body, on failure the error text.
  struct Outcome {
    bool success = false;
    std::string body;
    std::wstring error;
  };
  static Outcome request(const std::wstring& url, const ReleaseFeedClient& client = ReleaseFeedClient()) {
    Outcome outcome;
    outcome.body = "untouched";
    outcome.success = client.request_release_manifest(url, outcome.body, outcome.error);
    return outcome;
  }

  // A transfer that began and did not complete: the failure, with the
  // reason logged between the start and the failure.
  static void expect_incomplete(const std::wstring& url,
                                const ReleaseFeedClient& client = ReleaseFeedClient()) {
    const Outcome outcome = request(url, client);
    EXPECT_FALSE(outcome.success) << utf8(url);
    EXPECT_EQ(L"Failed to fetch releases from API.", outcome.error) << utf8(url);
    EXPECT_TRUE(outcome.body == "untouched") << "the body is written only on success";
    const std::vector<std::string> lines = testing::read_log_messages_utf8();
    ASSERT_EQ(3u, lines.size()) << utf8(url);
    EXPECT_EQ(0u, lines[1].find("Release manifest transfer did not complete: ")) << lines[1];
    EXPECT_EQ("Release manifest request failed: Failed to fetch releases from API.", lines[2]);
    testing::reset_activity_log();
  }

  // Limits short enough for a test: a second of silence, 1,000 bytes a
  // second over a second and a half.
  static ReleaseFeedClient impatient_client() {
    ReleaseFeedClient client;
    client.limits.silence_timeout = std::chrono::seconds(1);
    client.limits.low_speed_bytes_per_second = 1000;
    client.limits.low_speed_window = std::chrono::milliseconds(1500);
    return client;
  }

  static void expect_log(const std::wstring& url, const std::string& last_line) {
    const std::vector<std::string> lines = testing::read_log_messages_utf8();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Release manifest request started: " + utf8(url), lines[0]);
    EXPECT_EQ(last_line, lines[1]);
  }

  static void expect_failure(const std::wstring& url, const std::wstring& error) {
    const Outcome outcome = request(url);
    EXPECT_FALSE(outcome.success) << utf8(url);
    EXPECT_EQ(error, outcome.error) << utf8(url);
    EXPECT_TRUE(outcome.body == "untouched") << "the body is written only on success";
    expect_log(url, "Release manifest request failed: " + utf8(error));
    testing::reset_activity_log();
  }

  static void expect_success(const std::wstring& url, const std::string& body) {
    const Outcome outcome = request(url);
    ASSERT_TRUE(outcome.success) << utf8(url) << ": " << utf8(outcome.error);
    EXPECT_TRUE(body == outcome.body)
        << utf8(url) << ": " << outcome.body.size() << " bytes instead of " << body.size();
    EXPECT_TRUE(outcome.error.empty());
    expect_log(url, "Release manifest request completed successfully. Bytes: " + std::to_string(body.size()));
    testing::reset_activity_log();
  }
};

const std::string kManifest =
    R"({"releases":[{"version":"4.3-stable","url":"https://example.com/a.zip","sha256":"ab"}],)"
    R"("pre_releases":[],"archive":[]})";

TEST_F(ReleaseManifestRequestTest, ReturnsTheBodyHoweverItIsSent) {
  const std::string large(std::size_t{300} * 1024, 'x');  // more than one read and more than one chunk
  for (const wchar_t* mode : {L"files", L"chunked", L"slow", L"unsized"}) {
    expect_success(server().http_origin() + publish(kManifest, mode), kManifest);
    expect_success(server().http_origin() + publish(large, mode), large);
  }
}

TEST_F(ReleaseManifestRequestTest, NoContentIsSuccessWithAnEmptyBody) {
  expect_success(server().http_origin() + L"/status/204", "");
}

TEST_F(ReleaseManifestRequestTest, TransfersThatDoNotCompleteFail) {
  const std::string bytes(std::size_t{200} * 1024, 'm');
  // Cut short with its length announced.
  expect_incomplete(server().http_origin() + publish(bytes, L"truncated"));
#ifndef _WIN32
  // Chunked and cut mid-way, and chunks that break the encoding. Wine's
  // WinHTTP ends such a body quietly, so the Windows build cannot tell at
  // this level; the manifest's shape check catches it there (see
  // FetchReleaseChannelsTest.BodiesThatAreNotAWholeJsonObjectFail).
  for (const wchar_t* mode : {L"chunked-cut", L"chunked-garbage"}) {
    expect_incomplete(server().http_origin() + publish(bytes, mode));
  }
#endif
  // A server that stops sending, and one that sends a byte a second.
  const ReleaseFeedClient client = impatient_client();
  expect_incomplete(server().http_origin() + publish(bytes, L"stall"), client);
  expect_incomplete(server().http_origin() + publish(bytes, L"drip"), client);
}

TEST_F(ReleaseManifestRequestTest, LimitsEndRequestsThatWouldHangTheHub) {
  // Connected, and never answered.
  const ReleaseFeedClient client = impatient_client();
  const auto started = std::chrono::steady_clock::now();
  const Outcome silent = request(server().http_origin() + L"/silent", client);
  EXPECT_FALSE(silent.success);
  EXPECT_EQ(L"Failed to fetch releases from API.", silent.error);
  testing::reset_activity_log();
  // A body that keeps coming, but not within the whole request's deadline.
  ReleaseFeedClient hurried;
  hurried.limits.deadline = std::chrono::milliseconds(500);
  expect_incomplete(server().http_origin() + publish(kManifest, L"slow"), hurried);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(ReleaseManifestRequestTest, StatusOutsideTwoHundredsFails) {
  expect_failure(server().http_origin() + L"/status/404", L"Releases API returned HTTP 404.");
  expect_failure(server().http_origin() + L"/status/500", L"Releases API returned HTTP 500.");
  expect_failure(server().http_origin() + L"/files/never-published.json", L"Releases API returned HTTP 404.");
}

TEST_F(ReleaseManifestRequestTest, SendsThePathAndQueryAsWrittenWithTheHubsUserAgent) {
  const std::wstring url = server().http_origin() + L"/echo/api/hub/releases?channel=all&x=1";
  const Outcome outcome = request(url);
  ASSERT_TRUE(outcome.success) << utf8(outcome.error);
  const std::vector<std::string> lines = [&outcome] {
    std::vector<std::string> split;
    std::string line;
    for (const char c : outcome.body) {
      if (c == '\n') {
        split.push_back(line);
        line.clear();
      } else {
        line.push_back(c);
      }
    }
    return split;
  }();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("/echo/api/hub/releases?channel=all&x=1", lines[0]);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "User-Agent: KestruneHub/1.0"), lines.end())
      << outcome.body;
}

TEST_F(ReleaseManifestRequestTest, FollowsRedirects) {
  const std::wstring path = publish(kManifest);
  expect_success(server().http_origin() + L"/redirect/302" + path, kManifest);
  expect_success(server().http_origin() + L"/redirect/301" + path, kManifest);
}

TEST_F(ReleaseManifestRequestTest, RequestsThatReachNoServerFail) {
  expect_failure(L"not a url", L"Invalid releases API URL.");
  expect_failure(L"ftp://127.0.0.1/api/hub/releases", L"Invalid releases API URL.");
  // The explicit port is the one connected to: nothing listens on port 1.
  expect_failure(L"http://127.0.0.1:1/api/hub/releases", L"Failed to fetch releases from API.");
  expect_failure(L"http:///api/hub/releases", L"Invalid releases API URL.");
}

// Besides what failed, a failure says where (the address, without its
// credentials) and why, when the system or the server said.
TEST_F(ReleaseManifestRequestTest, AFailureSaysWhereAndWhy) {
  struct Case {
    const char* what;
    std::wstring url;
    std::wstring shown_url;  // how the reason names it
    bool has_why;            // a reason after the address
  };
  const std::wstring missing = server().http_origin() + L"/status/404";
  const std::wstring cut_short = server().http_origin() + publish(kManifest, L"truncated");
  const Case cases[] = {
      {"nothing listens", L"http://127.0.0.1:1/api/hub/releases", L"http://127.0.0.1:1/api/hub/releases",
       true},
      {"credentials are not shown", L"http://user:secret@127.0.0.1:1/api/hub/releases",
       L"http://***@127.0.0.1:1/api/hub/releases", true},
      {"the server's status", missing, missing, false},
      {"the body stops", cut_short, cut_short, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string body;
    std::wstring error;
    std::wstring reason;
    EXPECT_FALSE(ReleaseFeedClient().request_release_manifest(c.url, body, error, nullptr, &reason));
    EXPECT_FALSE(error.empty());
    if (c.has_why) {
      EXPECT_EQ(0u, reason.find(c.shown_url + L": ")) << utf8(reason);
      EXPECT_GT(reason.size(), c.shown_url.size() + 2) << utf8(reason);
    } else {
      EXPECT_EQ(c.shown_url, reason);
    }
    EXPECT_EQ(std::wstring::npos, reason.find(L"secret")) << utf8(reason);
    testing::reset_activity_log();
  }

  // An answer that is no list of releases says so.
  ReleaseChannels channels;
  std::wstring error;
  std::wstring reason;
  const std::wstring base = server().http_origin() + L"/files/" + testing::unique_test_file_name(L"-feed");
  EXPECT_TRUE(server().publish(base.substr(server().http_origin().size() + 7) + L"/api/hub/releases",
                               "<html>Maintenance</html>"));
  EXPECT_FALSE(ReleaseFeedClient().fetch_release_channels(base, channels, error, nullptr, &reason));
  EXPECT_EQ(L"Failed to fetch releases from API.", error);
  EXPECT_EQ(base + L"/api/hub/releases: the answer is not a list of releases.", reason);
}

TEST_F(ReleaseManifestRequestTest, CertificateNobodyTrustsFails) {
  expect_failure(server().untrusted_https_origin() + publish(kManifest),
                 L"Failed to fetch releases from API.");
}

TEST_F(ReleaseManifestRequestTest, HttpsWithATrustedCertificate) {
  if (!server().authority_trusted()) {
    GTEST_SKIP() << "the test authority can be trusted only natively and under Wine";
  }
  expect_success(server().https_origin() + publish(kManifest), kManifest);
  expect_success(server().https_origin() + publish(kManifest, L"chunked"), kManifest);
  // A server whose certificate the authority did not sign stays refused.
  expect_failure(server().untrusted_https_origin() + publish(kManifest),
                 L"Failed to fetch releases from API.");
}

TEST_F(ReleaseManifestRequestTest, BodyOverThirtyTwoMebibytesIsRefused) {
  constexpr std::size_t kLimit = std::size_t{32} * 1024 * 1024;
  std::string bytes(kLimit, 'z');
  expect_success(server().http_origin() + publish(bytes), bytes);
  bytes.push_back('z');
  expect_failure(server().http_origin() + publish(bytes), L"Release manifest is too large.");
  expect_failure(server().http_origin() + publish(bytes, L"chunked"), L"Release manifest is too large.");
}

TEST(ReleaseManifestErrorText, NamesTheStepThatFailed) {
  using platform::HttpError;
  EXPECT_EQ(L"Invalid releases API URL.", release_manifest_error_text(HttpError::invalid_url));
  EXPECT_EQ(L"Failed to initialize WinHTTP.", release_manifest_error_text(HttpError::session));
  EXPECT_EQ(L"Failed to connect to releases host.", release_manifest_error_text(HttpError::connect));
  EXPECT_EQ(L"Failed to create releases request.", release_manifest_error_text(HttpError::request));
  EXPECT_EQ(L"Failed to fetch releases from API.", release_manifest_error_text(HttpError::send_receive));
}

}  // namespace
}  // namespace kst
