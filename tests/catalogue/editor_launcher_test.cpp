/*
 * Tests that the command lines for opening a project or the new-project form quote their paths so
 * that splitting gives the arguments back unchanged, and that the launcher starts the editor with
 * exactly those arguments or refuses with a fixed message. The fixture stages a copy of a
 * recording editor in a temporary folder. Each launch points that editor, through an environment
 * variable, at a fresh record file, then compares the arguments it wrote (and, on Windows, the raw
 * command line) with what was expected. Teardown checks that no launched child is still running.
 */
#include "catalogue/editor_launcher.h"

#include <gtest/gtest.h>

#include "platform/command_line.h"
#include "platform/paths.h"
#include "support/editor_record.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kst {
namespace {

using testing::EditorRecord;
using testing::ScopedEnvironmentVariable;
using testing::TempDir;
using testing::write_file;

// A project folder and the exact command line expected when it is opened with the executable
// below.
struct CommandLineCase {
  const wchar_t* folder;
  const wchar_t* command_line;
};

TEST(EditorCommandLineTest, PathsStandBetweenQuotesAndReadBackUnchanged) {
  const wchar_t exe[] = L"C:\\Editors\\Kestrune 4.3\\kestrune.editor.exe";
  // Worked cases: "D:\a b\\" ends in two backslashes, which become four before the closing quote,
  // while the one inside stays single. An embedded quote, as in x"y, is written as
  // backslash-quote.
  const CommandLineCase cases[] = {
      {L"D:\\Games\\My Demo",
       L"\"C:\\Editors\\Kestrune 4.3\\kestrune.editor.exe\" -e --path \"D:\\Games\\My Demo\""},
      {L"\\\\server\\share\\demo",
       L"\"C:\\Editors\\Kestrune 4.3\\kestrune.editor.exe\" -e --path \"\\\\server\\share\\demo\""},
      // A closing backslash would escape the quote: it alone is doubled.
      {L"D:\\", L"\"C:\\Editors\\Kestrune 4.3\\kestrune.editor.exe\" -e --path \"D:\\\\\""},
      {L"D:\\a b\\\\", L"\"C:\\Editors\\Kestrune 4.3\\kestrune.editor.exe\" -e --path \"D:\\a b\\\\\\\\\""},
      {L"/home/me/x\"y", L"\"C:\\Editors\\Kestrune 4.3\\kestrune.editor.exe\" -e --path \"/home/me/x\\\"y\""},
  };
  for (const CommandLineCase& c : cases) {
    const std::wstring line = open_project_command_line(exe, c.folder);
    EXPECT_EQ(c.command_line, line);
    const std::vector<std::wstring> expected = {exe, L"-e", L"--path", c.folder};
    // The round trip shows that quoting and splitting agree: the four arguments come back as
    // given, including trailing separators and quotes.
    EXPECT_EQ(expected, platform::split_command_line(line)) << line;
  }
  // Only the executable is quoted here; the two flags are written bare.
  EXPECT_EQ(L"\"C:\\Editors\\Kestrune 4.3\\kestrune.editor.exe\" -p --new-project",
            new_project_command_line(exe));
  const std::vector<std::wstring> expected = {exe, L"-p", L"--new-project"};
  EXPECT_EQ(expected, platform::split_command_line(new_project_command_line(exe)));
}

// Each test gets its own temporary folder holding the staged editor and a project folder named
// "Games/My Demo".
class EditorLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path means the editor could not be staged, and no test can run without it.
    editor_ = testing::stage_editor_copy(dir_ / L"Editors/Kestrune 4.3");
    ASSERT_FALSE(editor_.empty());
    // The project file makes the folder acceptable to the launcher; the refused cases show that a
    // folder without it is turned away.
    ASSERT_TRUE(write_file(project_ + L"/project.godot", "config/name=\"Demo\"\n"));
  }

  void TearDown() override {
    // Every launched editor must have exited by now, so none outlives its test or runs into the
    // next one.
    EXPECT_TRUE(testing::wait_until_no_child_process()) << "a child was left behind";
  }

  // Starts the editor through start, then returns what it recorded.
  template <typename Start>
  EditorRecord launched(Start start) {
    // Each launch gets a numbered record file (record-1.txt first, since the counter is
    // incremented before use), so a record from an earlier launch is never read as this one's.
    const std::wstring output = dir_ / (L"record-" + std::to_wstring(++launches_) + L".txt");
    // The variable is set only for the rest of this call, so the editor started inside it inherits
    // the record path.
    ScopedEnvironmentVariable variable(testing::kEditorOutputVariable, output);
    std::wstring error;
    EXPECT_TRUE(start(error)) << error;
    EditorRecord record;
    // The editor runs as a separate process, so the test waits for its record rather than reading
    // it at once.
    EXPECT_TRUE(testing::wait_for_editor_record(output, record)) << "the editor never wrote its record";
    return record;
  }

  TempDir dir_;
  std::wstring editor_;
  // Initialised from dir_, which must therefore stay declared before this member.
  std::wstring project_ = dir_ / L"Games/My Demo";
  EditorLauncher launcher_;
  int launches_ = 0;
};

TEST_F(EditorLauncherTest, EditorReceivesTheProjectFolder) {
#ifdef _WIN32
  // The trailing backslash is the case whose quoting needs doubling; the editor must still receive
  // the folder unchanged.
  const std::wstring folders[] = {project_, project_ + L"\\"};
#else
  // A folder whose name ends in a backslash ends the path in one here.
  const std::wstring odd = dir_ / L"Games/Odd\\";
  // The project file makes this odd folder acceptable to the launcher, like the ordinary one.
  ASSERT_TRUE(write_file(odd + L"/project.godot", "config/name=\"Odd\"\n"));
  const std::wstring folders[] = {project_, odd};
#endif
  for (const std::wstring& folder : folders) {
    const EditorRecord record =
        launched([&](std::wstring& error) { return launcher_.launch_project(editor_, folder, error); });
    const std::vector<std::wstring> expected = {editor_, L"-e", L"--path", folder};
    EXPECT_EQ(expected, record.arguments);
#ifdef _WIN32
    EXPECT_EQ(open_project_command_line(editor_, folder), record.command_line);
#endif
  }
}

TEST_F(EditorLauncherTest, NewProjectFormChecksOnlyTheExecutable) {
  const EditorRecord record =
      launched([&](std::wstring& error) { return launcher_.launch_new_project(editor_, error); });
  const std::vector<std::wstring> expected = {editor_, L"-p", L"--new-project"};
  EXPECT_EQ(expected, record.arguments);
#ifdef _WIN32
  EXPECT_EQ(L"\"" + editor_ + L"\" -p --new-project", record.command_line);
#endif
}

#ifndef _WIN32
TEST_F(EditorLauncherTest, EditorInheritsOnlyTheStandardDescriptors) {
  // Opened without close-on-exec, as a careless library might.
  const int stray = open("/dev/null", O_RDONLY);
  // Descriptors 0 to 2 are the standard ones, so a fresh descriptor numbered 3 or above is one the
  // editor could inherit.
  ASSERT_GE(stray, 3);
  const EditorRecord record =
      launched([&](std::wstring& error) { return launcher_.launch_project(editor_, project_, error); });
  close(stray);
  ASSERT_FALSE(record.arguments.empty());
  // Each descriptor the editor found open must be standard input, output or error.
  for (const int descriptor : record.descriptors) {
    EXPECT_LT(descriptor, 3);
  }
}
#endif

// One launch the launcher must refuse, with the error text it must report.
struct RefusedCase {
  const wchar_t* editor;   // relative to the temporary folder; L"*" for the staged editor
  const wchar_t* project;  // relative to the temporary folder
  const wchar_t* error;
};

// The first two cases show that a missing executable is reported even when the project is also
// gone. A folder given as the editor passes the existence check but fails when it is started.
TEST_F(EditorLauncherTest, RefusedLaunches) {
  ASSERT_TRUE(testing::make_directories(dir_ / L"Games/Empty"));
  const RefusedCase cases[] = {
      {L"Editors/missing.exe", L"Games/My Demo", L"Selected editor executable does not exist."},
      {L"Editors/missing.exe", L"Games/Gone", L"Selected editor executable does not exist."},
      {L"*", L"Games/Gone", L"Selected project path does not contain project.godot."},
      {L"*", L"Games/Empty", L"Selected project path does not contain project.godot."},
      {L"Editors", L"Games/My Demo", L"Failed to launch the selected engine."},  // a folder
  };
  for (const RefusedCase& c : cases) {
    const std::wstring editor = std::wstring(c.editor) == L"*" ? editor_ : dir_ / c.editor;
    std::wstring error;
    EXPECT_FALSE(launcher_.launch_project(editor, dir_ / c.project, error)) << c.editor;
    EXPECT_EQ(c.error, error);
  }
  std::wstring error;
  EXPECT_FALSE(launcher_.launch_new_project(dir_ / L"Editors/missing.exe", error));
  EXPECT_EQ(L"Selected editor executable does not exist.", error);
  EXPECT_FALSE(launcher_.launch_new_project(dir_ / L"Editors", error));
  EXPECT_EQ(L"Failed to launch the selected engine.", error);
  // Cleared so that the expected text can only come from the next call, not from the previous one.
  error.clear();
  EXPECT_FALSE(launcher_.launch_command_line(L"\"" + (dir_ / L"Editors") + L"\" -p --new-project", error));
  EXPECT_EQ(L"Failed to launch the selected engine.", error);

#ifndef _WIN32
  // A program whose name holds a double quote cannot be named on a command
  // line: it would be read as a shorter path, possibly another program.
  const std::wstring quoted = testing::stage_editor_copy(dir_ / L"Editors/with\"quote");
  ASSERT_FALSE(quoted.empty());
  EXPECT_FALSE(launcher_.launch_new_project(quoted, error));
  EXPECT_EQ(L"Failed to launch the selected engine.", error);
#endif
}

}  // namespace
}  // namespace kst
