#include "install/archive_download.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "platform/text.h"
#include "support/log_reader.h"
#include "support/small_disk.h"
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

  // Publishes bytes under a fresh name and returns it.
  std::wstring publish(const std::string& bytes) const {
    std::wstring name = testing::unique_test_file_name(L".zip");
    EXPECT_TRUE(testing::TestServer::shared().publish(name, bytes));
    return name;
  }

  testing::TempDir temp_;
  DownloadedArchive downloaded_;
};

TEST_F(ArchiveDownloadTest, DigestAndSizeAreThoseOfTheBytesWritten) {
  const std::string body = "abc";
  const std::wstring target = temp_ / L"kst0.zip";
  std::wstring error;
  ASSERT_TRUE(download_release_archive(url(L"chunked", publish(body)), target, downloaded_, error, nullptr))
      << platform::wide_to_utf8(error);
  EXPECT_EQ(body, testing::read_file(target));
  EXPECT_EQ(3u, downloaded_.size);
  EXPECT_EQ(L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", downloaded_.sha256);
  EXPECT_TRUE(testing::log_has_message(testing::read_log_messages(),
                                       L"SHA-256 completed for " + target + L": " + downloaded_.sha256));
}

TEST_F(ArchiveDownloadTest, ErrorStatusCreatesNoFile) {
  const std::wstring target = temp_ / L"kst1.zip";
  std::wstring error;
  EXPECT_FALSE(
      download_release_archive(url(L"files", L"never-published.zip"), target, downloaded_, error, nullptr));
  EXPECT_EQ(L"Release archive returned HTTP 404.", error);
  EXPECT_FALSE(platform::path_exists(target));
  EXPECT_EQ(L"Archive download failed: Release archive returned HTTP 404.",
            testing::read_log_messages().back());
}

TEST_F(ArchiveDownloadTest, TruncatedBodyFailsAndLeavesThePartForTheCaller) {
  const std::wstring target = temp_ / L"kst2.zip";
  std::wstring error;
  EXPECT_FALSE(download_release_archive(url(L"truncated", publish(std::string(200000, 'a'))), target,
                                        downloaded_, error, nullptr));
  EXPECT_EQ(L"Failed while downloading release archive.", error);
  EXPECT_EQ(std::string(100000, 'a'), testing::read_file(target));
}

TEST_F(ArchiveDownloadTest, ServerThatIsNotThereFailsToDownload) {
  // Port 1 on the loopback: nothing listens there.
  std::wstring error;
  EXPECT_FALSE(download_release_archive(L"http://127.0.0.1:1/archive.zip", temp_ / L"kst3.zip", downloaded_,
                                        error, nullptr));
  EXPECT_EQ(L"Failed to download release archive.", error);
  EXPECT_FALSE(platform::path_exists(temp_ / L"kst3.zip"));
}

TEST_F(ArchiveDownloadTest, NothingAlreadyAtTheNameIsOpenedOrChanged) {
  // A file, and (natively, where a test may make one) a link planted at the
  // archive's name, leading to a file elsewhere.
  const std::wstring name = publish("archive bytes");
  const std::wstring existing = temp_ / L"kst4.zip";
  ASSERT_TRUE(testing::write_file(existing, "someone's file"));
  std::wstring error;
  EXPECT_FALSE(download_release_archive(url(L"files", name), existing, downloaded_, error, nullptr));
  EXPECT_EQ(L"Failed to create local archive file.", error);
  EXPECT_EQ("someone's file", testing::read_file(existing));
#ifndef _WIN32
  const std::wstring victim = temp_ / L"victim.txt";
  ASSERT_TRUE(testing::write_file(victim, "precious"));
  const std::wstring planted = temp_ / L"kst5.zip";
  std::filesystem::create_symlink(platform::to_path(victim), platform::to_path(planted));
  EXPECT_FALSE(download_release_archive(url(L"files", name), planted, downloaded_, error, nullptr));
  EXPECT_EQ(L"Failed to create local archive file.", error);
  EXPECT_EQ("precious", testing::read_file(victim));
#endif
}

TEST_F(ArchiveDownloadTest, FullDiskSaysSo) {
  testing::SmallDisk disk(temp_ / L"small", std::size_t{256} * 1024);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  const std::wstring target = temp_ / L"small/kst6.zip";
  std::wstring error;
  EXPECT_FALSE(download_release_archive(url(L"files", publish(std::string(std::size_t{1} << 20, 'z'))),
                                        target, downloaded_, error, nullptr));
  EXPECT_EQ(L"Failed while writing the release archive to disk. There is not enough space on the disk.",
            error);
}

}  // namespace
}  // namespace kst
