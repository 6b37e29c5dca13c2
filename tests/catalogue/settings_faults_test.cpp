// The catalogue's file under faults: a Hub killed in the middle of a save,
// a full disk, several Hubs starting at once, a settings file that is a link.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "catalogue/settings_store.h"
#include "hub/hub_state.h"
#include "platform/command_line.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "support/sample_catalogues.h"
#include "support/saved_settings.h"
#include "support/scoped_environment.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "support/test_process.h"

namespace kst {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::SampleCatalogue;

// The exact bytes a save of this catalogue writes, used to tell which of the two catalogues the
// file holds after a kill.
std::string settings_text(const SampleCatalogue& catalogue) {
  return format_settings_text(catalogue.projects, catalogue.engines);
}

class SettingsFaultsTest : public ::testing::Test {
 protected:
  // The store's folder under the temporary APPDATA set by app_data_variable_.
  std::wstring hub_folder() const { return app_data_ / L"Kestrune/Hub"; }
  std::wstring settings_path() const { return hub_folder() + L"/settings.json"; }

  // Files beside settings.json that a save left behind.
  std::size_t temporary_files() const {
    // Counts every other entry in the Hub folder. If the folder is missing, the loop ends on the
    // error code and the count is 0; nothing is thrown.
    std::size_t count = 0;
    std::error_code error;
    for (fs::directory_iterator entries(platform::to_path(hub_folder()), error), end;
         !error && entries != end; entries.increment(error)) {
      // The lock file that the Hub programs share stays; it holds nothing.
      const fs::path name = entries->path().filename();
      count += name != "settings.json" && name != "settings.json.lock" ? 1 : 0;
    }
    return count;
  }

  // A command line that runs the catalogue_process fixture program in the given mode as a separate
  // process, which a test can kill or wait for.
  static std::wstring catalogue_process(const wchar_t* mode) {
    return platform::join_command_line({testing::fixture_program_path(L"catalogue_process"), mode});
  }

  // The error text is dropped; these tests need only success or failure.
  bool save(const SampleCatalogue& catalogue) {
    std::wstring error;
    return SettingsStore().save_settings(catalogue.projects, catalogue.engines, error);
  }

  testing::TempDir app_data_;
  // Declared after app_data_, so it is built with the folder's path and destroyed first, which
  // restores APPDATA before the folder is removed.
  testing::ScopedEnvironmentVariable app_data_variable_{L"APPDATA", app_data_.path()};
};

TEST_F(SettingsFaultsTest, KilledMidSaveLeavesTheOldOrTheNewFileAndNoPileOfTemporaries) {
  const std::string small = settings_text(testing::small_sample_catalogue());
  const std::string large = settings_text(testing::large_sample_catalogue());
  ASSERT_TRUE(save(testing::small_sample_catalogue()));
  // A fixed seed, so the kill moments repeat from run to run; each round waits between 1 and 40 ms
  // before killing the saver.
  std::mt19937 random(1212);
  std::uniform_int_distribution<int> moment_ms(1, 40);
  int small_seen = 0;
  int large_seen = 0;
  for (int round = 0; round < 200; ++round) {
    testing::TestProcess saver(catalogue_process(L"save-loop"));
    ASSERT_TRUE(saver.started()) << "round " << round << ", error " << saver.start_error();
    std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(random)));
    saver.kill();
    saver.wait();
    const std::string content = read_file(settings_path());
    // Anything other than one of the two whole files, such as a truncated or mixed file, fails the
    // round.
    ASSERT_TRUE(content == small || content == large)
        << "round " << round << ": " << content.size() << " bytes";
    small_seen += content == small ? 1 : 0;
    large_seen += content == large ? 1 : 0;
    // The one killed now may have left its temporary file; the next save
    // removes it.
    ASSERT_LE(temporary_files(), 1u) << "round " << round;
  }
  EXPECT_GT(small_seen + large_seen, 0);
  // The next save that writes (a save of what the file holds already writes
  // nothing) removes what the last one killed left.
  const bool holds_small = read_file(settings_path()) == small;
  // Saves the catalogue the file does not hold, so this save really writes and clears away the
  // temporary left by the last kill.
  ASSERT_TRUE(save(holds_small ? testing::large_sample_catalogue() : testing::small_sample_catalogue()));
  EXPECT_EQ(0u, temporary_files());
}

TEST_F(SettingsFaultsTest, FullDiskFailsTheSaveAndLeavesTheOldFileByteForByte) {
  // A small file system of 256 KiB mounted at the app folder, so the disk can be filled without
  // touching the real one.
  const testing::SmallDisk disk(app_data_ / L"Kestrune", std::size_t{256} * 1024);
  if (!disk.mounted()) {
    GTEST_SKIP() << "no small file system can be mounted here";
  }
  ASSERT_TRUE(save(testing::small_sample_catalogue()));
  const std::string before = read_file(settings_path());
  // Leaves only 4096 bytes free, and the test expects the large catalogue's save to fail in that
  // space.
  ASSERT_TRUE(disk.fill_leaving(4096));
  const SampleCatalogue large = testing::large_sample_catalogue();
  std::wstring error;
  EXPECT_FALSE(SettingsStore().save_settings(large.projects, large.engines, error));
  EXPECT_EQ(L"Failed to open settings.json for writing.", error);
  EXPECT_EQ(before, read_file(settings_path()));
  // The failed save must leave no partial temporary file behind as well.
  EXPECT_EQ(0u, temporary_files());
}

TEST_F(SettingsFaultsTest, HubsStartingTogetherKeepTheFileWhole) {
  ASSERT_TRUE(save(testing::small_sample_catalogue()));
  // What a start-up makes of it (the sample editors are not there).
  { const HubState state; }
  const std::string expected = read_file(settings_path());
  const LoadedSettings loaded = kst::testing::saved_settings();
  ASSERT_EQ(testing::small_sample_catalogue().projects.size(), loaded.projects.size());
  // 25 rounds, each starting four processes together, all running start-up against the same file.
  for (int round = 0; round < 25; ++round) {
    constexpr int kHubs = 4;
    std::vector<std::unique_ptr<testing::TestProcess>> hubs;
    hubs.reserve(kHubs);
    for (int hub = 0; hub < kHubs; ++hub) {
      hubs.push_back(std::make_unique<testing::TestProcess>(catalogue_process(L"start-up")));
    }
    // Every process must exit with 0. Once all have finished, the file must equal the baseline
    // byte for byte, so no start-up left a half-written or different file.
    for (const auto& hub : hubs) {
      ASSERT_TRUE(hub->started()) << "round " << round << ", error " << hub->start_error();
      EXPECT_EQ(0, hub->wait());
    }
    ASSERT_EQ(expected, read_file(settings_path())) << "round " << round;
  }
  EXPECT_EQ(0u, temporary_files());
}

TEST_F(SettingsFaultsTest, ASettingsFileThatIsALinkStaysOne) {
  const std::wstring real = app_data_ / L"Elsewhere/catalogue.json";
  ASSERT_TRUE(testing::write_file(real, "old"));
  ASSERT_TRUE(testing::make_directories(hub_folder()));
  std::error_code error;
  // A relative link, resolved from the Hub folder two levels up and then into Elsewhere. Where
  // links cannot be made, the test is skipped.
  fs::create_symlink(fs::path("..") / ".." / "Elsewhere" / "catalogue.json",
                     platform::to_path(settings_path()), error);
  if (error) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  ASSERT_TRUE(save(testing::small_sample_catalogue()));
  // The save must write through the link: the link itself stays a link, and its target gets the
  // new text.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(platform::to_path(settings_path()))));
  EXPECT_EQ(settings_text(testing::small_sample_catalogue()), read_file(real));
  // Loading also goes through the link, so it sees the catalogue just saved.
  EXPECT_EQ(1u, kst::testing::saved_settings().engines.size());
  EXPECT_EQ(0u, temporary_files());
  // The new content was written beside the target and renamed onto it.
  std::size_t beside_target = 0;
  for (const auto& entry : fs::directory_iterator(platform::to_path(app_data_ / L"Elsewhere"))) {
    beside_target += entry.is_regular_file() ? 1 : 0;
  }
  // Exactly one regular file in Elsewhere: the target, with no temporary left beside it.
  EXPECT_EQ(1u, beside_target);
}

}  // namespace
}  // namespace kst
