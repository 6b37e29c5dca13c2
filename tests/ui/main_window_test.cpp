/*
 * Drives the Hub's main window in this process through its own Win32 messages and checks its
 * controls, lists, status line and dialogs against a catalogue kept in a temporary APPDATA folder.
 * MainWindowTest builds a HubApp whose dialogs are a DialogScript: the test queues picker paths
 * and choice or menu answers in script_, acts, then reads back every box, question, picker and
 * menu the window asked for. Settings files are written before start_hub when a test needs a
 * starting catalogue, because the window loads them as it is created. Some tests run the
 * kestrune-hub command line as separate processes on the same catalogue and pump messages until
 * the window shows their change. Screenshots of the client area are saved beside the executable.
 */
#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"
// After windows.h: DROPFILES, the header notification.
#include <commctrl.h>
#include <shlobj.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/engine_version.h"
#include "catalogue/settings_store.h"
#include "cli/hub_command_line.h"
#include "hub/taken_path.h"
#include "hub/utc_timestamp.h"
#include "platform/command_line.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/editor_record.h"
#include "support/fixtures.h"
#include "support/saved_settings.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/test_process.h"
#include "support/test_server.h"
#include "ui/file_association_box.h"
#include "ui/hub_app.h"
#include "ui/list_empty_text.h"
#include "ui/release_dialog.h"
#include "ui_test_support.h"

namespace kst::testing {
namespace {

using ui::HubApp;

// Every message box and question the window raises is expected to carry this caption.
const std::wstring kCaption = L"Kestrune Engine LTS - Hub";
// The box type each error box must have; compared with MessageBoxRequest::type in
// expect_error_box.
constexpr UINT kErrorBox = 16;

// A Hub main window on a catalogue of its own: APPDATA points into a
// temporary folder, the dialogs answer from a script.
class MainWindowTest : public ::testing::Test {
 protected:
  // appdata_ is built from temp_, which works only because temp_ is declared before it and members
  // initialise in declaration order; from here on APPDATA points at a folder inside temp_.
  MainWindowTest() : appdata_(L"APPDATA", temp_ / L"AppData") {}

  // The app is destroyed before the members so its window goes while script_ and temp_ still
  // exist.
  void TearDown() override {
    app_.reset();
    // Messages posted during destruction are handled here, before the fixture's members are torn
    // down.
    pump_messages();
  }

  // Tests that seed a settings file must do so before this, since the catalogue is read while the
  // window is created.
  void start_hub() {
    app_ = std::make_unique<HubApp>(GetModuleHandleW(nullptr));
    // Dialogs are swapped in before the window exists, so even a box raised during creation, such
    // as the damaged-catalogue warning, lands in script_.
    app_->dialogs = script_.dialogs();
    ASSERT_TRUE(app_->create_main_window(SW_SHOWNORMAL));
    // Lets work the window posted to itself during creation finish before the test looks at it.
    pump_messages();
  }

  HWND window() const { return app_->main_window; }
  // Sends WM_COMMAND as a control would; notification carries codes such as LBN_DBLCLK so a list
  // event can be faked too.
  void click(int id, int notification = 0) { send_command(window(), id, notification); }

  // Registers an editor through "Add existing"; its folder name carries the version.
  std::wstring add_engine(const std::wstring& folder_name) {
    // The staged copy of the editor sits in a folder such as Editors/Kestrune 4.3, and that folder
    // name is what the selector shows.
    const std::wstring exe = stage_editor_copy(temp_ / (L"Editors/" + folder_name));
    // Queued as the answer to the next file picker, which the Add existing click opens.
    script_.files.push_back(exe);
    click(ui::kAddExistingId);
    return exe;
  }

  std::wstring add_project(const std::string& name, const std::string& version) {
    // The project folder is named after the project under temp_/Projects, and its path is queued
    // for the folder picker that Add project opens.
    const std::wstring folder = temp_ / (L"Projects/" + std::wstring(name.begin(), name.end()));
    write_project(folder, name, version);
    script_.folders.push_back(folder);
    click(ui::kAddProjectId);
    return folder;
  }

  // Expected status text, e.g. status_for(2, 1) gives "Projects: 2  |  Installs: 1  |  API: "
  // followed by the releases origin fixed at build time.
  std::wstring status_for(int projects, int engines) const {
    return L"Projects: " + std::to_wstring(projects) + L"  |  Installs: " + std::to_wstring(engines) +
           L"  |  API: " + KST_RELEASES_API_ORIGIN;
  }

  // Checks the box recorded at index: its text, the error box type, the caption and that the main
  // window owns it; the ASSERT stops before an index past the end is read.
  void expect_error_box(std::size_t index, const std::wstring& text) {
    ASSERT_LT(index, script_.messages.size());
    const ui::MessageBoxRequest& box = script_.messages[index];
    EXPECT_EQ(text, box.text);
    EXPECT_EQ(kErrorBox, box.type);
    EXPECT_EQ(kCaption, box.caption);
    EXPECT_EQ(window(), box.owner);
  }

  // "Remove" asks first, naming the entry.
  void expect_remove_question(std::size_t index, const std::wstring& name) {
    // The one choice offered is the removal itself, and it is also the default (index 0); Cancel
    // is not among the choices.
    ASSERT_LT(index, script_.choices.size());
    const ui::ChoiceRequest& asked = script_.choices[index];
    EXPECT_EQ(L"Remove \"" + name + L"\" from the list?", asked.instruction);
    EXPECT_EQ(L"Its files are not touched.", asked.text);
    EXPECT_EQ(std::vector<std::wstring>{L"Remove from the list"}, asked.choices);
    EXPECT_EQ(0, asked.default_choice);
    EXPECT_EQ(window(), asked.owner);
  }

  // A click on the project list's column header of this index.
  void click_header(int column) {
    // Builds the notification the header control sends on a click and delivers it to the main
    // window, which handles WM_NOTIFY for its children.
    NMHEADERW click = {};
    click.hdr.hwndFrom = app_->projects().header();
    click.hdr.idFrom = ui::kProjectHeaderId;
    click.hdr.code = HDN_ITEMCLICKW;
    click.iItem = column;
    SendMessageW(window(), WM_NOTIFY, ui::kProjectHeaderId, reinterpret_cast<LPARAM>(&click));
  }

  // Row count of a list box.
  static LRESULT count_of(HWND list) { return SendMessageW(list, LB_GETCOUNT, 0, 0); }
  // Selected row, or LB_ERR (-1) when no row is selected.
  static LRESULT selection_of(HWND list) { return SendMessageW(list, LB_GETCURSEL, 0, 0); }

  // Declared first so it outlives appdata_, which points into it.
  TempDir temp_;
  ScopedEnvironmentVariable appdata_;
  DialogScript script_;
  // Null until start_hub; TearDown and the tests that restart the Hub reset it.
  std::unique_ptr<HubApp> app_;
};

// Checks the window's class, caption and visibility, then which controls each of the two pages
// shows.
TEST_F(MainWindowTest, EachPageShowsItsOwnControlsAndTexts) {
  start_hub();
  std::array<wchar_t, 64> class_name = {};
  GetClassNameW(window(), class_name.data(), static_cast<int>(class_name.size()));
  EXPECT_EQ(std::wstring(L"KestruneHubMainWindow"), class_name.data());
  EXPECT_EQ(kCaption, window_text(window()));
  EXPECT_TRUE(IsWindowVisible(window()));

  const HubApp& app = *app_;
  // Controls that only the Projects page (page 0) may show.
  const std::vector<HWND> projects_page = {app.control(ui::kOpenWithLabelId),
                                           app.control(ui::kEngineSelectorId),
                                           app.control(ui::kCreateProjectId),
                                           app.control(ui::kAddProjectId),
                                           app.control(ui::kOpenId),
                                           app.control(ui::kRemoveProjectId),
                                           app.control(ui::kRefreshProjectsId),
                                           app.projects().list()};
  // Controls that only the Installs page (page 1) may show.
  const std::vector<HWND> installs_page = {app.control(ui::kAddExistingId),
                                           app.control(ui::kInstallEditorId),
                                           app.control(ui::kInstallFromFileId),
                                           app.control(ui::kRemoveEngineId),
                                           app.control(ui::kUninstallEngineId),
                                           app.control(ui::kRefreshEnginesId),
                                           app.engines().list()};
  // Controls both pages keep visible.
  const std::vector<HWND> both_pages = {app.control(ui::kPageTitleId), app.control(ui::kPageDescriptionId),
                                        app.control(ui::kProjectsNavId), app.control(ui::kInstallsNavId),
                                        app.control(ui::kStatusLabelId)};
  // On failure the control's id is streamed out, so the failing control can be found.
  const auto expect_page = [&](int page) {
    SCOPED_TRACE(page);
    EXPECT_EQ(page, app.page());
    for (HWND control : projects_page) {
      EXPECT_EQ(page == 0, IsWindowVisible(control) != FALSE) << GetDlgCtrlID(control);
    }
    for (HWND control : installs_page) {
      EXPECT_EQ(page == 1, IsWindowVisible(control) != FALSE) << GetDlgCtrlID(control);
    }
    for (HWND control : both_pages) {
      EXPECT_TRUE(IsWindowVisible(control));
    }
  };

  expect_page(0);
  EXPECT_EQ(L"Projects", window_text(app.control(ui::kPageTitleId)));
  EXPECT_EQ(L"Open a registered project directly in the selected Kestrune editor install.",
            window_text(app.control(ui::kPageDescriptionId)));
  EXPECT_EQ(L"Open with", window_text(app.control(ui::kOpenWithLabelId)));
  // With no engine registered the selector shows a placeholder text and is disabled.
  EXPECT_EQ(L"No engines registered", window_text(app.control(ui::kEngineSelectorId)));
  EXPECT_FALSE(IsWindowEnabled(app.control(ui::kEngineSelectorId)));
  EXPECT_EQ(status_for(0, 0), window_text(app.control(ui::kStatusLabelId)));

  click(ui::kInstallsNavId);
  expect_page(1);
  EXPECT_EQ(L"Installs", window_text(app.control(ui::kPageTitleId)));
  EXPECT_EQ(L"Manage installed editors and browse versions available from the configured releases API.",
            window_text(app.control(ui::kPageDescriptionId)));

  click(ui::kProjectsNavId);
  expect_page(0);

  // Leaving the install dialog always lands on the Installs page.
  app_->state.feed.api_base_url = TestServer::shared().http_origin() + L"/status/503";
  // The feed points at a test server path that answers 503; the dialog is closed through its close
  // command and the window must not raise a box of its own for the failed load.
  EXPECT_TRUE(run_in_release_dialog([this] { click(ui::kInstallEditorId); },
                                    [](HWND dialog) { send_command(dialog, ui::kCloseDialogId); }));
  expect_page(1);
  EXPECT_TRUE(script_.messages.empty());
}

// Each command that needs a selection or an engine, run on an empty catalogue, must raise exactly
// one error box with its own text.
TEST_F(MainWindowTest, CommandsOnAnEmptyCatalogueShowTheCatalogueErrors) {
  start_hub();
  struct Case {
    int page;
    int id;
    int notification;
    const wchar_t* text;
  };
  // Fields: page the control lives on, its id, the notification code sent with it, and the
  // expected box text.
  const Case cases[] = {
      {0, ui::kOpenId, 0, L"Select a project to open."},
      {0, ui::kProjectListId, LBN_DBLCLK, L"Select a project to open."},
      {0, ui::kCreateProjectId, 0, L"No engines are registered."},
      {0, ui::kRemoveProjectId, 0, L"Select a project to remove."},
      {1, ui::kRemoveEngineId, 0, L"Select an engine to remove."},
  };
  // Each case clears the recorded boxes and first shows the page that owns the control, then sends
  // the command.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    script_.messages.clear();
    click(c.page == 0 ? ui::kProjectsNavId : ui::kInstallsNavId);
    click(c.id, c.notification);
    ASSERT_EQ(1u, script_.messages.size());
    expect_error_box(0, c.text);
  }

  // No engines: the selector shows no menu; cancelled pickers change nothing.
  script_.messages.clear();
  click(ui::kProjectsNavId);
  // With no engine there is nothing to choose, so no menu may be recorded.
  click(ui::kEngineSelectorId);
  // No folder or file is queued, so both pickers come back empty and nothing is added.
  click(ui::kAddProjectId);
  click(ui::kAddExistingId);
  EXPECT_TRUE(script_.menus.empty());
  EXPECT_TRUE(script_.messages.empty());
  EXPECT_EQ(0, count_of(app_->projects().list()));
  EXPECT_EQ(0, count_of(app_->engines().list()));

  // Each picker was asked for exactly once; its request is checked field by field.
  ASSERT_EQ(1u, script_.folder_requests.size());
  EXPECT_EQ(L"Select a Kestrune project folder", script_.folder_requests[0].title);
  EXPECT_EQ(0x41u, script_.folder_requests[0].flags);
  EXPECT_EQ(window(), script_.folder_requests[0].owner);
  ASSERT_EQ(1u, script_.file_requests.size());
  const ui::OpenFileRequest& file = script_.file_requests[0];
  EXPECT_EQ(L"Select kestrune.editor.exe", file.title);
  const wchar_t filter[] = L"Executable Files\0*.exe\0All Files\0*.*\0";  // ends in two nulls
  // std::size counts the literal's own terminator too, so the compared string ends "*.*", NUL,
  // NUL, as the picker's filter needs.
  EXPECT_EQ(std::wstring(filter, std::size(filter)), file.filter);
  EXPECT_EQ(1u, file.filter_index);
  EXPECT_EQ(L"exe", file.default_extension);
  EXPECT_EQ(0x1800u, file.flags);
  EXPECT_EQ(260u, file.buffer_units);
  EXPECT_EQ(window(), file.owner);
}

// Adding the first engine selects it in the list and in the selector, enables the selector and
// updates the status count.
TEST_F(MainWindowTest, AddAndRemoveKeepListsSelectorAndStatusInStep) {
  start_hub();
  const std::wstring editor = add_engine(L"Kestrune 4.3");
  EXPECT_EQ(1, count_of(app_->engines().list()));
  EXPECT_EQ(0, selection_of(app_->engines().list()));
  EXPECT_EQ(L"Kestrune 4.3", window_text(app_->control(ui::kEngineSelectorId)));
  EXPECT_TRUE(IsWindowEnabled(app_->control(ui::kEngineSelectorId)));
  EXPECT_EQ(status_for(0, 1), window_text(app_->control(ui::kStatusLabelId)));

  // Projects are added in order; the list keeps its first row selected after each addition.
  add_project("Space Shooter", "4.3");
  add_project("Crystal Caves", "4.1");
  EXPECT_EQ(2, count_of(app_->projects().list()));
  EXPECT_EQ(0, selection_of(app_->projects().list()));
  EXPECT_EQ(status_for(2, 1), window_text(app_->control(ui::kStatusLabelId)));
  EXPECT_TRUE(script_.messages.empty());

  // Refused additions leave everything as it was.
  script_.folders.push_back(temp_ / L"Projects/Space Shooter");
  // Three refused additions follow: the same project folder, the same editor, and a folder with no
  // project file; each raises one box, in that order.
  click(ui::kAddProjectId);
  script_.files.push_back(editor);
  click(ui::kAddExistingId);
  make_directories(temp_ / L"Empty");
  script_.folders.push_back(temp_ / L"Empty");
  click(ui::kAddProjectId);
  ASSERT_EQ(3u, script_.messages.size());
  expect_error_box(0, L"Project is already registered.");
  expect_error_box(1, L"Engine is already registered.");
  expect_error_box(2, L"project.godot not found");
  EXPECT_EQ(status_for(2, 1), window_text(app_->control(ui::kStatusLabelId)));

  // "Remove" asks, then removes the selected project; the list selects its
  // first item again. A "No" keeps it.
  SendMessageW(app_->projects().list(), LB_SETCURSEL, 1, 0);
  // The name is taken before removal so both questions can be checked against it; here list row 1
  // is catalogue entry 1.
  const std::wstring second_name = app_->state.projects[1].name;
  // The first question is answered No (kNoChoice), the second with choice 0, "Remove from the
  // list".
  script_.choice_answers = {ui::kNoChoice, 0};
  click(ui::kRemoveProjectId);
  // After the No both projects remain.
  ASSERT_EQ(2u, app_->state.projects.size());
  click(ui::kRemoveProjectId);
  expect_remove_question(0, second_name);
  expect_remove_question(1, second_name);
  ASSERT_EQ(1u, app_->state.projects.size());
  // Only the project that was in row 1 is gone; the first one stays.
  EXPECT_EQ(L"Space Shooter", app_->state.projects[0].name);
  EXPECT_EQ(1, count_of(app_->projects().list()));
  EXPECT_EQ(0, selection_of(app_->projects().list()));
  EXPECT_EQ(status_for(1, 1), window_text(app_->control(ui::kStatusLabelId)));
}

// The project expects 4.1 and the only engine is 4.3, so every open asks about the mismatch first.
TEST_F(MainWindowTest, OpenAsksOnAVersionMismatchAndStartsTheEditorOnlyWhenToldTo) {
  start_hub();
  add_engine(L"Kestrune 4.3");
  const std::wstring project = add_project("Crystal Caves", "4.1");
  ASSERT_EQ(1u, app_->state.engines.size());
  const std::wstring editor = app_->state.engines[0].editor_exe_path;

  const std::wstring cancelled_record = temp_ / L"cancelled.txt";
  const std::wstring opened_record = temp_ / L"opened.txt";
  {
    // The staged editor writes its command line to the file this variable names; one file per
    // attempt tells the two runs apart.
    const ScopedEnvironmentVariable output(kEditorOutputVariable, cancelled_record);
    // Answers Cancel to the mismatch question.
    script_.choice_answers.push_back(ui::kNoChoice);
    click(ui::kOpenId);
  }
  {
    const ScopedEnvironmentVariable output(kEditorOutputVariable, opened_record);
    // Choice 0 is "Open with 4.3 anyway".
    script_.choice_answers.push_back(0);
    click(ui::kProjectListId, LBN_DBLCLK);  // a double-click opens as "Open" does
    EditorRecord record;
    ASSERT_TRUE(wait_for_editor_record(opened_record, record));
    // The editor gets its own quoted path, -e, --path and the quoted project folder.
    EXPECT_EQ(L"\"" + editor + L"\" -e --path \"" + project + L"\"", record.command_line);
    EXPECT_EQ((std::vector<std::wstring>{editor, L"-e", L"--path", project}), record.arguments);
  }
  // The editor started after "Open with 4.3 anyway" has written its record;
  // one started after Cancel would have written the other one by now.
  EXPECT_FALSE(platform::path_exists(cancelled_record));

  EXPECT_TRUE(script_.messages.empty());
  // One mismatch question per attempt, both identical.
  ASSERT_EQ(2u, script_.choices.size());
  for (const ui::ChoiceRequest& asked : script_.choices) {
    EXPECT_EQ(L"Version mismatch detected.", asked.instruction);
    EXPECT_EQ(L"Project expects: 4.1\nSelected engine: 4.3", asked.text);
    EXPECT_EQ(std::vector<std::wstring>{L"Open with 4.3 anyway"}, asked.choices);
    EXPECT_EQ(ui::kNoChoice, asked.default_choice);  // Cancel
    EXPECT_TRUE(asked.warning);
    EXPECT_EQ(kCaption, asked.caption);
    EXPECT_EQ(window(), asked.owner);
  }
}

TEST_F(MainWindowTest, TheOpenWithMenuChoosesTheEditorThatCreatesProjects) {
  start_hub();
  add_engine(L"Kestrune 4.3");
  add_engine(L"Kestrune 4.4");
  ASSERT_EQ(2u, app_->state.engines.size());
  const std::wstring second = app_->state.engines[1].editor_exe_path;
  ASSERT_EQ(L"Kestrune 4.3", window_text(app_->control(ui::kEngineSelectorId)));

  // The first menu is dismissed (answer 0, no item); the second picks the item with id
  // kEngineMenuFirstId + 1, the second engine.
  script_.menu_answers = {0, ui::kEngineMenuFirstId + 1};
  click(ui::kEngineSelectorId);  // dismissed
  EXPECT_EQ(L"Kestrune 4.3", window_text(app_->control(ui::kEngineSelectorId)));
  click(ui::kEngineSelectorId);  // second engine chosen
  EXPECT_EQ(L"Kestrune 4.4", window_text(app_->control(ui::kEngineSelectorId)));
  // open_with_engine gives the index of the chosen engine in state.engines.
  EXPECT_EQ(1, app_->open_with_engine());

  ASSERT_EQ(2u, script_.menus.size());
  RECT selector = {};
  GetWindowRect(app_->control(ui::kEngineSelectorId), &selector);
  const DialogScript::MenuShown& menu = script_.menus[0];
  EXPECT_EQ(window(), menu.owner);
  // GetWindowRect gives screen coordinates, so the menu opens at the selector's bottom left corner
  // on screen.
  EXPECT_EQ(selector.left, menu.x);
  EXPECT_EQ(selector.bottom, menu.y);
  EXPECT_EQ(0x180u, menu.flags);
  ASSERT_EQ(2u, menu.items.size());
  // Item ids run from 10000 in engine order, and only the current choice is checked; this is the
  // menu shown while 4.3 was still chosen.
  EXPECT_EQ(10000u, menu.items[0].id);
  EXPECT_EQ(L"Kestrune 4.3", menu.items[0].text);
  EXPECT_TRUE(menu.items[0].checked);
  EXPECT_EQ(10001u, menu.items[1].id);
  EXPECT_EQ(L"Kestrune 4.4", menu.items[1].text);
  EXPECT_FALSE(menu.items[1].checked);

  const std::wstring record = temp_ / L"created.txt";
  {
    const ScopedEnvironmentVariable output(kEditorOutputVariable, record);
    click(ui::kCreateProjectId);
    EditorRecord started;
    ASSERT_TRUE(wait_for_editor_record(record, started));
    // A new project is created with the chosen editor, not the first one.
    EXPECT_EQ(L"\"" + second + L"\" -p --new-project", started.command_line);
  }

  // Removing the chosen editor moves the choice back to the first one; with no
  // editor left the selector is disabled.
  click(ui::kInstallsNavId);
  // Row 1 is the chosen 4.4 editor.
  SendMessageW(app_->engines().list(), LB_SETCURSEL, 1, 0);
  // Both removal questions are answered with choice 0, remove.
  script_.choice_answers = {0, 0};
  click(ui::kRemoveEngineId);
  // With the chosen editor gone the choice falls back to index 0.
  EXPECT_EQ(0, app_->open_with_engine());
  EXPECT_EQ(L"Kestrune 4.3", window_text(app_->control(ui::kEngineSelectorId)));
  click(ui::kRemoveEngineId);
  // -1 means no editor is left to choose.
  EXPECT_EQ(-1, app_->open_with_engine());
  EXPECT_EQ(L"No engines registered", window_text(app_->control(ui::kEngineSelectorId)));
  EXPECT_FALSE(IsWindowEnabled(app_->control(ui::kEngineSelectorId)));
  // Exactly one question per removal; none for the menu choices.
  EXPECT_EQ(2u, script_.choices.size());
}

TEST_F(MainWindowTest, ProjectsAddedFromTheCommandLineShowAndNoChangeIsLost) {
  start_hub();
  add_project("Keep", "4.3");
  add_project("Gone", "4.3");
  ASSERT_EQ(2u, app_->state.projects.size());
  // Fifty project folders are written before any command line program starts.
  constexpr int kAdded = 50;
  std::vector<std::wstring> folders;
  for (int i = 0; i < kAdded; ++i) {
    folders.push_back(temp_ / (L"Projects/From the command line " + std::to_wstring(i)));
    write_project(folders.back(), std::string("From the command line ").append(std::to_string(i)), "4.3");
  }

  // kestrune-hub adds them, ten programs at a time, while the window
  // removes a project of its own.
  std::atomic<int> failures{0};
  std::atomic<bool> done{false};
  // The programs run on a separate thread so the window's thread stays free to pump messages; any
  // nonzero exit code counts as a failure.
  std::thread command_lines([&] {
    for (int first = 0; first < kAdded; first += 10) {
      std::vector<std::unique_ptr<TestProcess>> batch;
      for (int i = first; i < first + 10; ++i) {
        batch.push_back(std::make_unique<TestProcess>(platform::join_command_line(
            {built_program_path(L"kestrune-hub"), L"projects", L"add", folders[i]})));
      }
      for (const auto& program : batch) {
        failures += program->wait() != 0 ? 1 : 0;
      }
    }
    done = true;
  });
  // Waits until at least one addition has reached the window, so the removal below overlaps the
  // programs still running.
  pump_until([this] { return app_->state.projects.size() > 2; }, 60000);
  // "Gone" is found by name because the additions may have moved it in the catalogue.
  for (std::size_t i = 0; i < app_->state.projects.size(); ++i) {
    if (app_->state.projects[i].name == L"Gone") {
      app_->select_project(i);
    }
  }
  // Choice 0 confirms the removal.
  script_.choice_answers = {0};
  click(ui::kRemoveProjectId);
  // The window keeps pumping messages while the programs run: each of them
  // waits for the catalogue lock the window may hold.
  pump_until([&] { return done.load(); }, 120000);
  // done was set at the thread's end, so the join returns at once.
  command_lines.join();
  EXPECT_EQ(0, failures.load());

  // Within a second the window shows what the file holds: every project
  // added, the one removed gone.
  EXPECT_TRUE(pump_until([this] { return count_of(app_->projects().list()) == kAdded + 1; }, 3000));
  // Reads the settings file itself, so the check covers what was written and not only what the
  // window holds.
  const LoadedSettings saved = kst::testing::saved_settings();
  ASSERT_EQ(static_cast<std::size_t>(kAdded + 1), saved.projects.size());
  for (const ProjectEntry& project : saved.projects) {
    EXPECT_NE(L"Gone", project.name);
  }
  EXPECT_EQ(saved.projects.size(), app_->state.projects.size());
  // No editor was ever added, so Installs stays 0.
  EXPECT_EQ(status_for(kAdded + 1, 0), window_text(app_->control(ui::kStatusLabelId)));
  // Forces a full repaint and pumps so the capture shows the final state.
  RedrawWindow(window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump_messages(300);
  const std::wstring shots = platform::join_path(platform::executable_folder(), L"screenshots");
  make_directories(shots);
  EXPECT_TRUE(
      ClientCapture(window()).save_png(platform::join_path(shots, L"projects-added-from-command-line.png")));
}

// What the shell hands a window when files are dropped on it: the paths
// after a DROPFILES header, each ended by a NUL, the list by another. The
// window frees it.
HGLOBAL dropped_files(const std::vector<std::wstring>& paths) {
  // Paths joined with their terminators, e.g. {"a", "b"} becomes "a", NUL, "b", NUL, NUL once the
  // list's own NUL is added below.
  std::wstring list;
  for (const std::wstring& path : paths) {
    list.append(path).push_back(L'\0');
  }
  list.push_back(L'\0');
  // The header is followed directly by the UTF-16 list, so pFiles is sizeof(DROPFILES) and the
  // size is the header plus two bytes per character.
  const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
  // GHND memory starts zeroed and is moveable, so it must be locked to be written.
  const HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  // Marks the paths as wide characters.
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return memory;
}

// Five items are dropped: a project folder, another project's project file, an editor, a text
// file, and the first folder again.
TEST_F(MainWindowTest, DroppedFoldersProjectFilesAndEditorsAreAddedAsByHand) {
  start_hub();
  const std::wstring folder = temp_ / L"Projects/Space Cat";
  write_project(folder, "Space Cat", "4.3");
  const std::wstring other = temp_ / L"Projects/Moon Base";
  write_project(other, "Moon Base", "4.2");
  const std::wstring editor = stage_editor_copy(temp_ / L"Editors/Kestrune 4.3");
  const std::wstring notes = temp_ / L"notes.txt";
  ASSERT_TRUE(write_file(notes, "x"));
  // Taken before the drop so the new editor's row can be predicted.
  const std::size_t engines_before = app_->state.engines.size();

  // SendMessageW does not return until the window has handled every dropped path.
  SendMessageW(window(), WM_DROPFILES,
               reinterpret_cast<WPARAM>(dropped_files(
                   {folder, platform::join_path(other, L"project.godot"), editor, notes, folder})),
               0);

  // Two projects: the folder, and the other project reached through its file; the repeated folder
  // is refused.
  ASSERT_EQ(2u, app_->state.projects.size());
  EXPECT_EQ(L"Space Cat", app_->state.projects[0].name);
  // A dropped project file registers the folder that holds it.
  EXPECT_EQ(other, app_->state.projects[1].project_root_path);
  ASSERT_EQ(engines_before + 1, app_->state.engines.size());
  EXPECT_EQ(editor, app_->state.engines.back().editor_exe_path);
  // The same boxes as by hand, for what is not taken.
  ASSERT_EQ(2u, script_.messages.size());
  expect_error_box(0, L"Not a project folder, a project.godot file or an editor executable: " + notes);
  expect_error_box(1, L"Project is already registered.");
  // The last one taken is shown selected, on its page.
  EXPECT_EQ(ui::kInstallsPage, app_->page());
  EXPECT_EQ(static_cast<LRESULT>(engines_before), selection_of(app_->engines().list()));
  EXPECT_EQ(2, count_of(app_->projects().list()));
}

TEST_F(MainWindowTest, AHandedOverPathIsRegisteredOrSelected) {
  start_hub();
  const std::wstring first = add_project("Space Cat", "4.3");
  const std::wstring second = add_project("Moon Base", "4.2");
  const std::wstring third = temp_ / L"Projects/Sky Garden";
  write_project(third, "Sky Garden", "4.3");
  // Sends the path as WM_COPYDATA: tag in dwData, byte count without a terminator, the characters
  // as data; the window's reply is returned.
  const auto hand_over = [this](ULONG_PTR tag, const std::wstring& path) {
    COPYDATASTRUCT copy = {tag, static_cast<DWORD>(path.size() * sizeof(wchar_t)),
                           const_cast<wchar_t*>(path.data())};
    return SendMessageW(window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
  };
  // Starts on the Installs page so the switch back to Projects can be seen.
  click(ui::kInstallsNavId);

  // Registered already: selected, no box.
  EXPECT_EQ(TRUE, hand_over(kHandOverPathTag, platform::join_path(first, L"project.godot")));
  // A path already registered, even given as its project file, switches to Projects and selects
  // its row without a box.
  EXPECT_EQ(ui::kProjectsPage, app_->page());
  EXPECT_EQ(0, selection_of(app_->projects().list()));
  // New: registered and selected.
  EXPECT_EQ(TRUE, hand_over(kHandOverPathTag, third));
  // The new folder becomes the third entry and its row, 2, is selected.
  ASSERT_EQ(3u, app_->state.projects.size());
  EXPECT_EQ(2, selection_of(app_->projects().list()));
  // Anything but the Hub's own message is refused untouched.
  EXPECT_EQ(FALSE, hand_over(kHandOverPathTag + 1, second));
  // A path with a NUL inside it is refused like a wrong tag, and the selection stays on row 2.
  EXPECT_EQ(FALSE, hand_over(kHandOverPathTag, std::wstring(L"a\0b", 3)));
  EXPECT_EQ(2, selection_of(app_->projects().list()));
  EXPECT_TRUE(script_.messages.empty());
}

TEST_F(MainWindowTest, TheSearchAndTheColumnsChooseWhatShowsAndCommandsFollowTheSelection) {
  start_hub();
  add_project("Space Cat", "4.3");
  add_project("Moon Base", "4.2");
  add_project("Über Racer", "4.10");
  // rows() gives catalogue indices in display order; this turns them into names.
  const auto shown_names = [this] {
    std::vector<std::wstring> names;
    for (const std::size_t index : app_->projects().rows()) {
      names.push_back(app_->state.projects[index].name);
    }
    return names;
  };

  // By name, then the other way; then by version.
  click_header(0);
  // The first click on column 0 sorts by name ascending; the second reverses it.
  EXPECT_EQ((std::vector<std::wstring>{L"Moon Base", L"Space Cat", L"Über Racer"}), shown_names());
  click_header(0);
  EXPECT_EQ((std::vector<std::wstring>{L"Über Racer", L"Space Cat", L"Moon Base"}), shown_names());
  click_header(1);
  EXPECT_EQ((std::vector<std::wstring>{L"Moon Base", L"Space Cat", L"Über Racer"}), shown_names());

  // Typing filters by name or folder, ignoring case, non-ASCII included.
  SetWindowTextW(app_->projects().search_box(), L"ÜBER");
  // "ÜBER" matches "Über Racer" with case ignored beyond ASCII, and the only match is selected.
  ASSERT_EQ(1, count_of(app_->projects().list()));
  EXPECT_EQ(L"Über Racer", app_->state.projects[app_->selected_project()].name);
  // The status line counts what the search shows of all.
  EXPECT_EQ(0u, window_text(app_->control(ui::kStatusLabelId)).find(L"Projects: 1 of 3  |  Installs: 0"));
  // Matches the folder path: only temp_/Projects/Moon Base contains "projects\m" with case
  // ignored.
  SetWindowTextW(app_->projects().search_box(), L"projects\\m");
  ASSERT_EQ(1, count_of(app_->projects().list()));
  // Forces a full repaint and pumps so the capture shows the searched list.
  RedrawWindow(window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump_messages(300);
  const std::wstring shots = platform::join_path(platform::executable_folder(), L"screenshots");
  make_directories(shots);
  EXPECT_TRUE(ClientCapture(window()).save_png(platform::join_path(shots, L"projects-searched.png")));

  // Remove acts on the project shown selected, wherever it is in the catalogue.
  script_.choice_answers = {0};
  // The removal names Moon Base, the shown row, although it is catalogue entry 1.
  click(ui::kRemoveProjectId);
  expect_remove_question(0, L"Moon Base");
  ASSERT_EQ(2u, app_->state.projects.size());
  for (const ProjectEntry& project : app_->state.projects) {
    EXPECT_NE(L"Moon Base", project.name);
  }
  // The search still reads "projects\m", so nothing matches after the removal.
  EXPECT_EQ(0, count_of(app_->projects().list()));
  SetWindowTextW(app_->projects().search_box(), L"");
  EXPECT_EQ(2, count_of(app_->projects().list()));
  EXPECT_EQ(status_for(2, 0), window_text(app_->control(ui::kStatusLabelId)));
  EXPECT_EQ(1u, script_.choices.size());
  EXPECT_TRUE(script_.messages.empty());
}

TEST_F(MainWindowTest, TheKeyboardAloneMovesOpensSearchesSwitchesAndRemoves) {
  start_hub();
  add_engine(L"Kestrune 4.3");
  add_project("Space Shooter", "4.3");
  add_project("Crystal Caves", "4.1");
  // Focus starts on the first control in reading order so Tab steps from there.
  SetForegroundWindow(window());
  SetFocus(app_->control(ui::kProjectsNavId));
  KeyboardDriver keys(*app_);

  // Tab walks the Projects page in reading order and comes round; Shift+Tab
  // goes back.
  const std::vector<HWND> reading_order = {app_->control(ui::kProjectsNavId),
                                           app_->control(ui::kInstallsNavId),
                                           app_->control(ui::kEngineSelectorId),
                                           app_->control(ui::kCreateProjectId),
                                           app_->control(ui::kAddProjectId),
                                           app_->control(ui::kOpenId),
                                           app_->control(ui::kRemoveProjectId),
                                           app_->control(ui::kRefreshProjectsId),
                                           app_->projects().search_box(),
                                           app_->projects().header(),
                                           app_->projects().list(),
                                           app_->control(ui::kFileAssociationBoxId)};
  // step % size wraps: after the twelfth Tab focus is back on reading_order[0].
  for (std::size_t step = 1; step <= reading_order.size(); ++step) {
    keys.press(VK_TAB);
    EXPECT_EQ(reading_order[step % reading_order.size()], GetFocus()) << "after " << step << " tabs";
  }
  // From the first control one Shift+Tab lands on the last.
  keys.press(VK_TAB, false, true);
  EXPECT_EQ(reading_order.back(), GetFocus());
  // Every button says what it is to a screen reader.
  for (HWND child = GetWindow(window(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t class_name[32] = {};
    GetClassNameW(child, class_name, 32);
    if (std::wstring(class_name) == L"Button") {
      EXPECT_FALSE(window_text(child).empty());
    }
  }

  // Ctrl+F, a few letters, Enter: the project found is opened with the usual
  // checks (its version differs: the warning, answered Cancel).
  keys.press('F', true);
  EXPECT_EQ(app_->projects().search_box(), GetFocus());
  keys.type(L"crystal");
  ASSERT_EQ(1, count_of(app_->projects().list()));
  // Enter in the search box opens the single match, Crystal Caves at 4.1 against 4.3, so the
  // mismatch question comes.
  keys.press(VK_RETURN);
  ASSERT_EQ(1u, script_.choices.size());
  EXPECT_EQ(L"Version mismatch detected.", script_.choices[0].instruction);
  // Escape empties the search.
  keys.press(VK_ESCAPE);
  EXPECT_EQ(2, count_of(app_->projects().list()));
  // A search that finds nothing says so in the list, and Enter then opens
  // nothing and asks nothing.
  keys.type(L"nowhere");
  ASSERT_EQ(0, count_of(app_->projects().list()));
  // list_empty_text reads what the empty list shows in place of rows.
  EXPECT_EQ(L"No projects match \"nowhere\".", ui::list_empty_text(app_->projects().list()));
  RedrawWindow(window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump_messages(300);
  {
    const std::wstring shots = platform::join_path(platform::executable_folder(), L"screenshots");
    make_directories(shots);
    EXPECT_TRUE(ClientCapture(window()).save_png(platform::join_path(shots, L"projects-no-match.png")));
  }
  // With no row there is nothing to open: still one question and no box.
  keys.press(VK_RETURN);
  EXPECT_EQ(1u, script_.choices.size());
  EXPECT_TRUE(script_.messages.empty());
  keys.press(VK_ESCAPE);
  EXPECT_EQ(2, count_of(app_->projects().list()));
  // With the search emptied the placeholder text is empty again.
  EXPECT_EQ(L"", ui::list_empty_text(app_->projects().list()));

  // Tab from the search reaches the column headers (Name, Path, Version as
  // they show): Right chooses "Path", Enter sorts by it, Space turns the
  // order round.
  keys.press(VK_TAB);
  // Tab from the search box moves focus to the header before the list.
  ASSERT_EQ(app_->projects().header(), GetFocus());
  // From Name, Right moves to Path.
  keys.press(VK_RIGHT);
  keys.press(VK_RETURN);
  // Enter sorts by the column the keyboard is on, ascending.
  EXPECT_EQ(ProjectColumn::path, app_->projects().options().sort_by);
  EXPECT_FALSE(app_->projects().options().descending);
  keys.press(VK_SPACE);
  EXPECT_TRUE(app_->projects().options().descending);
  keys.press(VK_RIGHT);
  keys.press(VK_RIGHT);  // stays on the last column
  keys.press(VK_RETURN);
  EXPECT_EQ(ProjectColumn::version, app_->projects().options().sort_by);
  // Three Lefts from Version: Path, Name, then staying on the first column.
  keys.press(VK_LEFT);
  keys.press(VK_LEFT);
  keys.press(VK_LEFT);
  keys.press(VK_RETURN);
  EXPECT_EQ(ProjectColumn::name, app_->projects().options().sort_by);
  // Since this Space leaves the order descending, the Enters on Version and Name left it ascending
  // before.
  keys.press(VK_SPACE);  // Z to A: "Space Shooter" first, as the catalogue has it
  EXPECT_TRUE(app_->projects().options().descending);
  EXPECT_TRUE(script_.messages.empty());

  // Ctrl+1 to the list, Down to the second project, Delete asks and removes it.
  keys.press('1', true);
  EXPECT_EQ(app_->projects().list(), GetFocus());
  // Row 0 is set directly so one Down lands on row 1.
  SendMessageW(app_->projects().list(), LB_SETCURSEL, 0, 0);
  keys.press(VK_DOWN);
  EXPECT_EQ(1, selection_of(app_->projects().list()));
  script_.choice_answers = {0};
  // Delete asks for the row shown; the question is choices[1] because choices[0] is the mismatch
  // question.
  keys.press(VK_DELETE);
  expect_remove_question(1, L"Crystal Caves");
  ASSERT_EQ(1u, app_->state.projects.size());
  EXPECT_EQ(L"Space Shooter", app_->state.projects[0].name);

  // Ctrl+2 shows the Installs page; F5 refreshes; Alt+A is "Add existing".
  keys.press('2', true);
  // Ctrl+2 switches to Installs and puts focus on the editor list.
  EXPECT_EQ(ui::kInstallsPage, app_->page());
  EXPECT_EQ(app_->engines().list(), GetFocus());
  keys.press(VK_F5);
  // Counted before Alt+A so exactly one more file picker must follow.
  const std::size_t pickers = script_.file_requests.size();
  keys.press_alt(L'A');
  EXPECT_EQ(pickers + 1, script_.file_requests.size());
  // Alt+O ("Open") is not on this page: nothing happens.
  keys.press_alt(L'O');
  // Still two questions, the mismatch and the removal: Alt+O asked nothing from this page.
  EXPECT_EQ(2u, script_.choices.size());
  EXPECT_TRUE(script_.messages.empty());

  // A button the keyboard is on shows it.
  keys.press('1', true);
  // Focus is put on a button directly so the capture shows its keyboard cue.
  SetFocus(app_->control(ui::kAddProjectId));
  RedrawWindow(window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump_messages(300);
  const std::wstring shots = platform::join_path(platform::executable_folder(), L"screenshots");
  make_directories(shots);
  EXPECT_TRUE(ClientCapture(window()).save_png(platform::join_path(shots, L"keyboard-focus.png")));
}

// The rows of list boxes drawn on this thread while a hook counts them.
int g_draw_items = 0;
// Runs for every message sent on this thread while hooked; only WM_DRAWITEM aimed at an
// owner-drawn list box counts, and each call is passed on down the hook chain.
LRESULT CALLBACK count_draw_items(int code, WPARAM wparam, LPARAM lparam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lparam);
  // The CWPSTRUCT is read only once code is HC_ACTION, by short-circuit order.
  if (code == HC_ACTION && call->message == WM_DRAWITEM &&
      reinterpret_cast<const DRAWITEMSTRUCT*>(call->lParam)->CtlType == ODT_LISTBOX) {
    ++g_draw_items;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST_F(MainWindowTest, ALongListIsFilledWithoutDrawingItsRowsOnTheWay) {
  // Three hundred projects (not on this disk: they show as missing).
  std::vector<ProjectEntry> projects;
  // Root paths under temp_/Gone are never created, so each entry is missing from disk.
  for (int i = 0; i < 300; ++i) {
    ProjectEntry& project = projects.emplace_back();
    project.name = L"Project " + std::to_wstring(i);
    project.project_root_path = temp_ / (L"Gone/" + std::to_wstring(i));
    project.expected_engine_version = parse_engine_version(L"4.3");
  }
  std::wstring error;
  // Saved before start_hub so the window loads all three hundred.
  ASSERT_TRUE(SettingsStore().save_settings(projects, {}, error)) << platform::wide_to_utf8(error);
  start_hub();
  ASSERT_EQ(300, count_of(app_->projects().list()));

  // Filling the shown list draws nothing until it is full, then the window
  // draws what shows once. (Drawing the visible rows after every row added
  // made a start with a thousand projects take seconds.)
  const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, count_draw_items, nullptr, GetCurrentThreadId());
  ASSERT_NE(nullptr, hook);
  // Reset after hooking so only draws during refresh_lists and the pump after it are counted.
  g_draw_items = 0;
  app_->refresh_lists();
  // refresh_lists fills the list before returning, so this count covers only the filling.
  const int drawn_while_filling = g_draw_items;
  // The paint deferred until the list is full happens here and must draw some rows.
  pump_messages(300);
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(0, drawn_while_filling);
  EXPECT_GT(g_draw_items, 0);
  EXPECT_EQ(300, count_of(app_->projects().list()));
}

// The command line, as another program beside the window.
int run_hub(const std::vector<std::wstring>& words) {
  // The built program comes first, then the words; join_command_line makes them one command line,
  // and the process's exit code is returned.
  std::vector<std::wstring> command = {built_program_path(L"kestrune-hub")};
  command.insert(command.end(), words.begin(), words.end());
  return TestProcess(platform::join_command_line(command)).wait();
}

// Refresh (F5, or a change another program made) keeps the user's place:
// the rows in view, and the selected project, or the row that took the
// place of one that went.
TEST_F(MainWindowTest, ARefreshKeepsTheRowsInViewAndTheSelection) {
  // Four-digit numbers, 1000 to 1299, so text order and number order of the names agree.
  std::vector<ProjectEntry> projects;
  for (int i = 0; i < 300; ++i) {
    ProjectEntry& project = projects.emplace_back();
    project.name = L"Project " + std::to_wstring(1000 + i);
    project.project_root_path = temp_ / (L"Gone/" + std::to_wstring(i));
    project.expected_engine_version = parse_engine_version(L"4.3");
  }
  std::wstring error;
  ASSERT_TRUE(SettingsStore().save_settings(projects, {}, error)) << platform::wide_to_utf8(error);
  start_hub();
  const HWND list = app_->projects().list();
  ASSERT_EQ(300, count_of(list));
  // Row 100 at the top and row 103 selected; a refresh must keep both.
  SendMessageW(list, LB_SETTOPINDEX, 100, 0);
  SendMessageW(list, LB_SETCURSEL, 103, 0);
  const std::wstring selected = app_->state.projects[app_->selected_project()].project_root_path;

  click(ui::kRefreshProjectsId);
  EXPECT_EQ(100, SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  EXPECT_EQ(103, selection_of(list));
  EXPECT_EQ(selected, app_->state.projects[app_->selected_project()].project_root_path);

  // Another program removes the selected project: the next one takes its row.
  const std::wstring next = app_->state.projects[app_->selected_project() + 1].project_root_path;
  // Another process removes the selected project from the shared catalogue.
  ASSERT_EQ(0, run_hub({L"projects", L"remove", selected}));
  // Waits up to five seconds for the window to notice and reload, with one row fewer.
  ASSERT_TRUE(pump_until([&] { return count_of(list) == 299; }, 5000));
  EXPECT_EQ(100, SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  // The same row stays selected and now holds the next project.
  EXPECT_EQ(103, selection_of(list));
  EXPECT_EQ(next, app_->state.projects[app_->selected_project()].project_root_path);
}

// More projects than the window shows at once start with the ones last
// opened; clicking a column is the user's order from then on, and stays.
TEST_F(MainWindowTest, ALongCatalogueStartsWithTheProjectsLastOpened) {
  // One more project than kRecentFirstAbove, which turns on the recent-first order at start.
  std::vector<ProjectEntry> projects;
  for (int i = 0; i < static_cast<int>(kRecentFirstAbove) + 1; ++i) {
    ProjectEntry& project = projects.emplace_back();
    project.name = L"Project " + std::to_wstring(i);
    project.project_root_path = temp_ / (L"Gone/" + std::to_wstring(i));
    project.expected_engine_version = parse_engine_version(L"4.3");
  }
  // Entry 2 was opened two days ago and entry 5 just now; every other entry was never opened.
  projects[2].pinned_editor_exe_path = L"C:\\Editors\\kestrune.editor.exe";
  const auto now = std::chrono::system_clock::now();
  projects[2].last_opened = utc_timestamp(now - std::chrono::hours(48));
  projects[5].pinned_editor_exe_path = L"C:\\Editors\\kestrune.editor.exe";
  projects[5].last_opened = utc_timestamp(now);
  std::wstring error;
  ASSERT_TRUE(SettingsStore().save_settings(projects, {}, error)) << platform::wide_to_utf8(error);
  start_hub();
  const HWND list = app_->projects().list();
  // Row 0 is entry 5, opened today; row 1 is entry 2; then the never opened entries follow.
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  EXPECT_EQ(5u, app_->selected_project());
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  EXPECT_EQ(2u, app_->selected_project());
  SendMessageW(list, LB_SETCURSEL, 2, 0);
  EXPECT_EQ(0u, app_->selected_project());  // never opened: in the catalogue's order
  EXPECT_EQ(ProjectColumn::last_opened, app_->projects().options().sort_by);
  // card_of_row gives what a row draws; its corner text tells how long ago the project was opened.
  EXPECT_EQ(L"Opened 2 days ago",
            app_->projects().card_of_row(1, app_->state.projects, app_->state.engines, true)->corner_text);
  EXPECT_EQ(L"Opened today",
            app_->projects().card_of_row(0, app_->state.projects, app_->state.engines, true)->corner_text);

  // Column 0 sorts by name, putting "Project 0", entry 0, in row 0.
  click_header(0);  // Name
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  EXPECT_EQ(0u, app_->selected_project());
  // A refresh keeps the order the user clicked.
  click(ui::kRefreshProjectsId);
  EXPECT_EQ(ProjectColumn::name, app_->projects().options().sort_by);
}

// A catalogue written in another form shows whole and stays as written; one
// that cannot be read whole is said once, and kept aside before a save.
TEST_F(MainWindowTest, TheStartLeavesACatalogueInAnotherFormAsItIsAndTellsOfADamagedOne) {
  // The settings file's path resolves under the APPDATA the fixture set.
  const std::wstring settings = SettingsStore().settings_file_path();
  const std::wstring cat = temp_ / L"Projects/Cat";
  write_project(cat, "Cat", "4.3");
  const std::string cat_path = platform::wide_to_utf8(json_string(cat));
  // Valid JSON, but laid out differently from what the store writes.
  const std::string indented =
      "{\n  \"projects\": [\n    {\n      \"name\": \"Cat\",\n      \"project_root_path\": " + cat_path +
      ",\n      \"expected_engine_version\": \"4.3\"\n    }\n  ]\n}\n";
  ASSERT_TRUE(write_file(settings, indented));
  start_hub();
  EXPECT_EQ(1, count_of(app_->projects().list()));
  // Loading alone leaves the file as written, byte for byte.
  EXPECT_EQ(indented, read_file(settings));
  EXPECT_TRUE(script_.messages.empty());
  // The window is closed before the file is rewritten and the Hub started again.
  app_.reset();

  // The string ends after the entry's closing brace, so the array and the object are never closed.
  const std::string damaged = "{\"projects\":[{\"name\":\"Cat\",\"project_root_path\":" + cat_path +
                              ",\"expected_engine_version\":\"4.3\"}";
  ASSERT_TRUE(write_file(settings, damaged));
  start_hub();
  EXPECT_EQ(1, count_of(app_->projects().list()));
  // The start reads the entry it can and leaves the damaged file as it was, with one warning.
  EXPECT_EQ(damaged, read_file(settings));
  ASSERT_EQ(1u, script_.messages.size());
  EXPECT_NE(std::wstring::npos, script_.messages[0].text.find(L"could not be read (it is not valid JSON)"));
  EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING | MB_OK), script_.messages[0].type);
  // The first save after the warning keeps a copy of the damaged file, named with an .unreadable-
  // suffix, and says so in a second box.
  add_project("Dog", "4.3");
  EXPECT_EQ(2, count_of(app_->projects().list()));
  ASSERT_EQ(2u, script_.messages.size());
  EXPECT_NE(std::wstring::npos,
            script_.messages[1].text.find(L"A copy of it was kept as " + settings + L".unreadable-"));
  // After that save the file reads whole again.
  EXPECT_EQ(SettingsFileState::read, kst::testing::saved_settings().state);
}

// A project the editor's own list names stays removed through Refresh and a
// new start, until it is added again.
TEST_F(MainWindowTest, ARemovedProjectThatTheEditorListsDoesNotComeBack) {
  const std::wstring cat = temp_ / L"Projects/Cat";
  write_project(cat, "Cat", "4.3");
  std::string list = "[";  // built in steps: GCC 12 warns wrongly of "[" + text
  list += platform::wide_to_utf8(cat);
  list += "]\nfavorite=false\n";
  // The editor's own project list, under the APPDATA set by the fixture, naming the Cat folder, so
  // the Hub finds Cat there at start.
  ASSERT_TRUE(write_file(temp_ / L"AppData/Kestrune/projects.cfg", list));
  start_hub();
  ASSERT_EQ(1, count_of(app_->projects().list()));
  SendMessageW(app_->projects().list(), LB_SETCURSEL, 0, 0);
  script_.choice_answers = {0};
  // Choice 0 confirms the removal.
  click(ui::kRemoveProjectId);
  EXPECT_EQ(0, count_of(app_->projects().list()));
  // A refresh does not bring it back from the editor's list.
  click(ui::kRefreshProjectsId);
  EXPECT_EQ(0, count_of(app_->projects().list()));
  app_.reset();
  // Neither does a new start on the same catalogue.
  start_hub();
  EXPECT_EQ(0, count_of(app_->projects().list()));
  script_.folders.push_back(cat);
  // Adding it again by hand registers it, and the refresh after keeps it.
  click(ui::kAddProjectId);
  EXPECT_EQ(1, count_of(app_->projects().list()));
  click(ui::kRefreshProjectsId);
  EXPECT_EQ(1, count_of(app_->projects().list()));
}

// "Open with" stays on the editor chosen, not on its place in the list:
// removing an editor before it keeps the choice.
TEST_F(MainWindowTest, TheChosenEditorStaysChosenWhenAnotherIsRemoved) {
  start_hub();
  add_engine(L"Kestrune 4.3");
  add_engine(L"Kestrune 4.4");
  add_engine(L"Kestrune 4.5");
  // Menu id kEngineMenuFirstId + 1 chooses 4.4, the second engine.
  script_.menu_answers = {ui::kEngineMenuFirstId + 1};
  click(ui::kEngineSelectorId);
  ASSERT_EQ(L"Kestrune 4.4", window_text(app_->control(ui::kEngineSelectorId)));

  click(ui::kInstallsNavId);
  // Row 0, the 4.3 editor before the chosen one, is removed.
  SendMessageW(app_->engines().list(), LB_SETCURSEL, 0, 0);
  script_.choice_answers = {0};
  click(ui::kRemoveEngineId);
  ASSERT_EQ(2u, app_->state.engines.size());
  EXPECT_EQ(L"Kestrune 4.4", window_text(app_->control(ui::kEngineSelectorId)));
  // The choice moved from index 1 to 0 but is still 4.4.
  EXPECT_EQ(0, app_->open_with_engine());
}

// The selections are entries, not places in the lists: the selected project
// (shown in the order chosen) and the selected editor stay selected through
// Refresh, the removal of another entry here or by another program, and a
// new sort.
TEST_F(MainWindowTest, TheSelectedProjectAndEditorStaySelectedWhereverTheListsMoveThem) {
  start_hub();
  const std::wstring first_engine = add_engine(L"Kestrune 4.3");
  const std::wstring chosen_engine = add_engine(L"Kestrune 4.4");
  const std::wstring last_engine = add_engine(L"Kestrune 4.5");
  const std::wstring space_cat = add_project("Space Cat", "4.3");
  const std::wstring sky_garden = add_project("Sky Garden", "4.3");
  add_project("Moon Base", "4.3");
  const std::wstring old_caves = add_project("Old Caves", "4.3");
  // rows() gives catalogue indices in display order; this turns them into names.
  const auto shown_names = [this] {
    std::vector<std::wstring> names;
    for (const std::size_t index : app_->projects().rows()) {
      names.push_back(app_->state.projects[index].name);
    }
    return names;
  };
  // The project is checked through selected_project, a catalogue index; the editor through its
  // list row, taken as the index in state.engines.
  const auto expect_selected = [this](const std::wstring& project, const std::wstring& engine) {
    const std::size_t project_index = app_->selected_project();
    ASSERT_LT(project_index, app_->state.projects.size());
    EXPECT_EQ(project, app_->state.projects[project_index].project_root_path);
    const LRESULT engine_row = selection_of(app_->engines().list());
    ASSERT_GE(engine_row, 0);
    ASSERT_LT(static_cast<std::size_t>(engine_row), app_->state.engines.size());
    EXPECT_EQ(engine, app_->state.engines[static_cast<std::size_t>(engine_row)].editor_exe_path);
  };

  // Sorted by name the other way round; the second project shown and the
  // second editor selected.
  click_header(0);
  click_header(0);
  ASSERT_EQ((std::vector<std::wstring>{L"Space Cat", L"Sky Garden", L"Old Caves", L"Moon Base"}),
            shown_names());
  // Row 1 is Sky Garden; editor row 1 is 4.4.
  SendMessageW(app_->projects().list(), LB_SETCURSEL, 1, 0);
  SendMessageW(app_->engines().list(), LB_SETCURSEL, 1, 0);
  expect_selected(sky_garden, chosen_engine);

  {
    SCOPED_TRACE("Refresh");
    click(ui::kRefreshProjectsId);
    expect_selected(sky_garden, chosen_engine);
    EXPECT_EQ((std::vector<std::wstring>{L"Space Cat", L"Sky Garden", L"Old Caves", L"Moon Base"}),
              shown_names());
  }
  {
    SCOPED_TRACE("another project removed here");
    // Catalogue order is Space Cat, Sky Garden, Moon Base, Old Caves, so entry 3 is Old Caves.
    ASSERT_EQ(old_caves, app_->state.projects[3].project_root_path);
    // select_project takes a catalogue index; this moves the selection off Sky Garden onto the
    // project to remove.
    app_->select_project(3);
    script_.choice_answers = {0};
    click(ui::kRemoveProjectId);
    ASSERT_EQ(3u, app_->state.projects.size());
    // Removing a project leaves the editor selection on row 1.
    EXPECT_EQ(1, selection_of(app_->engines().list()));  // still the chosen editor
    ASSERT_EQ(sky_garden, app_->state.projects[1].project_root_path);
    app_->select_project(1);
    expect_selected(sky_garden, chosen_engine);
  }
  {
    SCOPED_TRACE("another editor removed here");
    click(ui::kInstallsNavId);
    // Row 2 is the 4.5 editor, the last one.
    SendMessageW(app_->engines().list(), LB_SETCURSEL, 2, 0);
    script_.choice_answers = {0};
    click(ui::kRemoveEngineId);
    ASSERT_EQ(2u, app_->state.engines.size());
    EXPECT_NE(last_engine, app_->state.engines[1].editor_exe_path);
    const std::size_t project = app_->selected_project();
    ASSERT_LT(project, app_->state.projects.size());
    EXPECT_EQ(sky_garden, app_->state.projects[project].project_root_path);
    // Row 1 is selected again so expect_selected reads the chosen editor's row.
    SendMessageW(app_->engines().list(), LB_SETCURSEL, 1, 0);
    expect_selected(sky_garden, chosen_engine);
  }
  {
    SCOPED_TRACE("another program removes a project and an editor");
    // Two command line runs remove Space Cat and the first editor from the shared catalogue.
    ASSERT_EQ(0, run_hub({L"projects", L"remove", space_cat}));
    ASSERT_EQ(0, run_hub({L"editors", L"remove", first_engine}));
    // Waits up to five seconds until the window has reloaded the editors.
    ASSERT_TRUE(pump_until([this] { return app_->state.engines.size() == 1; }, 5000));
    EXPECT_EQ(2u, app_->state.projects.size());
    expect_selected(sky_garden, chosen_engine);
    // Still sorted by name descending: the two that remain.
    EXPECT_EQ((std::vector<std::wstring>{L"Sky Garden", L"Moon Base"}), shown_names());
  }
  {
    SCOPED_TRACE("sorted again");
    // A third click reverses the order to ascending, moving Sky Garden from row 0 to row 1 and
    // keeping it selected.
    click_header(0);
    EXPECT_EQ((std::vector<std::wstring>{L"Moon Base", L"Sky Garden"}), shown_names());
    EXPECT_EQ(1, selection_of(app_->projects().list()));
    expect_selected(sky_garden, chosen_engine);
  }
  // One question per removal made in the window; none for the removals the other program made.
  EXPECT_EQ(2u, script_.choices.size());
  EXPECT_TRUE(script_.messages.empty());
}

}  // namespace
}  // namespace kst::testing
