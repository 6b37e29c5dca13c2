// Segmented downloads against the test server: ranges over several
// connections, their faults (a dropped range, a server lying about ranges,
// a cancel, a mirror with other bytes) and their resume across runs.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "install/archive_checksum.h"
#include "install/archive_download.h"
#include "install/mirrored_download.h"
#include "install/segment_plan.h"
#include "platform/cancel_token.h"
#include "platform/file_tree.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace kst {
namespace {

constexpr std::size_t kArchiveSize = std::size_t{1} << 20;
constexpr std::uint64_t kRangeSize = kArchiveSize / 4;

// Bytes that differ from place to place, so that a range written at the
// wrong offset or taken from other bytes changes the digest.
// " bytes=<first>-<last>" as the server notes a range request; last empty
// for an open range. (Appended piece by piece: MinGW's GCC 12 warns wrongly
// about a literal + a temporary string.)
std::string range_request(std::uint64_t first, const std::string& last) {
  std::string text = " bytes=";
  text += std::to_string(first);
  text.push_back('-');
  text += last;
  return text;
}

std::string numbered_bytes(const std::string& tag) {
  std::string bytes;
  for (int i = 0; bytes.size() < kArchiveSize; ++i) {
    bytes += tag + std::to_string(i) + ",";
  }
  bytes.resize(kArchiveSize);
  return bytes;
}

class SegmentedDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::TestServer::shared().running());
    testing::reset_activity_log();
    // The server keeps its files and its request log across runs: a name of
    // this run's own.
    name_ = testing::unique_test_file_name(L"-" + std::to_wstring(std::random_device()()) + L".zip");
    name_text_ = platform::wide_to_utf8(name_);
    ASSERT_TRUE(testing::TestServer::shared().publish(name_, body_));
    // A 1 MiB archive comes in 4 ranges of 256 KiB.
    options_.segment_threshold = kArchiveSize / 4;
    options_.retry_pauses.clear();
    options_.release_version = L"4.3-stable";
  }
  void TearDown() override { testing::reset_activity_log(); }

  std::wstring url(const std::wstring& route) const {
    return testing::TestServer::shared().http_origin() + L"/" + route + L"/" + name_;
  }

  std::wstring digest_of(const std::string& bytes) const {
    const std::wstring path = temp_ / L"expected.bin";
    EXPECT_TRUE(testing::write_file(path, bytes));
    std::wstring error;
    return compute_file_sha256(path, error);
  }

  bool download(const std::wstring& from) {
    downloaded_ = DownloadedArchive();
    return download_release_archive(from, target_, downloaded_, error_, nullptr, options_);
  }

  // The " <Range> <If-Range>" of each request of a route for the archive.
  std::vector<std::string> requests(const std::string& route) const {
    const std::string path = "/" + route + "/" + name_text_ + " ";
    std::vector<std::string> found;
    for (const std::string& line : testing::TestServer::shared().noted_requests(path)) {
      found.push_back(line.substr(path.size() - 1));
    }
    return found;
  }

  static bool has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  std::optional<SegmentPlan> state_plan() const {
    std::string bytes;
    if (!platform::read_file_bytes(resume_state_path(target_), bytes)) {
      return std::nullopt;
    }
    return parse_resume_state(bytes).segments;
  }

  // Leaves a segmented part: every range gets its first 100,000 bytes, then
  // its connection drops and no retry is allowed.
  void leave_a_segmented_part() {
    ASSERT_FALSE(download(url(L"ranged-drop/100000")));
    ASSERT_TRUE(downloaded_.resumable);
    const std::optional<SegmentPlan> plan = state_plan();
    ASSERT_TRUE(plan.has_value());
    ASSERT_EQ(4u, plan->ranges.size());
    ASSERT_GT(bytes_done(*plan), 0u);
  }

  // Writes a part as a segmented download leaves it: the archive's bytes
  // where line says they are done, zeros elsewhere, and the resume state
  // with the test server's ETag of the archive (the start of its SHA-256).
  void write_segmented_part(const std::string& line) {
    const std::optional<SegmentPlan> plan = parse_segments_line(line);
    ASSERT_TRUE(plan.has_value());
    std::string part(body_.size(), '\0');
    for (const SegmentRange& range : plan->ranges) {
      part.replace(range.first, range.done_end - range.first, body_, range.first,
                   range.done_end - range.first);
    }
    ASSERT_TRUE(testing::write_file(target_, part));
    std::string state = "\"";
    state += platform::wide_to_utf8(digest_of(body_)).substr(0, 16);
    state += "\"\n4.3-stable\n";
    state += line;
    ASSERT_TRUE(testing::write_file(resume_state_path(target_), state));
  }

  void expect_archive(const std::string& bytes) {
    EXPECT_EQ(bytes, testing::read_file(target_));
    EXPECT_EQ(bytes.size(), downloaded_.size);
    EXPECT_EQ(digest_of(bytes), downloaded_.sha256);
    EXPECT_FALSE(platform::path_exists(resume_state_path(target_)));
  }

  const std::string body_ = numbered_bytes("a");
  std::wstring name_;
  std::string name_text_;
  testing::TempDir temp_;
  const std::wstring target_ = temp_ / L"kst0.zip";
  ArchiveDownloadOptions options_;
  DownloadedArchive downloaded_;
  std::wstring error_;
};

TEST_F(SegmentedDownloadTest, LargeArchiveComesInRangesWrittenInPlace) {
  ASSERT_TRUE(download(url(L"ranged"))) << platform::wide_to_utf8(error_);
  expect_archive(body_);
  const std::vector<std::string> lines = requests("ranged");
  ASSERT_EQ(4u, lines.size());
  EXPECT_TRUE(has(lines, " bytes=0- -"));
  for (std::uint64_t first = kRangeSize; first < kArchiveSize; first += kRangeSize) {
    EXPECT_TRUE(has(lines, range_request(first, std::to_string(first + kRangeSize - 1)) + " \"")) << first;
  }
  EXPECT_FALSE(downloaded_.continued_part);
}

TEST_F(SegmentedDownloadTest, SmallArchiveOrOneConnectionTakesTheSingleConnection) {
  struct Case {
    const char* name;
    std::uint64_t threshold;
    std::size_t connections;
  };
  const std::vector<Case> cases = {
      {"under the threshold", kArchiveSize + 1, 4},
      {"one connection asked for", kArchiveSize / 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = requests("ranged").size();
    options_.segment_threshold = c.threshold;
    options_.max_connections = c.connections;
    ASSERT_TRUE(download(url(L"ranged"))) << platform::wide_to_utf8(error_);
    expect_archive(body_);
    EXPECT_EQ(before + 1, requests("ranged").size());
  }
}

TEST_F(SegmentedDownloadTest, DroppedRangesAreContinuedOnTheirOwn) {
  // Each answer brings 100,000 bytes: every range needs three requests.
  options_.retry_pauses.assign(3, std::chrono::milliseconds(1));
  ASSERT_TRUE(download(url(L"ranged-drop/100000"))) << platform::wide_to_utf8(error_);
  expect_archive(body_);
  const std::vector<std::string> lines = requests("ranged-drop/100000");
  EXPECT_EQ(12u, lines.size());
  // The second request of the last range continues where its first dropped.
  const std::uint64_t last = 3 * kRangeSize;
  EXPECT_TRUE(has(lines, range_request(last + 100000, std::to_string(kArchiveSize - 1))));
  EXPECT_NE(L"",
            testing::log_message_starting_with(testing::read_log_messages(), L"Retrying range 4 (2 of 3)"));
}

TEST_F(SegmentedDownloadTest, ServerThatLiesAboutRangesGetsOneConnection) {
  for (const char* lie : {"start", "total"}) {
    SCOPED_TRACE(lie);
    testing::reset_activity_log();
    const std::string route = std::string("ranged-lie/") + lie;
    ASSERT_TRUE(download(url(platform::utf8_to_wide(route)))) << platform::wide_to_utf8(error_);
    expect_archive(body_);
    // The whole archive once more, without a range.
    const std::vector<std::string> lines = requests(route);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(" - -", lines.back());
    EXPECT_NE(L"",
              testing::log_message_starting_with(testing::read_log_messages(),
                                                 L"The server sent another part of the archive than asked "
                                                 L"for"));
    platform::remove_file(target_);
  }
}

TEST_F(SegmentedDownloadTest, RangesOfAnotherFileAreNeverStitchedIn) {
  // A part of the archive's bytes, then the server has other bytes and
  // answers 206 although If-Range names the old ones.
  leave_a_segmented_part();
  const std::string changed = numbered_bytes("b");
  ASSERT_TRUE(testing::TestServer::shared().publish(name_, changed));
  ASSERT_TRUE(download(url(L"ranged-lie/if-range"))) << platform::wide_to_utf8(error_);
  expect_archive(changed);
  EXPECT_TRUE(testing::log_has_message(testing::read_log_messages(),
                                       L"The archive on the server changed. The download continues on one "
                                       L"connection. The download starts over."));
  EXPECT_EQ(" - -", requests("ranged-lie/if-range").back());
}

TEST_F(SegmentedDownloadTest, PartOfAnEarlierRunIsContinuedRangeByRange) {
  leave_a_segmented_part();
  const SegmentPlan before = *state_plan();
  std::vector<std::uint64_t> space_asked;
  options_.check_space = [&](std::uint64_t total, std::uint64_t still) {
    space_asked = {total, still};
    return std::wstring();
  };
  ASSERT_TRUE(download(url(L"ranged"))) << platform::wide_to_utf8(error_);
  expect_archive(body_);
  EXPECT_TRUE(downloaded_.continued_part);
  EXPECT_EQ((std::vector<std::uint64_t>{kArchiveSize, kArchiveSize - bytes_done(before)}), space_asked);
  // Only what was missing is asked for, each range from where it stopped.
  const std::vector<std::string> lines = requests("ranged");
  ASSERT_EQ(before.ranges.size(), lines.size());
  for (const SegmentRange& range : before.ranges) {
    EXPECT_TRUE(has(lines, range_request(range.done_end, std::to_string(range.end - 1)) + " \""))
        << range.done_end;
  }
}

TEST_F(SegmentedDownloadTest, SegmentedPartIsContinuedOnOneConnectionFromItsFirstGap) {
  struct Case {
    const char* line;
    const char* request;  // the one request on one connection
  };
  const std::vector<Case> cases = {
      // The first range is complete and the second begun: on from there.
      {"segments 1 1048576 0-262144 262144-300000 524288-600000 786432-786432", " bytes=300000- \""},
      // Nothing from the first byte on: the part goes.
      {"segments 1 1048576 0-0 262144-300000 524288-600000 786432-786432", " - -"},
  };
  options_.max_connections = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    write_segmented_part(c.line);
    const std::size_t before = requests("ranged").size();
    ASSERT_TRUE(download(url(L"ranged"))) << platform::wide_to_utf8(error_);
    expect_archive(body_);
    const std::vector<std::string> lines = requests("ranged");
    ASSERT_EQ(before + 1, lines.size());
    EXPECT_EQ(0u, lines.back().find(c.request)) << lines.back();
  }
}

TEST_F(SegmentedDownloadTest, CancelKeepsEveryRangeAndALaterRunAsksOnlyForTheRest) {
  // 100,000 bytes a second on each connection: a 256 KiB range takes 2.6 s.
  platform::CancelToken cancel;
  options_.cancel = &cancel;
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    cancel.request();
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(download(url(L"paced/100000")));
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "stopped at once";
  EXPECT_TRUE(downloaded_.cancelled);
  EXPECT_TRUE(downloaded_.resumable);
  EXPECT_EQ(L"The download was cancelled.", error_);
  const std::optional<SegmentPlan> plan = state_plan();
  ASSERT_TRUE(plan.has_value());
  for (const SegmentRange& range : plan->ranges) {
    EXPECT_GT(range.done_end, range.first) << "every range had begun";
    EXPECT_LT(range.done_end, range.end);
  }
  options_.cancel = nullptr;
  ASSERT_TRUE(download(url(L"ranged"))) << platform::wide_to_utf8(error_);
  expect_archive(body_);
  const std::vector<std::string> lines = requests("ranged");
  ASSERT_EQ(4u, lines.size());
  for (const SegmentRange& range : plan->ranges) {
    EXPECT_TRUE(has(lines, range_request(range.done_end, ""))) << range.done_end;
  }
}

TEST_F(SegmentedDownloadTest, MirrorWithOtherBytesIsNeverStitchedToThePrimarysPart) {
  const std::string other = numbered_bytes("c");
  ASSERT_TRUE(testing::TestServer::shared().publish(L"other/" + name_, other));
  ASSERT_TRUE(testing::TestServer::shared().publish(L"same/" + name_, body_));
  const std::wstring origin = testing::TestServer::shared().http_origin();
  struct Case {
    const char* name;
    std::wstring mirror;
    bool installed;
  };
  const std::vector<Case> cases = {
      // Its ETag names other bytes: it sends its own whole, whose digest is
      // wrong; the failure says so.
      {"a mirror of other bytes", origin + L"/ranged/other/" + name_, false},
      // Its ETag is the part's: it continues the ranges.
      {"a mirror of the same bytes", origin + L"/ranged/same/" + name_, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::reset_activity_log();
    ReleaseInfo release;
    release.version = L"4.3-stable";
    release.url = url(L"ranged-drop/100000");
    release.mirror_urls = {c.mirror};
    release.sha256 = digest_of(body_);
    downloaded_ = DownloadedArchive();
    const bool installed =
        download_release_from_sources(release, target_, downloaded_, error_, nullptr, options_);
    EXPECT_EQ(c.installed, installed) << platform::wide_to_utf8(error_);
    if (c.installed) {
      expect_archive(body_);
    } else {
      EXPECT_EQ(
          L"Downloading the release archive failed on the primary server and 1 mirror. Last failure: "
          L"SHA-256 mismatch for downloaded archive.",
          error_);
      EXPECT_FALSE(platform::path_exists(target_));
      EXPECT_FALSE(platform::path_exists(resume_state_path(target_)));
    }
    platform::remove_file(target_);
  }
}

}  // namespace
}  // namespace kst
