// Project files opened through the Hub: the Projects page's check box that
// associates .godot files with it, a project.godot handed to the window, and
// the real KestruneHub.exe started as the shell starts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "hub/file_association.h"
#include "hub/taken_path.h"
#include "platform/classes_registry.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"
#include "support/com_objects.h"
#include "support/editor_record.h"
#include "support/fixtures.h"
#include "support/hub_program.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/windows_test_host.h"
#include "ui/file_association_box.h"
#include "ui/hub_app.h"
#include "ui/main_window_toolbar.h"
#include "ui_test_support.h"

namespace kst::testing {
namespace {

using ui::HubApp;

constexpr wchar_t kExtensionKey[] = L"Software\\Classes\\.godot";
constexpr wchar_t kClassKey[] = L"Software\\Classes\\KestruneHub.Project";

// Writes a REG_SZ under HKEY_CURRENT_USER, where a null name means the key's default value. The
// byte count includes the terminating null, so "OtherEngine.Project" (19 characters) is written as
// 20 wide characters, which is 40 bytes. The ASSERT in this void helper only returns from the
// helper, and the calling test goes on.
void set_text(const wchar_t* key, const wchar_t* name, const std::wstring& text) {
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, text.c_str(),
                                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
}

// Removes both trees outright. Results are ignored, so a key that is already absent is not a
// failure.
void clear_association() {
  RegDeleteTreeW(HKEY_CURRENT_USER, kExtensionKey);
  RegDeleteTreeW(HKEY_CURRENT_USER, kClassKey);
}

// What a screen reader hears of a control: its role, name and whether it is checked.
struct HeardBox {
  long role = 0;
  std::wstring name;
  bool checked = false;
};

// Asks the control's client accessible object about itself (CHILDID_SELF) for its role, state and
// name. Any failed call, or a null name, gives nullopt. COM must already be initialised on this
// thread, which is why the caller opens a ComApartment first.
std::optional<HeardBox> hear(HWND control) {
  ComPointer<IAccessible> object;
  if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), kAccessibleId,
                                        object.out()))) {
    return std::nullopt;
  }
  VARIANT self = {};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  HeardBox heard;
  VARIANT role = {};
  VARIANT state = {};
  BSTR name = nullptr;
  if (FAILED(object.get()->get_accRole(self, &role)) || FAILED(object.get()->get_accState(self, &state)) ||
      FAILED(object.get()->get_accName(self, &name)) || name == nullptr) {
    return std::nullopt;
  }
  heard.role = role.lVal;
  // Only the checked bit of the state flags is kept. Other states such as focused are ignored.
  heard.checked = (state.lVal & STATE_SYSTEM_CHECKED) != 0;
  heard.name = name;
  // The BSTR belongs to the caller, so it is freed once it has been copied into the wstring.
  SysFreeString(name);
  return heard;
}

// Each test gets its own temp directory and points APPDATA inside it, so the Hub's settings never
// touch the real profile.
class ProjectFileWindowTest : public ::testing::Test {
 protected:
  // The initialiser reads temp_, which works only because temp_ is declared before appdata_.
  ProjectFileWindowTest() : appdata_(L"APPDATA", temp_ / L"AppData") {}

  // The Hub is destroyed first, and then the queued messages from destroying its window are
  // processed before the next test starts.
  void TearDown() override {
    app_.reset();
    pump_messages();
  }

  void start_hub() {
    app_ = std::make_unique<HubApp>(GetModuleHandleW(nullptr));
    // Dialogs go through script_, so any message the Hub would show is recorded in
    // script_.messages rather than blocking the test.
    app_->dialogs = script_.dialogs();
    ASSERT_TRUE(app_->create_main_window(SW_SHOWNORMAL));
    pump_messages();
  }

  HWND box() const { return app_->control(ui::kFileAssociationBoxId); }
  // BST_INDETERMINATE also counts as unchecked here.
  bool checked() const { return SendMessageW(box(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

  TempDir temp_;
  ScopedEnvironmentVariable appdata_;
  DialogScript script_;
  std::unique_ptr<HubApp> app_;
};

TEST_F(ProjectFileWindowTest, TheCheckBoxShowsWhatTheRegistrySaysAndAClickAssociatesOrRemoves) {
  // The test writes the real HKEY_CURRENT_USER association keys, so it only runs under Wine.
  if (!running_under_wine()) {
    GTEST_SKIP() << "changes the user's own .godot association: run under Wine only";
  }
  clear_association();
  // Starts with the extension claimed by another class, so the test can check that the Hub's
  // removal puts that value back.
  set_text(kExtensionKey, nullptr, L"OtherEngine.Project");
  start_hub();
  ASSERT_NE(nullptr, box());
  EXPECT_EQ(ui::kFileAssociationBoxText, window_text(box()));
  EXPECT_TRUE(IsWindowVisible(box()));
  EXPECT_TRUE(IsWindowEnabled(box()));
  EXPECT_FALSE(checked());

  // Associated with another copy of the Hub: not this program's, unchecked.
  const auto registry = platform::open_user_classes().registry;
  ASSERT_TRUE(associate_project_files(*registry, L"D:\\Elsewhere\\KestruneHub.exe").done);
  // After each registry change the Projects page is shown again, and the box is expected to
  // reflect the registry at that point.
  app_->show_page(ui::kProjectsPage);
  EXPECT_FALSE(checked());
  // With this program: checked once the page shows again.
  ASSERT_TRUE(associate_project_files(*registry, platform::executable_path()).done);
  app_->show_page(ui::kInstallsPage);
  // The box belongs to the Projects page, so it is hidden while Installs shows.
  EXPECT_FALSE(IsWindowVisible(box()));
  app_->show_page(ui::kProjectsPage);
  EXPECT_TRUE(checked());
  ASSERT_TRUE(remove_project_file_association(*registry).done);
  app_->show_page(ui::kProjectsPage);
  EXPECT_FALSE(checked());
  EXPECT_EQ(L"OtherEngine.Project", current_user_text_value(kExtensionKey, nullptr));

  // A click associates this very program...
  SendMessageW(box(), BM_CLICK, 0, 0);
  pump_messages();
  EXPECT_TRUE(checked());
  {
    // ...and a screen reader hears a checked check box with its text.
    const ComApartment apartment;
    const std::optional<HeardBox> heard = hear(box());
    ASSERT_TRUE(heard);
    EXPECT_EQ(ROLE_SYSTEM_CHECKBUTTON, heard->role);
    EXPECT_EQ(ui::kFileAssociationBoxText, heard->name);
    EXPECT_TRUE(heard->checked);
  }
  EXPECT_EQ(L"KestruneHub.Project", current_user_text_value(kExtensionKey, nullptr));
  EXPECT_EQ(
      association_command(platform::executable_path()),
      current_user_text_value(L"Software\\Classes\\KestruneHub.Project\\shell\\open\\command", nullptr));
  // ...and another puts back what was there.
  SendMessageW(box(), BM_CLICK, 0, 0);
  pump_messages();
  EXPECT_FALSE(checked());
  EXPECT_EQ(L"OtherEngine.Project", current_user_text_value(kExtensionKey, nullptr));
  // Removal deletes the Hub's own class key completely, not just the extension's pointer to it.
  EXPECT_EQ(std::nullopt, current_user_text_value(kClassKey, nullptr));
  EXPECT_TRUE(script_.messages.empty());
  clear_association();
}

TEST_F(ProjectFileWindowTest, AProjectFileIsRegisteredSelectedAndOpenedAndNoOtherFileIs) {
  start_hub();
  // Two editors of 4.3: a project opens with the newer one unless it was
  // last opened with the other.
  const std::wstring editor = stage_editor_copy(temp_ / L"Editors/Kestrune 4.3.1");
  const std::wstring newer = stage_editor_copy(temp_ / L"Editors/Kestrune 4.3.2");
  std::wstring error;
  ASSERT_TRUE(app_->state.register_engine(editor, error)) << platform::wide_to_utf8(error);
  ASSERT_TRUE(app_->state.register_engine(newer, error)) << platform::wide_to_utf8(error);
  const std::wstring first = temp_ / L"Projects/Space Cat";
  write_project(first, "Space Cat", "4.3");
  const std::wstring second = temp_ / L"Projects/Moon Base";
  write_project(second, "Moon Base", "4.3");
  ASSERT_TRUE(app_->state.register_project(first, error)) << platform::wide_to_utf8(error);
  // Pins the first project to 4.3.1. The second project has no pin, so it should open with the
  // newer 4.3.2.
  app_->state.projects[0].pinned_editor_exe_path = editor;
  app_->refresh_lists();

  const std::wstring record_path = temp_ / L"opened.txt";
  // The staged editor copies are expected to record their command line in record_path, which is
  // named by this variable.
  const ScopedEnvironmentVariable output(kEditorOutputVariable, record_path);
  // Handed over as a second start hands it: registered, selected, opened.
  const std::wstring file = platform::join_path(second, L"project.godot");
  // The size is in bytes without a terminating null, so a 40-character path is sent as 80 bytes.
  COPYDATASTRUCT copy = {kHandOverOpenTag, static_cast<DWORD>(file.size() * sizeof(wchar_t)),
                         const_cast<wchar_t*>(file.data())};
  // The Installs page is shown first, so the check after the hand-over proves that it switches to
  // Projects.
  app_->show_page(ui::kInstallsPage);
  EXPECT_EQ(TRUE, SendMessageW(app_->main_window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)));
  EditorRecord record;
  ASSERT_TRUE(wait_for_editor_record(record_path, record));
  // The editor receives the project's folder, not the project.godot file.
  EXPECT_EQ((std::vector<std::wstring>{newer, L"-e", L"--path", second}), record.arguments);
  ASSERT_EQ(2u, app_->state.projects.size());
  EXPECT_EQ(1u, app_->selected_project());
  EXPECT_EQ(ui::kProjectsPage, app_->page());

  // Registered already: opened again, not registered twice, with the editor
  // it was last opened with.
  std::filesystem::remove(platform::to_path(record_path));
  // The upper-case file name must still be matched to the registered project.
  app_->open_project_file(platform::join_path(first, L"PROJECT.GODOT"));
  ASSERT_TRUE(wait_for_editor_record(record_path, record));
  EXPECT_EQ((std::vector<std::wstring>{editor, L"-e", L"--path", first}), record.arguments);
  EXPECT_EQ(2u, app_->state.projects.size());
  EXPECT_EQ(0u, app_->selected_project());
  EXPECT_TRUE(script_.messages.empty());

  // Another .godot file is refused, saying why.
  const std::wstring scene = platform::join_path(first, L"main.godot");
  ASSERT_TRUE(write_file(scene, "[gd_scene]\n"));
  app_->open_project_file(scene);
  ASSERT_EQ(1u, script_.messages.size());
  EXPECT_EQ(open_request_problem(scene), script_.messages[0].text);
  EXPECT_NE(std::wstring::npos, script_.messages[0].text.find(L"project.godot only"));
  EXPECT_EQ(2u, app_->state.projects.size());
}

// The real program, started as the shell starts it for a double-clicked
// project.godot, then again while it runs.
struct Started {
  // Owns the started process. If the process is still running when this object is destroyed, it is
  // killed with exit code 1 and given up to 5 s to end, so a failed assertion does not leave a Hub
  // behind.
  platform::UniqueKernelHandle process;
  DWORD id = 0;
  ~Started() {
    if (process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), 5000);
    }
  }
};

std::unique_ptr<Started> start_as_the_shell(const std::wstring& hub, const std::wstring& file) {
  // The command association_command() registers, with %1 filled in.
  std::wstring command_line = association_command(hub);
  command_line.replace(command_line.find(L"%1"), 2, file);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  auto started = std::make_unique<Started>();
  // A null environment makes the child inherit this process's environment, including the APPDATA
  // and record-file variables set by the test. On failure, the returned Started holds no process,
  // and callers assert on that.
  if (CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &info)) {
    started->process.reset(info.hProcess);
    CloseHandle(info.hThread);
    started->id = info.dwProcessId;
  }
  return started;
}

long exit_code_within(const Started& started, int milliseconds) {
  // Messages keep being pumped while waiting. The function returns -1 if the process has not ended
  // within the time limit, and otherwise returns its exit code.
  if (!pump_until([&] { return WaitForSingleObject(started.process.get(), 0) == WAIT_OBJECT_0; },
                  milliseconds)) {
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(started.process.get(), &code);
  return static_cast<long>(code);
}

HWND hub_window_of(DWORD process_id) {
  HWND window = nullptr;
  // Goes through every top-level window of the main-window class and returns the first one owned
  // by the given process, or nullptr if there is none.
  while ((window = FindWindowExW(nullptr, window, L"KestruneHubMainWindow", nullptr)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process_id) {
      return window;
    }
  }
  return nullptr;
}

TEST(ProjectFileProgramTest, TheShellsStartOpensTheProjectAndASecondStartHandsItToTheRunningHub) {
  TempDir temp;
  const ScopedEnvironmentVariable appdata(L"APPDATA", temp / L"AppData");
  const std::wstring record_path = temp / L"opened.txt";
  const ScopedEnvironmentVariable output(kEditorOutputVariable, record_path);
  // The built program is copied so that it runs from a path of its own inside the temp directory.
  const std::wstring hub = platform::join_path(temp / L"Hub", L"KestruneHub.exe");
  make_directories(temp / L"Hub");
  std::error_code copy_error;
  std::filesystem::copy_file(platform::to_path(built_program_path(L"KestruneHub")), platform::to_path(hub),
                             copy_error);
  ASSERT_FALSE(copy_error) << copy_error.message();
  // An editor registered beforehand, as a user of the Hub has one.
  const std::wstring editor = stage_editor_copy(temp / L"Editors/Kestrune 4.3");
  // The editor is added through the program's command line, and that run sees the same APPDATA.
  const ProgramRun added = run_program({L"editors", L"add", editor});
  ASSERT_EQ(0, added.exit_code) << added.output;
  const std::wstring first = temp / L"Games/Space Cat";
  write_project(first, "Space Cat", "4.3");
  const std::wstring second = temp / L"Games/Moon Base";
  write_project(second, "Moon Base", "4.3");

  // No Hub runs: this start registers the project and opens it.
  const auto primary = start_as_the_shell(hub, platform::join_path(first, L"project.godot"));
  ASSERT_TRUE(primary->process);
  EditorRecord record;
  ASSERT_TRUE(wait_for_editor_record(record_path, record));
  EXPECT_EQ((std::vector<std::wstring>{editor, L"-e", L"--path", first}), record.arguments);
  // Even when the Hub was started with a file, it still opens its main window.
  ASSERT_TRUE(pump_until([&] { return hub_window_of(primary->id) != nullptr; }, 15000));
  const std::wstring settings = temp / L"AppData/Kestrune/Hub/settings.json";
  // The project counts as registered once its name appears in the settings file kept under the
  // test's APPDATA.
  EXPECT_TRUE(pump_until([&] { return read_file(settings).find("Space Cat") != std::string::npos; }, 10000))
      << read_file(settings);

  // A Hub runs: the second start hands the file over and ends with 0; the
  // running Hub registers and opens it.
  std::filesystem::remove(platform::to_path(record_path));
  const auto secondary = start_as_the_shell(hub, platform::join_path(second, L"project.godot"));
  ASSERT_TRUE(secondary->process);
  // The second start must end on its own with 0 and never create a window (checked below), while
  // the running Hub does the opening.
  EXPECT_EQ(0, exit_code_within(*secondary, 20000));
  ASSERT_TRUE(wait_for_editor_record(record_path, record));
  EXPECT_EQ((std::vector<std::wstring>{editor, L"-e", L"--path", second}), record.arguments);
  EXPECT_TRUE(pump_until([&] { return read_file(settings).find("Moon Base") != std::string::npos; }, 10000))
      << read_file(settings);
  EXPECT_EQ(nullptr, hub_window_of(secondary->id));

  // A plain path keeps its meaning: the project is selected, nothing opens.
  std::filesystem::remove(platform::to_path(record_path));
  // Passes a quoted folder path rather than a project.godot, which should only select the project.
  std::wstring plain_line = L"\"" + hub + L"\" \"" + first + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  ASSERT_TRUE(CreateProcessW(nullptr, plain_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info));
  Started plain;
  plain.process.reset(info.hProcess);
  CloseHandle(info.hThread);
  EXPECT_EQ(0, exit_code_within(plain, 20000));
  // The two-second pump gives a late editor launch time to appear before the test checks that none
  // happened.
  pump_messages(2000);
  EXPECT_FALSE(platform::path_exists(record_path));

  // The first Hub is closed as a user would close it and must exit with 0.
  PostMessageW(hub_window_of(primary->id), WM_CLOSE, 0, 0);
  EXPECT_EQ(0, exit_code_within(*primary, 20000));
}

}  // namespace
}  // namespace kst::testing
