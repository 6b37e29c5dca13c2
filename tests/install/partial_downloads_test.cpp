// The partial downloads kept for resuming: listed with size, version and
// age, and cleared except the one an install that runs now continues.
#include "install/partial_downloads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "install/archive_download.h"
#include "install/install_staging.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "support/log_reader.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

class PartialDownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset_activity_log();
    ASSERT_TRUE(testing::make_directories(temp_ / L"tmp"));
    downloads_ = hub_downloads_folder();
    ASSERT_FALSE(downloads_.empty());
  }
  void TearDown() override { testing::reset_activity_log(); }

  // A part as a stopped download leaves it: the bytes and their resume state.
  std::wstring part(const wchar_t* name, std::size_t bytes, const char* version) {
    std::wstring archive = platform::join_path(downloads_, name);
    EXPECT_TRUE(testing::write_file(archive, std::string(bytes, 'z')));
    EXPECT_TRUE(testing::write_file(resume_state_path(archive), std::string("\"etag\"\n") + version));
    return archive;
  }

  testing::TempDir temp_;
  testing::ScopedTempFolder temp_folder_{temp_ / L"tmp"};
  std::wstring downloads_;
};

TEST_F(PartialDownloadsTest, ListsTheHubsPartsAndClearsAllButTheOneARunningInstallHolds) {
  const std::wstring held = part(L"kst00000000000000A1.zip", 4000, "4.3-stable");
  const std::wstring free = part(L"kst00000000000000B2.zip", 3000, "4.2-stable");
  // What is not the Hub's download stays whatever its name says.
  const std::wstring foreign = platform::join_path(downloads_, L"notes.zip");
  ASSERT_TRUE(testing::write_file(foreign, "mine"));

  // An install that runs now (this process) continues the first part.
  InstallStaging running;
  std::wstring error;
  ASSERT_TRUE(running.create(temp_ / L"Editors/kestrune-4.3-stable", error));
  ASSERT_TRUE(running.claim_archive(held));

  std::map<std::wstring, PartialDownload> listed;
  for (const PartialDownload& found : list_partial_downloads()) {
    listed[found.archive] = found;
  }
  ASSERT_EQ(2u, listed.size());
  EXPECT_EQ(L"4.3-stable", listed[held].version);
  EXPECT_TRUE(listed[held].in_use);
  EXPECT_EQ(L"4.2-stable", listed[free].version);
  EXPECT_FALSE(listed[free].in_use);
  // The part and its resume state ("\"etag\"\n" and the version).
  EXPECT_EQ(3000u + 7u + 10u, listed[free].size);
  EXPECT_LT(listed[free].age.count(), 600);
  EXPECT_EQ(3017u, freeable_bytes(list_partial_downloads()));

  const PartialDownloadCleaning cleaning = clean_partial_downloads();
  ASSERT_EQ(1u, cleaning.removed.size());
  EXPECT_EQ(free, cleaning.removed[0].archive);
  EXPECT_EQ(3017u, cleaning.bytes_freed);
  ASSERT_EQ(1u, cleaning.kept.size());
  EXPECT_EQ(held, cleaning.kept[0].archive);
  EXPECT_FALSE(platform::path_exists(free));
  EXPECT_FALSE(platform::path_exists(resume_state_path(free)));
  EXPECT_TRUE(platform::path_exists(held));
  EXPECT_TRUE(platform::path_exists(resume_state_path(held)));
  EXPECT_EQ("mine", testing::read_file(foreign));

  // Once the install gave it up (kept for a later one), it can be cleared.
  running.keep_archive();
  running.abandon();
  EXPECT_EQ(1u, clean_partial_downloads().removed.size());
  EXPECT_FALSE(platform::path_exists(held));
  EXPECT_TRUE(list_partial_downloads().empty());
}

TEST(PartialDownloadAge, ReadsAsAUserSaysIt) {
  EXPECT_EQ(L"just now", age_text(std::chrono::seconds(59)));
  EXPECT_EQ(L"1 minute", age_text(std::chrono::seconds(60)));
  EXPECT_EQ(L"59 minutes", age_text(std::chrono::seconds(3599)));
  EXPECT_EQ(L"2 hours", age_text(std::chrono::seconds(7200)));
  EXPECT_EQ(L"3 days", age_text(std::chrono::seconds(3 * 86400 + 5)));
}

}  // namespace
}  // namespace kst
