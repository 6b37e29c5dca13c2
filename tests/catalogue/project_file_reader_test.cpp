/*
 * Checks how ProjectFileReader reads a project.godot file. Each table row writes its bytes into a
 * fresh temporary folder, reads the folder back through read_project_file, and compares four
 * results: the loaded flag, the name, the engine version text and the status message. The rows pin
 * down the parsing rules: which config/name line counts, how quotes and backslash escapes are
 * handled, that leading white space is not accepted, and which features entry gives the version.
 * The other two tests cover a missing file, a directory standing where the file should be, and
 * names and folders outside ASCII.
 */
#include "catalogue/project_file_reader.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kst {
namespace {

using testing::TempDir;
using testing::write_file;

// The three status messages that info.message is compared against; each row names the one it
// expects, so any change to the reader's wording fails here.
constexpr wchar_t kNoName[] = L"Project name not found in project.godot";
constexpr wchar_t kWithVersion[] = L"Detected engine version from config/features";
constexpr wchar_t kWithoutVersion[] = L"Project loaded, engine version not declared";

// One row of the table: the file's bytes and the four values read_project_file must return for
// them; version is compared with engine_version.text.
struct ProjectFileCase {
  const char* content;
  bool loaded;
  const wchar_t* name;
  const wchar_t* version;  // L"" when not parsed
  const wchar_t* message;
};

TEST(ProjectFileReaderTest, ReadsNameAndDeclaredVersion) {
  // Row by row the table fixes these rules. An empty quoted name counts as no name. A later
  // config/name line replaces an earlier one, even when it is empty. Backslash escapes are undone
  // only inside a matched pair of quotes, and an unquoted value is kept as written. A line with
  // leading spaces is not matched. For features, the first list entry that reads as a version wins
  // ("Mobile 2.0" gives 2.0), and a later features line without a version leaves the earlier one
  // in place.
  const ProjectFileCase cases[] = {
      {"[application]\r\nconfig/name=\"Demo\"\r\n"
       "config/features=PackedStringArray(\"4.3\", \"Forward Plus\")\r\n",
       true, L"Demo", L"4.3", kWithVersion},
      {"config/name=Demo\n", true, L"Demo", L"", kWithoutVersion},
      {"config/name=\"\"\n", false, L"", L"", kNoName},
      {"config/name=\"\"\nconfig/name=\"Later\"\n", true, L"Later", L"", kWithoutVersion},
      {"config/name=\"First\"\nconfig/name=\"\"\n", false, L"", L"", kNoName},  // a later line wins
      {"config/name=\"A \\\"quoted\\\" name\"\n", true, L"A \"quoted\" name", L"", kWithoutVersion},
      {"config/name=\"C:\\\\Games \\\\ more\"\n", true, L"C:\\Games \\ more", L"", kWithoutVersion},
      {"config/name=A \\\"as written\\\"\n", true, L"A \\\"as written\\\"", L"", kWithoutVersion},
      {"config/name=\"\n", true, L"\"", L"", kWithoutVersion},  // one quote is not a pair
      {"config/name=\n", false, L"", L"", kNoName},
      {"  config/name=\"Indented\"\n", false, L"", L"", kNoName},
      {"config/name=\"X\"\nconfig/features=PackedStringArray(\"Forward Plus\")\n", true, L"X", L"",
       kWithoutVersion},
      {"config/name=\"X\"\nconfig/features=PackedStringArray(\"Mobile 2.0\", \"4.3\")\n", true, L"X", L"2.0",
       kWithVersion},  // the list's order decides
      {"config/features=PackedStringArray(\"4.2\")\nconfig/name=\"X\"\n"
       "config/features=PackedStringArray(\"Mobile\")\n",
       true, L"X", L"4.2", kWithVersion},  // a later line without a version erases nothing
      {"config/features=PackedStringArray(\"4.2\")\nconfig/features=PackedStringArray(\"4.4.1-rc2\")\n"
       "config/name=\"X\"\n",
       true, L"X", L"4.4.1-rc2", kWithVersion},
      {"config/features=PackedStringArray(\"4.3\")\n", false, L"", L"4.3", kNoName},
      {"config/name=\"X\"\nconfig/features=PackedStringArray()\n", true, L"X", L"", kWithoutVersion},
      {"", false, L"", L"", kNoName},
  };
  // index only labels failures, so a broken row can be found in the table.
  int index = 0;
  for (const ProjectFileCase& c : cases) {
    // A new TempDir for each row, so no file left by an earlier row is read.
    TempDir dir;
    ASSERT_TRUE(write_file(dir / L"project.godot", c.content));
    // A fresh reader each time; it is given the folder, not the path of the file itself.
    const ProjectFileInfo info = ProjectFileReader().read_project_file(dir.path());
    EXPECT_EQ(c.loaded, info.loaded) << "case #" << index;
    EXPECT_EQ(c.name, info.name) << "case #" << index;
    EXPECT_EQ(c.version, info.engine_version.text) << "case #" << index;
    EXPECT_EQ(c.message, info.message) << "case #" << index;
    ++index;
  }
}

TEST(ProjectFileReaderTest, MissingOrUnreadableFile) {
  TempDir dir;
  ASSERT_TRUE(testing::make_directories(dir / L"empty"));
  // A directory named project.godot exists under that name but cannot be read as a file, so the
  // expected message is the open failure, not "not found".
  ASSERT_TRUE(testing::make_directories(dir / L"odd/project.godot"));
  const ProjectFileReader reader;
  EXPECT_EQ(L"project.godot not found", reader.read_project_file(dir / L"empty").message);
  // gone is never created, and it gives the same message as the empty folder.
  EXPECT_EQ(L"project.godot not found", reader.read_project_file(dir / L"gone").message);
  const ProjectFileInfo odd = reader.read_project_file(dir / L"odd");
  EXPECT_FALSE(odd.loaded);
  EXPECT_EQ(L"Failed to open project.godot", odd.message);
}

// Both the folder path and the name hold letters outside ASCII, so the test covers the wide path
// on the way in and the conversion of the name's bytes on the way out.
TEST(ProjectFileReaderTest, NamesOutsideAsciiInFoldersOutsideAscii) {
  TempDir dir;
  // UTF-8 as the editor writes it, in a folder with accented and Cyrillic letters.
  const std::wstring folder = dir / L"Jeux été/Проект";
  ASSERT_TRUE(
      write_file(folder + L"/project.godot",
                 "config/name=\"Caf\xC3\xA9 \xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xE6\xB8\xB8\xE6\x88\x8F\"\n"));
  ProjectFileInfo info = ProjectFileReader().read_project_file(folder);
  EXPECT_TRUE(info.loaded);
  EXPECT_EQ(L"Café Игра 游戏", info.name);

  // Bytes that are not UTF-8 are read in the single-byte code page.
  ASSERT_TRUE(write_file(folder + L"/project.godot", "config/name=\"Caf\xE9\"\n"));
  info = ProjectFileReader().read_project_file(folder);
  EXPECT_TRUE(info.loaded);
  // Only the length and the ASCII prefix are checked: the single byte must become exactly one wide
  // character, whose value depends on the code page.
  EXPECT_EQ(4u, info.name.size());
  EXPECT_EQ(L"Caf", info.name.substr(0, 3));
}

}  // namespace
}  // namespace kst
