#include "platform/activity_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

// The log lives beside the test program; each test starts without one.
class ActivityLogTest : public ::testing::Test {
 protected:
  void SetUp() override { remove_log(); }
  void TearDown() override { remove_log(); }
  static void remove_log() {
    std::error_code ignored;
    std::filesystem::remove_all(platform::to_path(log_file_path()), ignored);
  }
  static std::string log_bytes() { return testing::read_file(log_file_path()); }
};

// "[YYYY-MM-DD hh:mm:ss.mmm] " is 26 bytes.
constexpr std::size_t kPrefixLength = 26;

void expect_timestamp_prefix(const std::string& line) {
  ASSERT_GE(line.size(), kPrefixLength);
  EXPECT_EQ('[', line[0]);
  EXPECT_EQ("] ", line.substr(24, 2));
  for (const std::size_t digit : {1, 2, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 18, 19, 21, 22, 23}) {
    EXPECT_TRUE(line[digit] >= '0' && line[digit] <= '9') << line;
  }
}

TEST_F(ActivityLogTest, PathIsBesideTheExecutable) {
  EXPECT_EQ(platform::join_path(platform::executable_folder(), L"Kestrune Hub.log"), log_file_path());
}

TEST_F(ActivityLogTest, FirstLineCreatesTheFileWithOneCrLfLine) {
  write_log_line(L"Release manifest request started: http://127.0.0.1/");
  const std::string bytes = log_bytes();
  expect_timestamp_prefix(bytes);
  EXPECT_EQ("Release manifest request started: http://127.0.0.1/\r\n", bytes.substr(kPrefixLength));
}

// The bodies of the log's lines (each line ends in CR LF).
std::vector<std::string> log_bodies(const std::string& bytes) {
  std::vector<std::string> bodies;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "line without CR LF at the end of the log";
      break;
    }
    const std::string line = bytes.substr(start, end - start);
    expect_timestamp_prefix(line);
    bodies.push_back(line.size() >= kPrefixLength ? line.substr(kPrefixLength) : std::string());
    start = end + 2;
  }
  return bodies;
}

TEST_F(ActivityLogTest, MessagesAreWrittenUnchangedAsUtf8) {
  write_log_line(L"");
  write_log_line(L"C:\\Jeux\\D\x00e9mo \x65e5\x672c");
  write_log_line(L"first\nsecond");
  const std::string bytes = log_bytes();
  EXPECT_TRUE(platform::is_valid_utf8(bytes));
  EXPECT_EQ(std::string::npos, bytes.find("\xEF\xBB\xBF"));  // no byte-order mark
  const std::vector<std::string> bodies = log_bodies(bytes);
  ASSERT_EQ(3u, bodies.size());
  EXPECT_EQ("", bodies[0]);
  EXPECT_EQ("C:\\Jeux\\D\xc3\xa9mo \xe6\x97\xa5\xe6\x9c\xac", bodies[1]);
  EXPECT_EQ("first\nsecond", bodies[2]);
}

TEST(ActivityLogTimestamp, KeepsFixedWidths) {
  EXPECT_EQ(L"2026-01-02 00:05:09.007", format_log_timestamp({2026, 1, 2, 0, 5, 9, 7}));
  EXPECT_EQ(L"0999-12-31 23:59:59.999", format_log_timestamp({999, 12, 31, 23, 59, 59, 999}));
}

TEST_F(ActivityLogTest, UnwritableLogReturnsQuietly) {
  // A folder in the log file's place: the file cannot be opened.
  ASSERT_TRUE(testing::make_directories(log_file_path()));
  write_log_line(L"dropped");
  EXPECT_TRUE(platform::is_directory(log_file_path()));
}

TEST_F(ActivityLogTest, ConcurrentWritersNeverTearLines) {
  constexpr int kLinesPerThread = 1000;
  auto writer = [](char tag) {
    const std::wstring message = std::wstring(40, static_cast<wchar_t>(tag));
    for (int i = 0; i < kLinesPerThread; ++i) {
      write_log_line(message);
    }
  };
  std::thread first(writer, 'a');
  std::thread second(writer, 'b');
  first.join();
  second.join();

  const std::vector<std::string> bodies = log_bodies(log_bytes());
  for (const std::string& body : bodies) {
    EXPECT_TRUE(body == std::string(40, 'a') || body == std::string(40, 'b')) << body;
  }
  EXPECT_EQ(2u * kLinesPerThread, bodies.size());
}

}  // namespace
}  // namespace kst
