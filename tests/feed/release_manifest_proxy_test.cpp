#include <gtest/gtest.h>

#include <string>

#include "feed/release_feed_client.h"
#include "platform/text.h"
#include "support/log_reader.h"
#include "support/proxy_environment.h"
#include "support/test_server.h"

namespace kst {
namespace {

using testing::ProxyEnvironment;
using testing::TestServer;

// A proxy the network puts in the way unasked answers 407 with no address
// known: the text still says what to do.
TEST(ReleaseManifestUnknownProxy, AnswerOf407AsksForTheProxysPassword) {
  ASSERT_TRUE(TestServer::shared().running())
      << "the test server is not running: run this suite through ctest";
  const ProxyEnvironment environment;
  std::string body;
  std::wstring error;
  EXPECT_FALSE(ReleaseFeedClient().request_release_manifest(
      TestServer::shared().https_origin() + L"/status/407", body, error));
  EXPECT_EQ(
      L"The proxy server asks for a user name and password. Set them in the system's proxy settings (or in "
      L"https_proxy as http://user:password@host:port).",
      error);
}

// The proxy comes from the environment in this build; the Windows back end
// takes the system's settings, which a test does not change.
#ifndef _WIN32
class ReleaseManifestProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server().running()) << "the test server is not running: run this suite through ctest";
    testing::reset_activity_log();
  }
  void TearDown() override { testing::reset_activity_log(); }

  static const TestServer& server() { return TestServer::shared(); }

  static std::wstring manifest_url() {
    const std::wstring name = testing::unique_test_file_name(L".json");
    EXPECT_TRUE(server().publish(name, "{}"));
    return server().https_origin() + L"/files/" + name;
  }

  static std::wstring request_error(const std::wstring& url, std::wstring& reason) {
    std::string body;
    std::wstring error;
    EXPECT_FALSE(ReleaseFeedClient().request_release_manifest(url, body, error, nullptr, &reason));
    return error;
  }
};

TEST_F(ReleaseManifestProxyTest, ProxyAskingForAPasswordIsNamedWithoutTheCredentialsGiven) {
  const std::wstring proxy = server().auth_proxy_origin();
  const std::wstring with_wrong_password = L"http://hub:wrong@" + proxy.substr(7);
  struct Case {
    std::wstring variable;
    std::wstring shown;
  };
  for (const Case& c : {Case{proxy, proxy}, Case{with_wrong_password, L"http://***@" + proxy.substr(7)}}) {
    const ProxyEnvironment environment({{L"https_proxy", c.variable}});
    std::wstring reason;
    EXPECT_EQ(L"The proxy server " + c.shown +
                  L" asks for a user name and password. Set them in the system's proxy settings (or in "
                  L"https_proxy as http://user:password@host:port).",
              request_error(manifest_url(), reason));
    EXPECT_NE(std::wstring::npos, reason.find(c.shown)) << platform::wide_to_utf8(reason);
    EXPECT_EQ(std::wstring::npos, reason.find(L"wrong")) << platform::wide_to_utf8(reason);
  }
}

TEST_F(ReleaseManifestProxyTest, ProxyRefusingTheTunnelIsNamedNotTheReleasesHost) {
  const ProxyEnvironment environment({{L"https_proxy", server().refusing_proxy_origin()}});
  std::wstring reason;
  EXPECT_EQ(
      L"The proxy server " + server().refusing_proxy_origin() + L" refused to connect to the releases host.",
      request_error(manifest_url(), reason));
  EXPECT_NE(std::wstring::npos, reason.find(L"403")) << platform::wide_to_utf8(reason);
}

TEST_F(ReleaseManifestProxyTest, ManifestArrivesThroughAProxy) {
  const ProxyEnvironment environment({{L"https_proxy", server().proxy_origin()}});
  std::string body;
  std::wstring error;
  EXPECT_TRUE(ReleaseFeedClient().request_release_manifest(manifest_url(), body, error))
      << platform::wide_to_utf8(error);
  EXPECT_EQ("{}", body);
}
#endif

}  // namespace
}  // namespace kst
