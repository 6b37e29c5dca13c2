// The Installs page's disk use in the real main window: the editors' sizes
// fill in once measured, "Clean up..." asks with what goes before removing
// anything, "Clear downloads" names what it frees and is grey without.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "install/archive_download.h"
#include "install/editor_uninstall.h"
#include "install/install_records.h"
#include "install/install_staging.h"
#include "platform/file_identity.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win32/windows_api.h"
#include "support/editor_record.h"
#include "support/fixtures.h"
#include "support/scoped_environment.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"
#include "ui/hub_app.h"
#include "ui_test_support.h"

namespace kst::testing {
namespace {

class InstallsPageDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder the ScopedTempFolder member points at is created before the app exists, so
    // anything the Hub writes to its temp folder from the start has somewhere to go.
    ASSERT_TRUE(make_directories(temp_ / L"tmp"));
    app_ = std::make_unique<ui::HubApp>(GetModuleHandleW(nullptr));
    // The Hub's prompts go to the script instead of real dialogs: folder and file pickers answer
    // from script_.files and script_.folders, and each question or message is recorded for the
    // test to check.
    app_->dialogs = script_.dialogs();
    ASSERT_TRUE(app_->create_main_window(SW_SHOWNORMAL));
    // Lets the new window finish creating and painting before a test sends commands to it.
    pump_messages();
  }

  void TearDown() override {
    // The window goes first, while the temporary folder and APPDATA override still exist; the pump
    // then handles what its closing left queued.
    app_.reset();
    pump_messages();
  }

  void click(int id) { send_command(app_->main_window, id); }

  // An editor registered through "Add existing"; with by_hub, its folder
  // holds 5,000 bytes of data beside it and the Hub's record names it.
  std::wstring add_editor(const std::wstring& version, bool by_hub) {
    // Each version gets its own folder, kestrune-<version>, which is also the name its card shows.
    const std::wstring folder = temp_ / (L"Editors/kestrune-" + version);
    const std::wstring exe = stage_editor_copy(folder);
    EXPECT_TRUE(write_file(folder + L"/kestrune.version", platform::wide_to_utf8(version)));
    script_.files.push_back(exe);
    click(ui::kAddExistingId);
    if (by_hub) {
      // The extra 5,000 bytes make the measured size clearly more than the executable alone.
      EXPECT_TRUE(write_file(folder + L"/data/pack.bin", std::string(5000, 'p')));
      InstallRecord record;
      record.install_folder = folder;
      record.version = version;
      record.editor_exe_path = exe;
      // The record carries the folder's file identity as well as its path, read while the folder
      // is there.
      EXPECT_TRUE(platform::read_file_identity(folder, record.identity));
      // Appending to the Hub's install records file beside the settings is what makes this editor
      // one the Hub installed; an editor without a record is only registered.
      const std::wstring path = install_records_path(app_->state.settings_file_path());
      std::vector<InstallRecord> records = read_install_records(path);
      records.push_back(record);
      EXPECT_TRUE(write_install_records(path, records));
    }
    return exe;
  }

  // The name the Installs page's card of the editor at row shows.
  std::wstring card_name(std::size_t row) const {
    // Empty when the row has no card, so a comparison fails instead of dereferencing nothing.
    const std::optional<ui::CardModel> card = app_->engines().card_of_row(row, app_->state.engines, true);
    return card ? card->name : std::wstring();
  }

  // The bytes in a folder, counted here file by file.
  static std::uint64_t bytes_in(const std::wstring& folder) {
    std::uint64_t total = 0;
    // Counted independently of the Hub, so the expected size text comes from the disk and not from
    // the code under test.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::to_path(folder))) {
      if (entry.is_regular_file()) {
        total += entry.file_size();
      }
    }
    return total;
  }

  TempDir temp_;
  ScopedEnvironmentVariable app_data_{L"APPDATA", temp_ / L"AppData"};
  ScopedTempFolder temp_folder_{temp_ / L"tmp"};
  DialogScript script_;
  std::unique_ptr<ui::HubApp> app_;
};

TEST_F(InstallsPageDiskTest, SizesFillInAndCleanUpListsWhatGoesBeforeRemovingIt) {
  const std::wstring old = add_editor(L"4.2-stable", true);
  const std::wstring kept = add_editor(L"4.3-stable", true);
  const std::wstring own = add_editor(L"4.1-stable", false);
  const std::wstring game = temp_ / L"Projects/Cat";
  write_project(game, "Cat", "4.3");
  script_.folders.push_back(game);
  click(ui::kAddProjectId);
  click(ui::kInstallsNavId);
  click(ui::kRefreshEnginesId);
  // Two Hub installs plus the one only added: three editors. The project adds none.
  ASSERT_EQ(3u, app_->state.engines.size());

  // The list is there at once; the sizes of the Hub's installs follow.
  const std::wstring old_size = size_text(bytes_in(platform::parent_path(old)));
  const std::wstring kept_size = size_text(bytes_in(platform::parent_path(kept)));
  // A card shows its size after a middle dot once it is measured. Before that it shows the name
  // alone.
  const auto sized = [&](std::size_t row) { return card_name(row).find(L"\u00b7") != std::wstring::npos; };
  // The sizes arrive later than the list, so messages are pumped until both Hub rows carry them.
  EXPECT_TRUE(pump_until([&] { return sized(0) && sized(1); }, 30000));
  EXPECT_EQ(L"kestrune-4.2-stable  \u00b7  " + old_size, card_name(0));
  EXPECT_EQ(L"kestrune-4.3-stable  \u00b7  " + kept_size, card_name(1));
  // 4.1 has no install record, so it is never measured and keeps its bare name.
  EXPECT_EQ(L"kestrune-4.1-stable", card_name(2));
  // A picture of the page with its sizes, kept with the other screenshots.
  RedrawWindow(app_->main_window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump_messages(200);
  const std::wstring pictures = platform::join_path(platform::executable_folder(), L"screenshots");
  make_directories(pictures);
  EXPECT_TRUE(
      ClientCapture(app_->main_window).save_png(platform::join_path(pictures, L"installs-page-sizes.png")));
  // Measured sizes are also saved beside the settings file.
  EXPECT_TRUE(std::filesystem::exists(platform::to_path(
      platform::join_path(platform::parent_path(app_->state.settings_file_path()), L"folder_sizes.json"))));

  // Cancelled: the question lists 4.2 with its size, nothing goes.
  click(ui::kCleanUpId);
  // No answer is queued, so the single question is cancelled.
  ASSERT_EQ(1u, script_.choices.size());
  const ui::ChoiceRequest& asked = script_.choices[0];
  EXPECT_EQ(L"Uninstall the editors no project needs?", asked.instruction);
  // Only 4.2 is offered. 4.3 is the newest 4.3 that Cat needs, and 4.1 was not installed by the
  // Hub.
  EXPECT_EQ(std::vector<std::wstring>{L"Uninstall 1 editor (" + old_size + L")"}, asked.choices);
  EXPECT_NE(std::wstring::npos, asked.text.find(L"Removes 1 editor, freeing " + old_size +
                                                L":\n  4.2-stable  " + platform::parent_path(old)))
      << platform::wide_to_utf8(asked.text);
  EXPECT_NE(std::wstring::npos, asked.text.find(L"newest 4.3 for Cat")) << platform::wide_to_utf8(asked.text);
  EXPECT_EQ(std::wstring::npos, asked.text.find(own)) << platform::wide_to_utf8(asked.text);
  EXPECT_TRUE(platform::path_exists(old));

  // Confirmed: 4.2 goes, the rest stays.
  script_.choice_answers.push_back(0);
  click(ui::kCleanUpId);
  // The whole install folder goes, not just the executable.
  EXPECT_FALSE(platform::path_exists(platform::parent_path(old)));
  EXPECT_TRUE(platform::path_exists(kept));
  EXPECT_TRUE(platform::path_exists(own));
  ASSERT_EQ(2u, app_->state.engines.size());
  EXPECT_EQ(kept, app_->state.engines[0].editor_exe_path);

  // Nothing more to remove: said, not asked.
  click(ui::kCleanUpId);
  // Still two questions: the third click asked nothing.
  EXPECT_EQ(2u, script_.choices.size());
  ASSERT_FALSE(script_.messages.empty());
  // Only the first 43 characters, the length of this sentence, are compared, so anything the
  // message adds after it is not checked.
  EXPECT_EQ(L"No editor the Hub installed can be removed.", script_.messages.back().text.substr(0, 43));
}

TEST_F(InstallsPageDiskTest, ClearDownloadsNamesWhatItFreesAndIsGreyWithout) {
  click(ui::kInstallsNavId);
  const HWND button = app_->control(ui::kClearDownloadsId);
  EXPECT_TRUE(IsWindowVisible(button));
  // Shown but grey while the downloads folder holds nothing.
  EXPECT_FALSE(IsWindowEnabled(button));
  EXPECT_EQ(L"Clear downloads", window_text(button));

  const std::wstring part = platform::join_path(hub_downloads_folder(), L"kst00000000000000C3.zip");
  // The part is 2,048 - 17 bytes and its resume state holds 17 bytes, so together they make
  // exactly 2,048 bytes, the 2 KB expected below.
  ASSERT_TRUE(write_file(part, std::string(2048 - 17, 'c')));
  ASSERT_TRUE(write_file(resume_state_path(part), "\"etag\"\n4.3-stable"));
  // The button reflects the downloads folder only after the page is refreshed.
  click(ui::kRefreshEnginesId);
  EXPECT_TRUE(IsWindowEnabled(button));
  EXPECT_EQ(L"Clear downloads (2 KB)", window_text(button));

  click(ui::kClearDownloadsId);
  EXPECT_FALSE(platform::path_exists(part));
  ASSERT_EQ(1u, script_.messages.size());
  EXPECT_EQ(L"Removed 1 partial download, freeing 2 KB.", script_.messages[0].text);
  // With nothing left, the button goes back to grey and loses its size.
  EXPECT_FALSE(IsWindowEnabled(button));
  EXPECT_EQ(L"Clear downloads", window_text(button));
}

}  // namespace
}  // namespace kst::testing
