#include <gtest/gtest.h>

#include <string>

#include "install/archive_download.h"
#include "platform/text.h"
#include "support/log_reader.h"
#include "support/proxy_environment.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace kst {
namespace {

using testing::ProxyEnvironment;
using testing::TestServer;

// A proxy the network puts in the way unasked answers 407 with no address
// known: the text still says what to do.
TEST(ArchiveDownloadUnknownProxy, AnswerOf407AsksForTheProxysPassword) {
  ASSERT_TRUE(TestServer::shared().running());
  const ProxyEnvironment environment;
  testing::TempDir temp;
  DownloadedArchive downloaded;
  std::wstring error;
  EXPECT_FALSE(download_release_archive(TestServer::shared().http_origin() + L"/status/407", temp / L"a.zip",
                                        downloaded, error, nullptr));
  EXPECT_EQ(
      L"The proxy server asks for a user name and password. Set them in the system's proxy settings (or in "
      L"https_proxy as http://user:password@host:port).",
      error);
}

// The proxy comes from the environment in this build; the Windows back end
// takes the system's settings, which a test does not change.
#ifndef _WIN32
class ArchiveDownloadProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TestServer::shared().running());
    testing::reset_activity_log();
  }
  void TearDown() override { testing::reset_activity_log(); }

  static std::wstring archive_url() {
    const std::wstring name = testing::unique_test_file_name(L".zip");
    EXPECT_TRUE(TestServer::shared().publish(name, "archive bytes"));
    return TestServer::shared().https_origin() + L"/files/" + name;
  }

  std::wstring download_error() {
    DownloadedArchive downloaded;
    std::wstring error;
    EXPECT_FALSE(download_release_archive(archive_url(), temp_ / L"proxied.zip", downloaded, error, nullptr));
    return error;
  }

  testing::TempDir temp_;
};

TEST_F(ArchiveDownloadProxyTest, ProxyAskingForAPasswordIsNamedAndNotAskedAgain) {
  const ProxyEnvironment environment({{L"https_proxy", TestServer::shared().auth_proxy_origin()}});
  EXPECT_EQ(L"The proxy server " + TestServer::shared().auth_proxy_origin() +
                L" asks for a user name and password. Set them in the system's proxy settings (or in "
                L"https_proxy as http://user:password@host:port).",
            download_error());
  // Asking again without a password gets the same answer: no retry.
  for (const std::wstring& message : testing::read_log_messages()) {
    EXPECT_EQ(std::wstring::npos, message.find(L"Retrying download")) << platform::wide_to_utf8(message);
  }
}

TEST_F(ArchiveDownloadProxyTest, ProxyRefusingTheTunnelIsNamed) {
  const ProxyEnvironment environment({{L"https_proxy", TestServer::shared().refusing_proxy_origin()}});
  ArchiveDownloadOptions no_retries;
  no_retries.retry_pauses.clear();
  DownloadedArchive downloaded;
  std::wstring error;
  EXPECT_FALSE(download_release_archive(archive_url(), temp_ / L"refused.zip", downloaded, error, nullptr,
                                        no_retries));
  EXPECT_EQ(L"The proxy server " + TestServer::shared().refusing_proxy_origin() +
                L" refused to connect to the download host.",
            error);
}
#endif

}  // namespace
}  // namespace kst
