/*
 * Tests install records in two ways. The first is their JSON text form, written by
 * format_install_records and read by parse_install_records. The second is the on-disk check that
 * decides whether a record still describes its folder. The text tests round-trip awkward paths and
 * versions, then feed hand-made documents to see which are accepted and which entries survive. The
 * disk tests build an install folder and record its file identity, then move, replace or link it.
 * They expect install_record_holds and find_install_record to reject a record once its folder is
 * no longer the one identified.
 */
#include "install/install_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "platform/file_identity.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

// Builds a record field by field. The volume and file numbers together form the identity that the
// disk tests compare with the folder's current one.
InstallRecord record_of(std::wstring folder, std::wstring version, std::wstring editor, std::uint64_t volume,
                        std::uint64_t file) {
  InstallRecord record;
  record.install_folder = std::move(folder);
  record.identity.volume = volume;
  record.identity.file = file;
  record.version = std::move(version);
  record.editor_exe_path = std::move(editor);
  return record;
}

TEST(InstallRecordsText, EveryFieldComesBackAsWritten) {
  std::wstring beyond_the_basic_plane = L"kestrune-";
  // Where wchar_t is 16 bits, 0x1F600 does not fit and 0xFFFD is used instead. With a 32-bit
  // wchar_t, the name holds a character beyond the basic plane.
  beyond_the_basic_plane += static_cast<wchar_t>(0x1F600 <= WCHAR_MAX ? 0x1F600 : 0xFFFD);
  // 0xDC80 on its own is an unpaired low surrogate, which is not valid UTF-16, yet the round trip
  // must keep it exactly.
  const std::wstring lone_surrogate = std::wstring(L"odd-") + static_cast<wchar_t>(0xDC80) + L"-name";
  // The records cover a Windows path, a non-ASCII letter, identity values at 0 and UINT64_MAX, and
  // a path with quotes, a backslash, a tab and a control byte that the writer must escape.
  const std::vector<InstallRecord> records = {
      record_of(L"C:\\Users\\ana\\Kestrune\\kestrune-4.3-stable", L"4.3-stable",
                L"C:\\Users\\ana\\Kestrune\\kestrune-4.3-stable\\kestrune.editor.exe", 12, 34),
      record_of(L"/home/ana/Editors/kestrune-4.3-\u03b2eta", L"4.3-\u03b2eta",
                L"/home/ana/Editors/kestrune-4.3-\u03b2eta/bin/kestrune.editor.exe", UINT64_MAX, 0),
      record_of(L"/e/\"quoted\"\\back/\t\x01" + beyond_the_basic_plane, L"4.2 \u0416",
                L"/e/" + lone_surrogate + L"/kestrune.editor.exe", 1, UINT64_MAX - 1),
  };
  const std::string text = format_install_records(records);
  std::vector<InstallRecord> read;
  ASSERT_TRUE(parse_install_records(text, read)) << text;
  ASSERT_EQ(records.size(), read.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].install_folder, read[i].install_folder) << i;
    EXPECT_EQ(records[i].identity, read[i].identity) << i;
    EXPECT_EQ(records[i].version, read[i].version) << i;
    EXPECT_EQ(records[i].editor_exe_path, read[i].editor_exe_path) << i;
  }
  // An empty list must also format into a document that parses and gives no records.
  ASSERT_TRUE(parse_install_records(format_install_records({}), read));
  EXPECT_TRUE(read.empty());
}

TEST(InstallRecordsText, OnlyARecordsDocumentIsReadAndOnlyWholeEntriesCount) {
  // A complete entry in which the identity numbers are quoted strings. Most cases below are built
  // around it.
  const std::string good_entry =
      R"({"install_folder": "/e/k", "volume": "1", "file": "2", "version": "4.3", "editor_exe_path": "/e/k/x"})";
  struct Case {
    std::string text;
    bool document;
    std::size_t records;
  };
  // document is what parse_install_records returns for the text, and records is how many entries
  // it keeps. The cases show a valid document can still give zero records, while any invalid text
  // gives none.
  const std::vector<Case> cases = {
      {"", false, 0},
      {"[]", false, 0},
      {R"({"installs": {}})", false, 0},
      {R"({"installs": [)" + good_entry, false, 0},               // cut short
      {R"({"installs": [)" + good_entry + "]} x", false, 0},      // something after it
      {R"({"installs": [)" + good_entry + ",]}", false, 0},       // a comma too many
      {R"({"installs": ["\x01"]})", false, 0},                    // a raw control character
      {"{\"installs\": [\"\xC3\"]}", true, 0},                    // bytes that are no text: no record
      {R"({"installs": ["\q"]})", false, 0},                      // an unknown escape
      {std::string(100, '[') + std::string(100, ']'), false, 0},  // nested beyond any records file
      {R"({"installs": []})", true, 0},
      // What another JSON writer may make of a record: escapes, members in
      // another order.
      {R"({"installs": [{"editor_exe_path": "\/e\/k\/x", "version": "4.3-\u03b2eta", "file": "2", )"
       R"("volume": "1", "install_folder": "\/e\/k"}]})",
       true, 1},
      {R"({"installs": [)" + good_entry + "]}", true, 1},
      {R"({"schema_version": 2, "later": [1.5e3, null, true, {"a": false}], "installs": [)" + good_entry +
           "]}",
       true, 1},
      // Entries that lack a field or hold a wrong one are left out.
      {R"({"installs": [{"install_folder": "/e/k"}, 7, )" + good_entry + "]}", true, 1},
      {R"({"installs": [{"install_folder": "/e/k", "volume": 1, "file": "2", "version": "4.3", )"
       R"("editor_exe_path": "/e/k/x"}]})",
       true, 0},
      {R"({"installs": [{"install_folder": "/e/k", "volume": "18446744073709551616", "file": "2", )"
       R"("version": "4.3", "editor_exe_path": "/e/k/x"}]})",
       true, 0},
      {R"({"installs": [{"install_folder": "", "volume": "1", "file": "2", "version": "4.3", )"
       R"("editor_exe_path": "/e/k/x"}]})",
       true, 0},
  };
  for (const Case& c : cases) {
    std::vector<InstallRecord> read;
    EXPECT_EQ(c.document, parse_install_records(c.text, read)) << c.text;
    EXPECT_EQ(c.records, read.size()) << c.text;
  }
}

class InstallRecordOnDisk : public ::testing::Test {
 protected:
  // A folder as an install leaves it, and its record.
  InstallRecord install(const std::wstring& relative) {
    const std::wstring folder = temp_ / relative;
    const std::wstring editor = platform::join_path(folder, L"bin/kestrune.editor.exe");
    EXPECT_TRUE(testing::write_file(editor, "editor"));
    EXPECT_TRUE(testing::write_file(platform::join_path(folder, L"bin/kestrune.version"), "4.3-stable"));
    // The identity starts at zero and is then read from the folder itself, so the record matches
    // the folder exactly as it stands after the write.
    InstallRecord record = record_of(folder, L"4.3-stable", editor, 0, 0);
    EXPECT_TRUE(platform::read_file_identity(folder, record.identity));
    return record;
  }

  testing::TempDir temp_;
};

TEST_F(InstallRecordOnDisk, HoldsForTheFolderItWasMadeForOnly) {
  const InstallRecord record = install(L"Editors/kestrune-4.3-stable");
  const std::wstring records_file = temp_ / L"Hub/installs.json";
  ASSERT_TRUE(write_install_records(records_file, {record}));
  const std::vector<InstallRecord> read = read_install_records(records_file);
  ASSERT_EQ(1u, read.size());
  EXPECT_TRUE(install_record_holds(read[0]));
  // Lookup by editor path returns a pointer into the vector, so the test compares addresses.
  EXPECT_EQ(&read[0], find_install_record(read, record.editor_exe_path));
  EXPECT_EQ(&read[0],
            find_install_record(read, temp_ / L"Editors//kestrune-4.3-stable/bin/kestrune.editor.exe"));
  EXPECT_EQ(nullptr, find_install_record(read, temp_ / L"Editors/kestrune-4.3-stable/kestrune.editor.exe"));
  // A records file that does not exist reads as an empty list.
  EXPECT_TRUE(read_install_records(temp_ / L"Hub/missing.json").empty());

  // A folder put in its place, holding a copy of the editor and its marker,
  // is not the one the install made.
  fs::rename(platform::to_path(record.install_folder), platform::to_path(temp_ / L"moved"));
  // The rebuilt folder has the same path, editor and marker, but a different identity, so only the
  // identity tells it from the recorded one.
  const InstallRecord copy = install(L"Editors/kestrune-4.3-stable");
  EXPECT_NE(record.identity, copy.identity);
  EXPECT_FALSE(install_record_holds(record));
  // The old record is no longer found, even though a file exists again at its editor path.
  EXPECT_EQ(nullptr, find_install_record(read, record.editor_exe_path));

  // Nor is a record whose editor is not below its folder, or not a file.
  InstallRecord outside = copy;
  outside.editor_exe_path = temp_ / L"moved/bin/kestrune.editor.exe";
  EXPECT_FALSE(install_record_holds(outside));
  InstallRecord folder_as_editor = copy;
  // bin exists but is a directory, so it cannot stand as the editor.
  folder_as_editor.editor_exe_path = platform::join_path(copy.install_folder, L"bin");
  EXPECT_FALSE(install_record_holds(folder_as_editor));
  EXPECT_TRUE(install_record_holds(copy));
}

#ifndef _WIN32
TEST_F(InstallRecordOnDisk, AFolderThatIsNowALinkDoesNotHold) {
  const InstallRecord record = install(L"real/kestrune-4.3-stable");
  ASSERT_TRUE(testing::make_directories(temp_ / L"Editors"));
  // The recorded path is a link to the very folder recorded: its identity
  // read through the link matches, but deleting it would reach elsewhere.
  InstallRecord linked = record;
  linked.install_folder = temp_ / L"Editors/kestrune-4.3-stable";
  linked.editor_exe_path = linked.install_folder + L"/bin/kestrune.editor.exe";
  // The link points at the recorded folder itself, so the identity read through it matches; only
  // the recorded path being a link sets the two records apart.
  fs::create_directory_symlink(platform::to_path(record.install_folder),
                               platform::to_path(linked.install_folder));
  EXPECT_TRUE(install_record_holds(record));
  EXPECT_FALSE(install_record_holds(linked));
}
#endif

}  // namespace
}  // namespace kst
