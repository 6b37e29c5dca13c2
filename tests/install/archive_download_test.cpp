#include "install/archive_download.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace kst {
namespace {

class ArchiveDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::TestServer::shared().running());
    testing::reset_activity_log();
  }
  void TearDown() override { testing::reset_activity_log(); }

  std::wstring url(const std::wstring& route, const std::wstring& name) const {
    return testing::TestServer::shared().http_origin() + L"/" + route + L"/" + name;
  }

  testing::TempDir temp_;
};

TEST_F(ArchiveDownloadTest, ErrorStatusCreatesNoFile) {
  const std::wstring target = temp_ / L"kst1.zip";
  std::wstring error;
  EXPECT_FALSE(download_release_archive(url(L"files", L"never-published.zip"), target, error, nullptr));
  EXPECT_EQ(L"Release archive returned HTTP 404.", error);
  EXPECT_FALSE(platform::path_exists(target));
  EXPECT_EQ(L"Archive download failed: Release archive returned HTTP 404.",
            testing::read_log_messages().back());
}

TEST_F(ArchiveDownloadTest, TruncatedBodyFailsAndLeavesThePartForTheCaller) {
  const std::wstring name = testing::unique_test_file_name(L".zip");
  ASSERT_TRUE(testing::TestServer::shared().publish(name, std::string(200000, 'a')));
  const std::wstring target = temp_ / L"kst2.zip";
  std::wstring error;
  EXPECT_FALSE(download_release_archive(url(L"truncated", name), target, error, nullptr));
  EXPECT_EQ(L"Failed while downloading release archive.", error);
  EXPECT_EQ(std::string(100000, 'a'), testing::read_file(target));
}

TEST_F(ArchiveDownloadTest, ServerThatIsNotThereFailsToDownload) {
  // Port 1 on the loopback: nothing listens there.
  std::wstring error;
  EXPECT_FALSE(
      download_release_archive(L"http://127.0.0.1:1/archive.zip", temp_ / L"kst3.zip", error, nullptr));
  EXPECT_EQ(L"Failed to download release archive.", error);
  EXPECT_FALSE(platform::path_exists(temp_ / L"kst3.zip"));
}

}  // namespace
}  // namespace kst
