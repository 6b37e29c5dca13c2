/*
 * Tests ProjectListImporter, which turns a projects.cfg list into the project folders it names.
 * The fixture creates project folders under a temporary directory and builds list lines with
 * section(), which writes a folder as a UTF-8 "[path]" header. read_engine_project_list is given
 * the list's path directly, while import_engine_project_list and engine_project_list_path find the
 * list through APPDATA. The cases fix which headers count, that order and repeats are kept, and
 * that paths come back exactly as they were written.
 */
#include "catalogue/project_list_importer.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/text.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

using testing::ScopedEnvironmentVariable;
using testing::TempDir;
using testing::write_file;

class ProjectListImporterTest : public ::testing::Test {
 protected:
  // A project folder <temp>/<name> holding project.godot; its path as text.
  std::wstring make_project(const std::wstring& name) {
    std::wstring folder = dir_ / name;
    // Each folder made here gets a project.godot, since only folders that hold one are returned.
    EXPECT_TRUE(write_file(folder + L"/project.godot", "config/name=\"P\"\n"));
    return folder;
  }

  // The list file is UTF-8, so wide paths are converted before they are written into it.
  std::string utf8(const std::wstring& text) { return platform::wide_to_utf8(text); }

  // "[folder]" and what follows it on the line, with the line end.
  std::string section(const std::wstring& folder, const char* rest = "") {
    std::string line = "[";
    line.append(utf8(folder)).append("]").append(rest).append("\n");
    return line;
  }

  TempDir dir_;
  ProjectListImporter importer_;
};

TEST_F(ProjectListImporterTest, SectionHeadersNameTheFoldersThatStillHoldAProject) {
  const std::wstring a = make_project(L"a");
  const std::wstring b = make_project(L"b");
  const std::wstring tabbed = make_project(L"tabbed");
  // A folder whose name holds ']' checks that a bracket inside the path does not end the header
  // early.
  const std::wstring bracketed = make_project(L"x]y");
  ASSERT_TRUE(testing::make_directories(dir_ / L"no-project"));
  // A header counts only when the line, with trailing spaces, tabs and a CR removed, is exactly
  // "[folder]". A leading space or text after the closing bracket rejects the line, an empty "[]"
  // is skipped, and so are folders that are gone or hold no project.godot.
  const std::string lines[] = {
      section(a, "\r"),                     // CR LF
      "favorite=false\r\n\r\n",             // keys are ignored
      section(b, "   "),                    // trailing spaces
      section(a, " ; note"),                // not a whole header
      section(dir_ / L"gone"),              // deleted folder
      section(dir_ / L"no-project"),        // no project.godot
      std::string(" ").append(section(b)),  // leading space
      section(tabbed, "\t "),               // tab before the spaces
      section(bracketed),                   // ']' inside the path
      "[]\n",                               // empty section
      section(a),                           // listed again
  };
  std::string list;
  for (const std::string& line : lines) {
    list += line;
  }
  ASSERT_TRUE(write_file(dir_ / L"projects.cfg", list));
  // a appears twice: a folder listed twice is returned twice, and the folders keep the file's
  // order.
  const std::vector<std::wstring> expected = {a, b, tabbed, bracketed, a};
  EXPECT_EQ(expected, importer_.read_engine_project_list(dir_ / L"projects.cfg"));
}

TEST_F(ProjectListImporterTest, ForwardSlashesAreTakenAsWritten) {
  const std::wstring a = make_project(L"games/demo");
  // On Windows the path's backslashes become forward slashes here, and the folder must come back
  // in that form, not converted back.
  std::string written = utf8(a);
  for (char& c : written) {
    if (c == '\\') {
      c = '/';
    }
  }
  ASSERT_TRUE(write_file(dir_ / L"projects.cfg", section(platform::utf8_to_wide(written))));
  const std::vector<std::wstring> folders = importer_.read_engine_project_list(dir_ / L"projects.cfg");
  ASSERT_EQ(1u, folders.size());
  EXPECT_EQ(platform::utf8_to_wide(written), folders[0]);
}

TEST_F(ProjectListImporterTest, FoldersOutsideAsciiComeBackAsTheSameFolders) {
  const std::wstring accented = make_project(L"Jeux été");
  const std::wstring cyrillic = make_project(L"Проекты/Игра");
  ASSERT_TRUE(write_file(dir_ / L"projects.cfg", section(accented) + section(cyrillic)));
  const std::vector<std::wstring> expected = {accented, cyrillic};
  EXPECT_EQ(expected, importer_.read_engine_project_list(dir_ / L"projects.cfg"));
}

TEST_F(ProjectListImporterTest, ListFileIsFoundThroughAppData) {
  const std::wstring a = make_project(L"a");
  {
    // APPDATA points at the temp dir, so the list is looked for in a subfolder beneath it; the
    // variable is restored when this scope ends.
    ScopedEnvironmentVariable app_data(L"APPDATA", dir_.path());
    EXPECT_EQ(platform::join_path(platform::join_path(dir_.path(), L"Kestrune"), L"projects.cfg"),
              importer_.engine_project_list_path());
    EXPECT_TRUE(importer_.import_engine_project_list().empty());  // no list yet

    ASSERT_TRUE(write_file(dir_ / L"Kestrune/projects.cfg", section(a)));
    EXPECT_EQ(std::vector<std::wstring>{a}, importer_.import_engine_project_list());

    ASSERT_TRUE(testing::make_directories(dir_ / L"folder-list/Kestrune/projects.cfg"));
    // A second override inside the same scope; a directory at the list's path yields an empty
    // list, just as a missing file does.
    ScopedEnvironmentVariable odd(L"APPDATA", std::wstring_view(dir_ / L"folder-list"));
    EXPECT_TRUE(importer_.import_engine_project_list().empty());  // a folder is no list
  }
  // APPDATA unset and APPDATA empty are both tried, with XDG_CONFIG_HOME and HOME also unset.
  // Either way there is no list path, and importing returns nothing rather than failing.
  for (const std::optional<std::wstring_view> unset :
       {std::optional<std::wstring_view>(), std::optional<std::wstring_view>(L"")}) {
    ScopedEnvironmentVariable app_data(L"APPDATA", unset);
    ScopedEnvironmentVariable no_config(L"XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironmentVariable no_home(L"HOME", std::nullopt);
    EXPECT_EQ(L"", importer_.engine_project_list_path());
    EXPECT_TRUE(importer_.import_engine_project_list().empty());
  }
}

}  // namespace
}  // namespace kst
