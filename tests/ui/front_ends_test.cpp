// The window and kestrune-hub asked the same thing on the same catalogue:
// each row runs through both and must come out the same, since both ask
// one layer of decisions.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win32/windows_api.h"
#include "support/editor_record.h"
#include "support/fixtures.h"
#include "support/hub_program.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "ui/hub_app.h"
#include "ui_test_support.h"

namespace kst::testing {
namespace {

bool contains(const std::string& text, const std::wstring& part) {
  return text.find(platform::wide_to_utf8(part)) != std::string::npos;
}

class FrontEndsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    app_.reset();
    pump_messages();
  }

  void start_hub() {
    app_ = std::make_unique<ui::HubApp>(GetModuleHandleW(nullptr));
    app_->dialogs = script_.dialogs();
    ASSERT_TRUE(app_->create_main_window(SW_SHOWNORMAL));
    pump_messages();
  }

  // A project of this version, registered from the command line.
  std::wstring add_project(const std::wstring& name, const std::string& version) {
    const std::wstring folder = temp_ / (L"Projects/" + name);
    write_project(folder, platform::wide_to_utf8(name), version);
    const ProgramRun run = run_program({L"projects", L"add", folder});
    EXPECT_EQ(0, run.exit_code) << run.output;
    return folder;
  }

  std::wstring add_editor(const std::wstring& folder_name) {
    const std::wstring exe = stage_editor_copy(temp_ / (L"Editors/" + folder_name));
    const ProgramRun run = run_program({L"editors", L"add", exe});
    EXPECT_EQ(0, run.exit_code) << run.output;
    return exe;
  }

  TempDir temp_;
  ScopedEnvironmentVariable appdata_{L"APPDATA", temp_ / L"AppData"};
  DialogScript script_;
  std::unique_ptr<ui::HubApp> app_;
};

// Without a chosen editor both open a project with the one that fits it
// best (a release before a pre-release, the highest patch), wherever it
// stands in the list, and neither asks anything.
TEST_F(FrontEndsTest, BothOpenAProjectWithTheSameDefaultEditor) {
  const std::wstring project = add_project(L"Caves", "4.3");
  std::vector<std::wstring> editors;
  for (const wchar_t* name : {L"Kestrune 4.2.2-stable", L"Kestrune 4.3-beta2", L"Kestrune 4.3.1-stable"}) {
    editors.push_back(add_editor(name));
  }
  const std::vector<std::wstring> expected = {editors[2], L"-e", L"--path", project};

  const std::wstring by_command_line = temp_ / L"command line.txt";
  {
    const ScopedEnvironmentVariable output(kEditorOutputVariable, by_command_line);
    const ProgramRun run = run_program({L"open", L"Caves"});
    EXPECT_EQ(0, run.exit_code) << run.output;
    EditorRecord record;
    ASSERT_TRUE(wait_for_editor_record(by_command_line, record));
    EXPECT_EQ(expected, record.arguments);
  }

  start_hub();
  app_->select_project(0);
  EXPECT_EQ(L"Kestrune 4.3.1-stable", window_text(app_->control(ui::kEngineSelectorId)));
  const std::wstring by_window = temp_ / L"window.txt";
  const ScopedEnvironmentVariable output(kEditorOutputVariable, by_window);
  send_command(app_->main_window, ui::kOpenId);
  EditorRecord record;
  ASSERT_TRUE(wait_for_editor_record(by_window, record));
  EXPECT_EQ(expected, record.arguments);
  EXPECT_TRUE(script_.messages.empty()) << platform::wide_to_utf8(script_.messages.front().text);
}

// The editor a project was last opened with, by either front end, is the
// one both take next: the command line's choice shows under "Open with",
// and the window's choice is what kestrune-hub open takes.
TEST_F(FrontEndsTest, BothOpenAProjectWithTheEditorItWasLastOpenedWith) {
  const std::wstring project = add_project(L"Caves", "4.3");
  const std::wstring older = add_editor(L"Kestrune 4.2-stable");
  const std::wstring fitting = add_editor(L"Kestrune 4.3-stable");
  {
    const std::wstring record_file = temp_ / L"command line.txt";
    const ScopedEnvironmentVariable output(kEditorOutputVariable, record_file);
    const ProgramRun run = run_program({L"open", L"Caves", L"--editor", older, L"--yes"});
    ASSERT_EQ(0, run.exit_code) << run.output;
    EditorRecord record;
    ASSERT_TRUE(wait_for_editor_record(record_file, record));
  }

  start_hub();
  app_->select_project(0);
  EXPECT_EQ(L"Kestrune 4.2-stable", window_text(app_->control(ui::kEngineSelectorId)));
  // Open with the other editor: the project is pinned to it from now on.
  script_.menu_answers = {ui::kEngineMenuFirstId + 1};
  send_command(app_->main_window, ui::kEngineSelectorId);
  ASSERT_EQ(L"Kestrune 4.3-stable", window_text(app_->control(ui::kEngineSelectorId)));
  {
    const std::wstring record_file = temp_ / L"window.txt";
    const ScopedEnvironmentVariable output(kEditorOutputVariable, record_file);
    send_command(app_->main_window, ui::kOpenId);
    EditorRecord record;
    ASSERT_TRUE(wait_for_editor_record(record_file, record));
    EXPECT_EQ(fitting, record.arguments.at(0));
  }
  EXPECT_EQ(fitting, app_->state.projects[0].pinned_editor_exe_path);
  const std::optional<ui::CardModel> card =
      app_->projects().card_of_row(0, app_->state.projects, app_->state.engines, true);
  ASSERT_TRUE(card.has_value());
  EXPECT_EQ(L"Opened today", card->corner_text);

  const std::wstring record_file = temp_ / L"command line again.txt";
  const ScopedEnvironmentVariable output(kEditorOutputVariable, record_file);
  const ProgramRun run = run_program({L"open", project});
  ASSERT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"Opened Caves with Kestrune 4.3-stable.")) << run.output;
  EXPECT_TRUE(script_.messages.empty());
}

// A registered project given again in another form (a separator at the
// end, its project.godot) is refused by both with the same words.
TEST_F(FrontEndsTest, BothRefuseAnotherFormOfARegisteredProjectAlike) {
  const std::wstring project = add_project(L"Caves", "4.3");
  start_hub();
  for (const std::wstring& form : {project + L"\\", project + L"/project.godot"}) {
    const ProgramRun run = run_program({L"projects", L"add", form});
    EXPECT_EQ(1, run.exit_code) << run.output;
    EXPECT_TRUE(contains(run.output, L"Project is already registered.")) << run.output;

    script_.messages.clear();
    app_->take_path(form, false);
    ASSERT_EQ(1u, script_.messages.size());
    EXPECT_EQ(L"Project is already registered.", script_.messages[0].text);
  }
  EXPECT_EQ(1u, app_->state.projects.size());
}

}  // namespace
}  // namespace kst::testing
