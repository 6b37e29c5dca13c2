#include "install/archive_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "install/archive_checksum.h"
#include "platform/file_tree.h"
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
  const ArchiveDownloadOptions no_retries_ = [] {
    ArchiveDownloadOptions options;
    options.retry_pauses.clear();
    return options;
  }();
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

TEST_F(ArchiveDownloadTest, DroppedBodyWithoutAValidatorFailsAndRemovesThePart) {
  const std::wstring target = temp_ / L"kst2.zip";
  std::wstring error;
  EXPECT_FALSE(download_release_archive(url(L"truncated", publish(std::string(200000, 'a'))), target,
                                        downloaded_, error, nullptr, no_retries_));
  EXPECT_EQ(L"Failed while downloading release archive.", error);
  EXPECT_FALSE(downloaded_.resumable);
  EXPECT_FALSE(platform::path_exists(target));
}

TEST_F(ArchiveDownloadTest, ServerThatIsNotThereFailsToDownload) {
  // Port 1 on the loopback: nothing listens there.
  std::wstring error;
  EXPECT_FALSE(download_release_archive(L"http://127.0.0.1:1/archive.zip", temp_ / L"kst3.zip", downloaded_,
                                        error, nullptr, no_retries_));
  EXPECT_EQ(L"Failed to download release archive.", error);
  EXPECT_FALSE(platform::path_exists(temp_ / L"kst3.zip"));
}

TEST_F(ArchiveDownloadTest, WhateverStandsAtTheNameIsReplacedAndNeverWrittenThrough) {
  // A file, and (natively, where a test may make one) a link planted at the
  // archive's name, leading to a file elsewhere: both go, the link's target
  // stays as it was.
  const std::wstring name = publish("archive bytes");
  const std::wstring existing = temp_ / L"kst4.zip";
  ASSERT_TRUE(testing::write_file(existing, "an old file"));
  std::wstring error;
  EXPECT_TRUE(download_release_archive(url(L"files", name), existing, downloaded_, error, nullptr));
  EXPECT_EQ("archive bytes", testing::read_file(existing));
#ifndef _WIN32
  const std::wstring victim = temp_ / L"victim.txt";
  ASSERT_TRUE(testing::write_file(victim, "precious"));
  const std::wstring planted = temp_ / L"kst5.zip";
  std::filesystem::create_symlink(platform::to_path(victim), platform::to_path(planted));
  EXPECT_TRUE(download_release_archive(url(L"files", name), planted, downloaded_, error, nullptr));
  EXPECT_EQ(platform::EntryKind::file, platform::entry_kind(planted));
  EXPECT_EQ("archive bytes", testing::read_file(planted));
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

// 300,000 bytes that differ from place to place, so that a part appended at
// the wrong offset changes the digest.
std::string numbered_bytes() {
  std::string bytes;
  for (int i = 0; bytes.size() < 300000; ++i) {
    bytes += std::to_string(i) + ",";
  }
  bytes.resize(300000);
  return bytes;
}

std::wstring digest_of(const std::string& bytes, const testing::TempDir& temp) {
  const std::wstring path = temp / L"expected.bin";
  EXPECT_TRUE(testing::write_file(path, bytes));
  std::wstring error;
  return compute_file_sha256(path, error);
}

class ResumedDownloadTest : public ArchiveDownloadTest {
 protected:
  void SetUp() override {
    ArchiveDownloadTest::SetUp();
    name_ = publish(body_);
    name_text_ = platform::wide_to_utf8(name_);
  }

  // Leaves the first 100,000 bytes on disk, as a dropped download does.
  void leave_a_part() {
    std::wstring error;
    ASSERT_FALSE(download_release_archive(url(L"ranged-drop/100000", name_), target_, downloaded_, error,
                                          nullptr, no_retries_));
    ASSERT_TRUE(downloaded_.resumable);
    ASSERT_EQ(body_.substr(0, 100000), testing::read_file(target_));
    ASSERT_TRUE(platform::path_exists(resume_state_path(target_)));
  }

  void expect_whole_archive() {
    EXPECT_EQ(body_, testing::read_file(target_));
    EXPECT_EQ(body_.size(), downloaded_.size);
    EXPECT_EQ(digest_of(body_, temp_), downloaded_.sha256);
    EXPECT_FALSE(platform::path_exists(resume_state_path(target_)));
  }

  const std::string body_ = numbered_bytes();
  std::wstring name_;
  std::string name_text_;
  const std::wstring target_ = temp_ / L"kst6.zip";
};

TEST_F(ResumedDownloadTest, PartIsContinuedWithARangeRequestAndTheDigestCoversTheWhole) {
  for (const wchar_t* route : {L"ranged", L"ranged-lm"}) {
    SCOPED_TRACE(platform::wide_to_utf8(route));
    leave_a_part();
    std::wstring error;
    ASSERT_TRUE(
        download_release_archive(url(route, name_), target_, downloaded_, error, nullptr, no_retries_))
        << platform::wide_to_utf8(error);
    expect_whole_archive();
    std::string path = "/";
    path += platform::wide_to_utf8(route);
    path += "/";
    path += name_text_;
    const std::vector<std::string> requests = testing::TestServer::shared().noted_requests(path);
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(std::string::npos, requests.back().find(" bytes=100000- ")) << requests.back();
    std::filesystem::remove(platform::to_path(target_));
  }
}

TEST_F(ResumedDownloadTest, RetriesContinueWhereTheConnectionDropped) {
  ArchiveDownloadOptions options;
  options.retry_pauses.assign(4, std::chrono::milliseconds(1));
  std::vector<std::wstring> statuses;
  const ReleaseInstallProgressCallback progress = [&](const ReleaseInstallProgress& report) {
    statuses.push_back(report.status_text);
  };
  std::wstring error;
  // Each answer brings 100,000 more bytes: three requests in all.
  ASSERT_TRUE(download_release_archive(url(L"ranged-drop/100000", name_), target_, downloaded_, error,
                                       progress, options))
      << platform::wide_to_utf8(error);
  expect_whole_archive();
  const std::vector<std::wstring> log = testing::read_log_messages();
  EXPECT_TRUE(testing::log_has_message(
      log, L"Retrying download (1 of 4) after: Failed while downloading release archive."));
  EXPECT_TRUE(testing::log_has_message(
      log, L"Retrying download (2 of 4) after: Failed while downloading release archive."));
  EXPECT_EQ(L"", testing::log_message_starting_with(log, L"Retrying download (3 of 4)"));
  EXPECT_NE(statuses.end(), std::find(statuses.begin(), statuses.end(), L"Retrying download (2 of 4)..."));
}

TEST_F(ResumedDownloadTest, ServerErrorsAreRetriedAndThenReported) {
  ArchiveDownloadOptions options;
  options.retry_pauses.assign(3, std::chrono::milliseconds(1));
  std::wstring error;
  ASSERT_TRUE(download_release_archive(url(L"flaky/2", name_), target_, downloaded_, error, nullptr, options))
      << platform::wide_to_utf8(error);
  expect_whole_archive();
  EXPECT_FALSE(download_release_archive(url(L"flaky/9", name_), temp_ / L"kst7.zip", downloaded_, error,
                                        nullptr, options));
  EXPECT_EQ(L"Release archive returned HTTP 503.", error);
  EXPECT_TRUE(testing::log_has_message(
      testing::read_log_messages(), L"Retrying download (3 of 3) after: Release archive returned HTTP 503."));
}

TEST_F(ResumedDownloadTest, PartThatCannotBeContinuedIsReplaced) {
  struct Case {
    const char* name;
    const wchar_t* route;
    std::string validator;  // written over the part's state; empty keeps it
    std::string part;       // written over the part; empty keeps it
    const wchar_t* log;
  };
  const std::vector<Case> cases = {
      {"server that ignores ranges", L"ranged-ignore", "", "",
       L"The server sent the whole archive again; the download starts over."},
      {"archive changed on the server", L"ranged", "\"another\"", "",
       L"The server sent the whole archive again; the download starts over."},
      {"part as long as the archive", L"ranged", "", numbered_bytes() + "x",
       L"The server cannot continue the download. The download starts over."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::reset_activity_log();
    leave_a_part();
    if (!c.validator.empty()) {
      ASSERT_TRUE(testing::write_file(resume_state_path(target_), c.validator));
    }
    if (!c.part.empty()) {
      ASSERT_TRUE(testing::write_file(target_, c.part));
    }
    std::wstring error;
    ASSERT_TRUE(
        download_release_archive(url(c.route, name_), target_, downloaded_, error, nullptr, no_retries_))
        << platform::wide_to_utf8(error);
    expect_whole_archive();
    EXPECT_TRUE(testing::log_has_message(testing::read_log_messages(), c.log));
    std::filesystem::remove(platform::to_path(target_));
  }
}

TEST_F(ResumedDownloadTest, CancelStopsAtOnceAndKeepsWhatCanBeContinued) {
  struct Case {
    const char* name;
    std::wstring url;
    std::chrono::milliseconds pause;  // before the one retry
    bool resumable;
  };
  const std::vector<Case> cases = {
      // Cancelled while the server holds the connection without sending.
      {"during a stall", url(L"stall", name_), std::chrono::milliseconds(1), false},
      // Cancelled while waiting to retry, a part with a validator on disk.
      {"during a pause", url(L"ranged-drop/100000", name_), std::chrono::minutes(10), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::CancelToken cancel;
    ArchiveDownloadOptions options;
    options.cancel = &cancel;
    options.retry_pauses = {c.pause};
    std::thread canceller([&cancel] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      cancel.request();
    });
    std::wstring error;
    downloaded_ = DownloadedArchive();
    EXPECT_FALSE(download_release_archive(c.url, target_, downloaded_, error, nullptr, options));
    canceller.join();
    EXPECT_TRUE(downloaded_.cancelled);
    EXPECT_EQ(L"The download was cancelled.", error);
    EXPECT_EQ(c.resumable, downloaded_.resumable);
    EXPECT_EQ(c.resumable, platform::path_exists(target_));
    discard_partial_download(target_);
  }
}

TEST(ContentRange, ReadsTheFirstByteAndTheTotal) {
  struct Case {
    const wchar_t* text;
    bool valid;
    std::uint64_t first;
    std::uint64_t total;
  };
  const std::vector<Case> cases = {
      {L"bytes 100-299/300", true, 100, 300},
      {L"bytes 0-0/1", true, 0, 1},
      {L"bytes 100-299/*", true, 100, 0},
      {L"bytes 100-99/300", false, 0, 0},
      {L"bytes 100-299/299", false, 0, 0},
      {L"bytes */300", false, 0, 0},
      {L"items 100-299/300", false, 0, 0},
      {L"bytes 100-299/300x", false, 0, 0},
      {L"bytes 99999999999999999999-1/2", false, 0, 0},
  };
  for (const Case& c : cases) {
    std::uint64_t first = 0;
    std::uint64_t total = 0;
    EXPECT_EQ(c.valid, parse_content_range(c.text, first, total)) << platform::wide_to_utf8(c.text);
    if (c.valid) {
      EXPECT_EQ(c.first, first);
      EXPECT_EQ(c.total, total);
    }
  }
}

TEST(RangeValidator, PrefersAStrongEntityTag) {
  EXPECT_EQ(L"\"abc\"", range_validator(L"\"abc\"", L"Mon, 01 Jan 2024 12:00:00 GMT"));
  EXPECT_EQ(L"Mon, 01 Jan 2024 12:00:00 GMT",
            range_validator(L"W/\"abc\"", L"Mon, 01 Jan 2024 12:00:00 GMT"));
  EXPECT_EQ(L"", range_validator(L"W/\"abc\"", L""));
}

}  // namespace
}  // namespace kst
