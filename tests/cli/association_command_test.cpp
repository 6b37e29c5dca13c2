// kestrune-hub associate as a user runs it: the real program, and on Windows
// the registry read back with the system's own calls, not the Hub's.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/child_process.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/hub_program.h"
#include "support/placed_program.h"
#include "support/temp_dir.h"
#include "support/windows_test_host.h"

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#endif

namespace kst::testing {
namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Usage errors exit with 2 and reprint the usage line; --help exits with 0 and shows only the
// associate usage, not the text of other commands such as projects add.
TEST(AssociationCommandTest, WrongUsageAndHelp) {
  const ProgramRun extra = run_program({L"associate", L"project.godot"});
  EXPECT_EQ(2, extra.exit_code) << extra.output;
  EXPECT_TRUE(contains(extra.output, "associate [--remove]")) << extra.output;
  const ProgramRun unknown = run_program({L"associate", L"--all"});
  EXPECT_EQ(2, unknown.exit_code) << unknown.output;
  EXPECT_TRUE(contains(unknown.output, "unknown option --all")) << unknown.output;
  const ProgramRun help = run_program({L"associate", L"--help"});
  EXPECT_EQ(0, help.exit_code) << help.output;
  EXPECT_TRUE(contains(help.output, "associate [--remove]")) << help.output;
  EXPECT_FALSE(contains(help.output, "projects add")) << help.output;
}

#ifdef _WIN32

constexpr wchar_t kExtensionKey[] = L"Software\\Classes\\.godot";
constexpr wchar_t kClassKey[] = L"Software\\Classes\\KestruneHub.Project";

// Any failure to open the key for reading counts as absent, not only a missing key. The handle is
// closed at once because only whether it opened matters.
bool key_exists(const wchar_t* key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(opened);
  return true;
}

// Writes a REG_SZ value and creates the key if it is not there; a null name sets the key's default
// value. The byte count includes the closing wide null: for L"text/plain" that is (10 + 1) * 2 =
// 22 bytes.
void set_text(const wchar_t* key, const wchar_t* name, const std::wstring& text) {
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, text.c_str(),
                                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
}

class WindowsAssociationCommandTest : public ::testing::Test {
 protected:
  // Skipped outside Wine because the test rewrites the real user's association; clearing first
  // removes anything an interrupted earlier run left behind.
  void SetUp() override {
    if (!running_under_wine()) {
      GTEST_SKIP() << "changes the user's own .godot association: run under Wine only";
    }
    clear();
  }
  // Clears only under Wine, matching SetUp, since a skipped test never touched the registry.
  void TearDown() override {
    if (running_under_wine()) {
      clear();
    }
  }
  // Return codes are ignored: deleting a tree that is not there is the normal case on a fresh
  // start.
  static void clear() {
    RegDeleteTreeW(HKEY_CURRENT_USER, kExtensionKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kClassKey);
  }
};

TEST_F(WindowsAssociationCommandTest, AssociateWritesTheHubsClassAndRemovePutsBackWhatWasThere) {
  // A prior association plus a second value, so removal can be checked both to restore the default
  // and to leave unrelated values alone.
  set_text(kExtensionKey, nullptr, L"OtherEngine.Project");
  set_text(kExtensionKey, L"Content Type", L"text/plain");

  const ProgramRun associated = run_program({L"associate"});
  ASSERT_EQ(0, associated.exit_code) << associated.output;
  EXPECT_TRUE(contains(associated.output, "now open with Kestrune Hub")) << associated.output;
  EXPECT_TRUE(contains(associated.output, "OtherEngine.Project")) << associated.output;
  // The command is expected to register KestruneHub.exe from the folder that holds the
  // kestrune-hub program, quoted, with the opened file passed after --open.
  const std::wstring window_program =
      platform::join_path(platform::parent_path(built_program_path(L"kestrune-hub")), L"KestruneHub.exe");
  EXPECT_EQ(L"KestruneHub.Project", current_user_text_value(kExtensionKey, nullptr));
  EXPECT_EQ(
      L"\"" + window_program + L"\" --open \"%1\"",
      current_user_text_value(L"Software\\Classes\\KestruneHub.Project\\shell\\open\\command", nullptr));
  // The earlier default is recorded under the Hub's class key as PreviousDefault; --remove reads
  // it back later.
  EXPECT_EQ(L"OtherEngine.Project", current_user_text_value(kClassKey, L"PreviousDefault"));

  // Again: nothing changes, the first record stays.
  const ProgramRun again = run_program({L"associate"});
  ASSERT_EQ(0, again.exit_code) << again.output;
  // A second run must not record KestruneHub.Project as the previous default, which would lose
  // OtherEngine.Project.
  EXPECT_EQ(L"KestruneHub.Project", current_user_text_value(kExtensionKey, nullptr));
  EXPECT_EQ(L"OtherEngine.Project", current_user_text_value(kClassKey, L"PreviousDefault"));

  // Removal restores the recorded default, keeps Content Type, and deletes the whole class key.
  const ProgramRun removed = run_program({L"associate", L"--remove"});
  ASSERT_EQ(0, removed.exit_code) << removed.output;
  EXPECT_TRUE(contains(removed.output, "no longer open with Kestrune Hub")) << removed.output;
  EXPECT_EQ(L"OtherEngine.Project", current_user_text_value(kExtensionKey, nullptr));
  EXPECT_EQ(L"text/plain", current_user_text_value(kExtensionKey, L"Content Type"));
  EXPECT_FALSE(key_exists(kClassKey));
}

TEST_F(WindowsAssociationCommandTest, WhatTheRegistryHeldReachesTheTerminalEscaped) {
  // The seeded class name holds ESC and BEL control bytes.
  set_text(kExtensionKey, nullptr, L"Evil\x1b]0;owned\x07\x1b[31m.Project");
  const ProgramRun associated = run_program({L"associate"});
  ASSERT_EQ(0, associated.exit_code) << associated.output;
  // The output shows each control byte as a backslash-x escape and holds no raw ESC, while the
  // registry value is left byte for byte as it was after --remove.
  EXPECT_TRUE(contains(associated.output, "Evil\\x1b]0;owned\\x07\\x1b[31m.Project")) << associated.output;
  EXPECT_FALSE(contains(associated.output, "\x1b")) << associated.output;
  const ProgramRun removed = run_program({L"associate", L"--remove"});
  ASSERT_EQ(0, removed.exit_code) << removed.output;
  EXPECT_FALSE(contains(removed.output, "\x1b")) << removed.output;
  EXPECT_EQ(L"Evil\x1b]0;owned\x07\x1b[31m.Project", current_user_text_value(kExtensionKey, nullptr));
}

TEST_F(WindowsAssociationCommandTest, WithoutTheWindowProgramBesideItNothingIsWritten) {
  set_text(kExtensionKey, nullptr, L"OtherEngine.Project");
  TempDir temp;
  // A copy of kestrune-hub alone in a fresh temporary folder, with no KestruneHub.exe beside it.
  const PlacedProgram alone(built_program_path(L"kestrune-hub"), temp.path(),
                            std::wstring_view(L"kestrune-hub.exe"), false);
  ASSERT_TRUE(alone.ok());
  const platform::ChildProcessResult run =
      platform::run_child_process(L"\"" + alone.path() + L"\" associate");
  // Exit code 1 with the registry untouched: the check for the window program comes before any
  // write.
  EXPECT_EQ(1U, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, "KestruneHub.exe is missing")) << run.output;
  EXPECT_EQ(L"OtherEngine.Project", current_user_text_value(kExtensionKey, nullptr));
  EXPECT_FALSE(key_exists(kClassKey));
}

TEST_F(WindowsAssociationCommandTest, RemoveLeavesAnAssociationSomeoneElseMadeSince) {
  ASSERT_EQ(0, run_program({L"associate"}).exit_code);
  // Another program's association replaces the Hub's between associate and --remove.
  set_text(kExtensionKey, nullptr, L"ThirdEditor.File");
  const ProgramRun removed = run_program({L"associate", L"--remove"});
  ASSERT_EQ(0, removed.exit_code) << removed.output;
  // Removal must not put the recorded default back over ThirdEditor.File; it names the current
  // owner, keeps it, and still deletes the Hub's class key.
  EXPECT_TRUE(contains(removed.output, "ThirdEditor.File")) << removed.output;
  EXPECT_EQ(L"ThirdEditor.File", current_user_text_value(kExtensionKey, nullptr));
  EXPECT_FALSE(key_exists(kClassKey));

  // Without anything of the Hub's left, removing says so and succeeds.
  const ProgramRun nothing = run_program({L"associate", L"--remove"});
  EXPECT_EQ(0, nothing.exit_code) << nothing.output;
  EXPECT_TRUE(contains(nothing.output, "nothing changed")) << nothing.output;
}

#else

TEST(AssociationCommandTest, OffWindowsAssociatingFailsSayingItIsAWindowsFeature) {
  // Both associate and associate --remove go through the same checks.
  for (const auto& arguments : {std::vector<std::wstring>{L"associate"}, {L"associate", L"--remove"}}) {
    const ProgramRun run = run_program(arguments);
    EXPECT_EQ(1, run.exit_code) << run.output;
    EXPECT_TRUE(contains(run.output, "is a Windows feature")) << run.output;
  }
}

#endif

}  // namespace
}  // namespace kst::testing
