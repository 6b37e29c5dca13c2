// The whole window without a mouse: every key goes through the loop that
// would receive it, the main window's (the Hub's keyboard handling, then
// translation and dispatch) or the install dialog's modal one. The prompts
// answer from a script; the feed and the archives come from the test server.
#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"
// After windows.h: the list view.
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hub/entry_lookup.h"
#include "install/archive_checksum.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/editor_record.h"
#include "support/fixtures.h"
#include "support/placed_program.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/zip_writer.h"
#include "ui/hub_app.h"
#include "ui/release_dialog.h"
#include "ui_test_support.h"

namespace kst::testing {
namespace {

using ui::HubApp;

// Waits while the dialog fetches the feed, until Install can be pressed.
bool wait_for_releases(HWND dialog) {
  // Install is enabled only once the feed has loaded and a release is selected. The wait is long
  // because the dialog fetches over HTTP.
  const HWND install = GetDlgItem(dialog, ui::kInstallReleaseId);
  return pump_until([install] { return IsWindowEnabled(install) != FALSE; }, 120000);
}

class KeyboardOnlyTest : public ::testing::Test {
 protected:
  // temp_ is declared before appdata_, so it exists when the override is built from it.
  KeyboardOnlyTest() : appdata_(L"APPDATA", temp_ / L"AppData") {}

  void SetUp() override {
    // Every test relies on the shared server for the feed and archives, and on the archiver being
    // placed as 7z.exe.
    ASSERT_TRUE(TestServer::shared().running());
    ASSERT_TRUE(seven_zip_.ok());
    app_ = std::make_unique<HubApp>(GetModuleHandleW(nullptr));
    app_->dialogs = script_.dialogs();
    ASSERT_TRUE(app_->create_main_window(SW_SHOWNORMAL));
    // Keys go to the foreground window, so the Hub must have it before any press.
    SetForegroundWindow(app_->main_window);
    pump_messages();
  }

  void TearDown() override {
    app_.reset();
    pump_messages();
  }

  // A release of the feed: the stand-in editor, zipped, served by the test server.
  FeedRelease served_release(const std::wstring& version) {
    // Each release is a zip holding a copy of the staged editor under kestrune.editor.exe.
    const std::wstring zip = temp_ / (L"zips/" + version + L".zip");
    EXPECT_TRUE(make_directories(temp_ / L"zips"));
    EXPECT_TRUE(write_stored_zip(
        zip, {{"kestrune.editor.exe", read_file(stage_editor_copy(temp_ / (L"Staged/" + version)))}}));
    // A unique published name keeps releases of different tests on the shared server apart.
    const std::wstring name = unique_test_file_name(L"-" + version + L".zip");
    EXPECT_TRUE(TestServer::shared().publish(name, read_file(zip)));
    std::wstring error;
    // The release's URL and the SHA-256 of the zip let the Hub check what it downloads. The error
    // text is not examined.
    return {version, TestServer::shared().http_origin() + L"/files/" + name, compute_file_sha256(zip, error)};
  }

  void serve_feed(const std::string& text) {
    const std::wstring folder = unique_test_file_name(L"-feed");
    // The feed is published at <folder>/api/hub/releases, and the Hub's base URL is set to that
    // folder, so its request for the releases path lands on this text.
    ASSERT_TRUE(TestServer::shared().publish(folder + L"/api/hub/releases", text));
    app_->state.feed.api_base_url = TestServer::shared().http_origin() + L"/files/" + folder;
  }

  HWND control(int id) const { return app_->control(id); }

  // Home, then Down until the row wanted is selected; false when it never is.
  static bool arrow_to(KeyboardDriver& keys, const std::function<bool()>& wanted) {
    keys.press(VK_HOME);
    // At most five Down presses, so only the first six rows can be reached.
    for (int step = 0; step < 5 && !wanted(); ++step) {
      keys.press(VK_DOWN);
    }
    return wanted();
  }
  bool project_selected(const std::wstring& name) const {
    const std::size_t index = app_->projects().selected_project();
    // A selection index past the list, such as when nothing is selected, counts as not selected.
    return index < app_->state.projects.size() && app_->state.projects[index].name == name;
  }
  bool editor_selected(const std::wstring& executable) const {
    const std::size_t index = app_->engines().selected();
    return index < app_->state.engines.size() &&
           SameObject(executable).is(app_->state.engines[index].editor_exe_path);
  }

  TempDir temp_;
  ScopedEnvironmentVariable appdata_;
  PlacedProgram seven_zip_{fixture_program_path(L"archiver"), L"7z.exe"};
  DialogScript script_;
  std::unique_ptr<HubApp> app_;
};

TEST_F(KeyboardOnlyTest, InstallOpenThroughTheOfferAndUninstallWithTheKeyboardAlone) {
  std::wstring error;
  const std::wstring own_editor = stage_editor_copy(temp_ / L"Editors/Kestrune 4.3");
  // Start: one editor of the user's own (4.3), a 4.2 project with no matching editor, and a 4.3
  // project.
  ASSERT_TRUE(app_->state.register_engine(own_editor, error));
  const std::wstring project = temp_ / L"Projects/Old Caves";
  write_project(project, "Old Caves", "4.2");
  ASSERT_TRUE(app_->state.register_project(project, error));
  write_project(temp_ / L"Projects/Space Shooter", "Space Shooter", "4.3");
  ASSERT_TRUE(app_->state.register_project(temp_ / L"Projects/Space Shooter", error));
  // Three releases in three groups: 4.4 and 4.3.1 in the first, 4.2.3 in the last.
  serve_feed(manifest_json({served_release(L"4.4-stable"), served_release(L"4.3.1-stable")}, {},
                           {served_release(L"4.2.3-stable")}));
  app_->refresh_lists();
  app_->prefetch_release_feed();
  // The feed is cached first, so the dialog can list releases without waiting on the network.
  ASSERT_TRUE(pump_until([this] { return app_->release_feed_cache.has_value(); }, 30000));
  const std::wstring parent = temp_ / L"Installed";
  ASSERT_TRUE(make_directories(parent));
  KeyboardDriver keys(*app_);
  ASSERT_EQ(ui::kProjectsPage, app_->page());
  ASSERT_TRUE(GetFocus() == app_->main_window || IsChild(app_->main_window, GetFocus()));

  const std::wstring first_folder = platform::join_path(parent, L"kestrune-4.3.1-stable");
  const std::wstring first_editor = platform::join_path(first_folder, L"kestrune.editor.exe");
  {
    SCOPED_TRACE("Ctrl+2, Alt+I, Down to the second release, Shift+Tab to Install, Space");
    // press('2', true) is Ctrl+2, the Installs page. Focus lands on the editors list.
    keys.press('2', true);
    EXPECT_EQ(ui::kInstallsPage, app_->page());
    EXPECT_EQ(app_->engines().list(), GetFocus());
    script_.folders.push_back(parent);
    // Runs inside the dialog's modal loop, where keys must go through that loop rather than the
    // main window's.
    const auto install_second_release = [&](HWND dialog) {
      ASSERT_TRUE(wait_for_releases(dialog));
      const HWND list = GetDlgItem(dialog, ui::kReleaseListId);
      EXPECT_EQ(list, GetFocus());  // the list has the keyboard from the start
      KeyboardDriver dialog_keys(*app_, dialog);
      dialog_keys.press(VK_DOWN);
      // Row 1 is the second release, 4.3.1-stable.
      ASSERT_EQ(1, selected_row(list));
      EXPECT_EQ(L"4.3.1-stable", cell(list, 1, 0));
      dialog_keys.press(VK_TAB, false, true);
      ASSERT_EQ(GetDlgItem(dialog, ui::kInstallReleaseId), GetFocus());
      dialog_keys.press(VK_SPACE);
      // Space on Install asks for a folder exactly once, answered with parent from the script.
      ASSERT_EQ(1u, script_.folder_requests.size());
      // While it installs, Cancel (in Close's place) has the keyboard.
      EXPECT_EQ(GetDlgItem(dialog, ui::kCloseDialogId), GetFocus());
      EXPECT_TRUE(pump_until([dialog] { return !IsWindow(dialog); }, 60000));
    };
    ASSERT_TRUE(run_in_release_dialog([&] { keys.press_alt(L'I'); }, install_second_release));
    ASSERT_FALSE(script_.messages.empty());
    // The editor lands in kestrune-<version> under the chosen folder.
    EXPECT_EQ(L"Installed 4.3.1-stable to:\n" + first_folder, script_.messages.back().text);
    EXPECT_TRUE(platform::path_exists(first_editor));
    EXPECT_EQ(ui::kInstallsPage, app_->page());
    // The user's own editor plus the new one.
    EXPECT_EQ(2u, app_->state.engines.size());
    // Back where it was before the dialog.
    EXPECT_EQ(app_->engines().list(), GetFocus());
    EXPECT_TRUE(IsWindowEnabled(app_->main_window));
  }

  const std::wstring second_folder = platform::join_path(parent, L"kestrune-4.2.3-stable");
  const std::wstring second_editor = platform::join_path(second_folder, L"kestrune.editor.exe");
  {
    SCOPED_TRACE("Ctrl+1, arrows to the 4.2 project, Enter, install what is offered with Enter, open");
    keys.press('1', true);
    EXPECT_EQ(ui::kProjectsPage, app_->page());
    ASSERT_EQ(app_->projects().list(), GetFocus());
    ASSERT_TRUE(arrow_to(keys, [this] { return project_selected(L"Old Caves"); }));

    const std::wstring record_file = temp_ / L"opened.txt";
    // The editor writes what it was started with to record_file, which shows which executable
    // opened the project.
    const ScopedEnvironmentVariable output(kEditorOutputVariable, record_file);
    // Choice 0 is "Install 4.2.3-stable and open".
    script_.choice_answers = {0};
    script_.folders.push_back(parent);
    const auto install_offered_release = [&](HWND dialog) {
      ASSERT_TRUE(wait_for_releases(dialog));
      const HWND list = GetDlgItem(dialog, ui::kReleaseListId);
      // The dialog opens on the release that matches the project's 4.2, not on the top row.
      ASSERT_EQ(0, selected_row(list));
      EXPECT_EQ(L"4.2.3-stable", cell(list, 0, 0));
      EXPECT_EQ(list, GetFocus());
      // Enter on the list is Install.
      KeyboardDriver(*app_, dialog).press(VK_RETURN);
      ASSERT_EQ(2u, script_.folder_requests.size());
      EXPECT_TRUE(pump_until([dialog] { return !IsWindow(dialog); }, 60000));
    };
    // Enter on a project with no matching editor brings up the offer instead of opening.
    ASSERT_TRUE(run_in_release_dialog([&] { keys.press(VK_RETURN); }, install_offered_release));
    ASSERT_EQ(1u, script_.choices.size());
    EXPECT_EQ(L"Install 4.2.3-stable and open", script_.choices[0].choices.at(0));
    EXPECT_EQ(L"Installed 4.2.3-stable to:\n" + second_folder, script_.messages.back().text);
    EditorRecord record;
    ASSERT_TRUE(wait_for_editor_record(record_file, record));
    ASSERT_FALSE(record.arguments.empty());
    // The first argument must be the editor just installed, not the user's 4.3.
    EXPECT_TRUE(SameObject(record.arguments[0]).is(second_editor))
        << platform::wide_to_utf8(record.arguments[0]);
    EXPECT_EQ(ui::kProjectsPage, app_->page());
    EXPECT_EQ(app_->projects().list(), GetFocus());
  }

  {
    SCOPED_TRACE("Ctrl+2, arrows to the editor installed first, Shift+Tab to Uninstall, Enter");
    keys.press('2', true);
    ASSERT_EQ(app_->engines().list(), GetFocus());
    // The own editor, 4.3.1 and 4.2.3.
    ASSERT_EQ(3u, app_->state.engines.size());
    ASSERT_TRUE(arrow_to(keys, [&] { return editor_selected(first_editor); }));
    const HWND uninstall = control(ui::kUninstallEngineId);
    EXPECT_TRUE(IsWindowEnabled(uninstall));
    // Up to eight Shift+Tab presses to reach Uninstall, whatever lies between it and the list.
    for (int step = 0; step < 8 && GetFocus() != uninstall; ++step) {
      keys.press(VK_TAB, false, true);
    }
    ASSERT_EQ(uninstall, GetFocus());
    script_.choice_answers = {0};
    keys.press(VK_RETURN);
    // The first choice was the open offer; this is the second.
    ASSERT_EQ(2u, script_.choices.size());
    EXPECT_EQ(L"Uninstall 4.3.1-stable?", script_.choices[1].instruction);
    EXPECT_FALSE(platform::path_exists(first_folder));
    ASSERT_EQ(2u, app_->state.engines.size());
    for (const auto& engine : app_->state.engines) {
      EXPECT_FALSE(SameObject(first_editor).is(engine.editor_exe_path));
    }
    // The list box itself shows two rows, not just the state.
    EXPECT_EQ(2, SendMessageW(app_->engines().list(), LB_GETCOUNT, 0, 0));
    EXPECT_TRUE(platform::path_exists(second_editor));

    // The editor that took its place is the other one the Hub installed:
    // Enter again uninstalls it too. Then the button goes grey (the Hub did
    // not install the editor left) and gives the keyboard to the list.
    ASSERT_EQ(uninstall, GetFocus());
    ASSERT_TRUE(editor_selected(second_editor));
    script_.choice_answers = {0};
    keys.press(VK_RETURN);
    ASSERT_EQ(3u, script_.choices.size());
    EXPECT_EQ(L"Uninstall 4.2.3-stable?", script_.choices[2].instruction);
    EXPECT_FALSE(platform::path_exists(second_folder));
    ASSERT_EQ(1u, app_->state.engines.size());
    // What is left is the user's own editor, which the Hub did not install.
    EXPECT_FALSE(IsWindowEnabled(uninstall));
    EXPECT_EQ(app_->engines().list(), GetFocus());
    EXPECT_TRUE(platform::path_exists(own_editor));
  }
}

// Enter in the install dialog presses the button that has the keyboard, and
// Install when the list has it: Enter on Close closes and installs nothing.
TEST_F(KeyboardOnlyTest, EnterInTheInstallDialogPressesTheFocusedButtonOrInstall) {
  // A single release is enough: this test installs nothing.
  serve_feed(manifest_json({served_release(L"4.4-stable")}, {}, {}));
  KeyboardDriver keys(*app_);
  keys.press('2', true);
  // Shift+Tab from the list to "Install editor", and Enter on it.
  const HWND install_editor = control(ui::kInstallEditorId);
  for (int step = 0; step < 8 && GetFocus() != install_editor; ++step) {
    keys.press(VK_TAB, false, true);
  }
  ASSERT_EQ(install_editor, GetFocus());
  const auto enter_on_list_then_on_close = [&](HWND dialog) {
    ASSERT_TRUE(wait_for_releases(dialog));
    const HWND list = GetDlgItem(dialog, ui::kReleaseListId);
    ASSERT_EQ(list, GetFocus());
    KeyboardDriver dialog_keys(*app_, dialog);
    dialog_keys.press(VK_RETURN);  // Install: the folder picker is cancelled
    EXPECT_EQ(1u, script_.folder_requests.size());
    ASSERT_TRUE(IsWindow(dialog));
    // After the cancelled picker the dialog stays open and focus returns to the list.
    ASSERT_EQ(list, GetFocus());
    dialog_keys.press(VK_TAB);
    ASSERT_EQ(GetDlgItem(dialog, ui::kCloseDialogId), GetFocus());
    dialog_keys.press(VK_RETURN);
    // Enter on Close closes the dialog without installing.
    EXPECT_FALSE(IsWindow(dialog));
  };
  ASSERT_TRUE(run_in_release_dialog([&] { keys.press(VK_RETURN); }, enter_on_list_then_on_close));
  // No second folder request and no message: nothing was installed.
  EXPECT_EQ(1u, script_.folder_requests.size());
  EXPECT_TRUE(script_.messages.empty());
  // Focus returns to the button that opened the dialog.
  EXPECT_EQ(install_editor, GetFocus());
}

}  // namespace
}  // namespace kst::testing
