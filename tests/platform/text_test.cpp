/*
 * Tests the conversions between wide strings, UTF-8, its surrogate-keeping WTF-8 variant and
 * native file names, and the path helpers built on them. On POSIX, native names that are not UTF-8
 * must survive the trip to wide text and back, through the WTF-8 form and through the file system.
 * Existence tests must answer false on errors rather than throw.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace kst::platform {
namespace {

TEST(Text, Utf8RoundTripKeepsEveryCharacter) {
  // The characters take two and three bytes in UTF-8, as the expected bytes show.
  const std::wstring text = L"Caf\x00e9 \x0416\x0438\x0437\x043d\x044c \x65e5\x672c";
  const std::string bytes = wide_to_utf8(text);
  EXPECT_EQ("Caf\xc3\xa9 \xd0\x96\xd0\xb8\xd0\xb7\xd0\xbd\xd1\x8c \xe6\x97\xa5\xe6\x9c\xac", bytes);
  EXPECT_EQ(text, utf8_to_wide(bytes));
}

TEST(Text, InvalidUtf8BecomesReplacementCharacters) {
  // One invalid byte becomes one replacement character, and the letters around it are kept.
  const std::wstring text = utf8_to_wide(
      "a\xff"
      "b");
  EXPECT_EQ(
      L"a\xFFFD"
      L"b",
      text);
  EXPECT_FALSE(is_valid_utf8("a\xff"));
  EXPECT_FALSE(is_valid_utf8("\xc3"));          // cut short
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // surrogate
  EXPECT_TRUE(is_valid_utf8("plain ascii"));
}

TEST(Text, ExternalTextFallsBackForBytesThatAreNotUtf8) {
  // Bytes that are valid UTF-8 are decoded as UTF-8 before any fallback.
  EXPECT_EQ(L"\x00e9t\x00e9", decode_external_text("\xc3\xa9t\xc3\xa9"));
  // Latin-1 bytes are no UTF-8: they are read in the single-byte code page, so
  // the plain letters survive whatever that code page is.
  const std::wstring fallback = decode_external_text("d\xe9mo");
  ASSERT_EQ(4u, fallback.size());
  EXPECT_EQ(L'd', fallback[0]);
  EXPECT_EQ(L'm', fallback[2]);
}

TEST(Text, TheWtf8FormKeepsLoneSurrogatesAndIsUtf8Otherwise) {
  const std::wstring valid = L"Caf\x00e9 \x65e5";
  EXPECT_EQ(wide_to_utf8(valid), wide_to_wtf8(valid));
  // A surrogate that is not half of a pair: a file name that is not valid text.
  const std::wstring lone =
      std::wstring(L"a") + static_cast<wchar_t>(0xDC80) + L"b" + static_cast<wchar_t>(0xD801);
  // Each lone surrogate is written as the three bytes a code point of its value would take: 0xDC80
  // gives ED B2 80.
  const std::string bytes = wide_to_wtf8(lone);
  EXPECT_EQ(
      "a\xed\xb2\x80"
      "b\xed\xa0\x81",
      bytes);
  std::wstring back;
  ASSERT_TRUE(wtf8_to_wide(bytes, back));
  EXPECT_EQ(lone, back);
  // A stray 0xFF byte is not of the form, so the conversion fails.
  EXPECT_FALSE(wtf8_to_wide("\xff", back));
  EXPECT_EQ(lone, back) << "left alone when the bytes are not of the form";
}

#ifndef _WIN32
TEST(Text, NativeNamesKeepBytesThatAreNotUtf8) {
  const std::string name = "Editors \xff\xfe \xc3\xa9 \xe2\x82";
  const std::wstring wide = native_to_wide(name);
  EXPECT_EQ(name, wide_to_native(wide));
  // Each byte that is not UTF-8 becomes one wide character: eight characters of prefix, two for
  // the escaped bytes and a space put the decoded letter at index 11.
  EXPECT_EQ(L'\x00e9', wide[11]);  // valid UTF-8 is decoded as ever
  // The escaped bytes survive the settings file's form too.
  std::wstring back;
  ASSERT_TRUE(wtf8_to_wide(wide_to_wtf8(wide), back));
  EXPECT_EQ(wide, back);
}

TEST(Paths, AFolderWhoseNameIsNotUtf8IsFoundByItsRealBytes) {
  testing::TempDir dir;
  const std::wstring folder = dir / native_to_wide("Editors \xff\xfe");
  ASSERT_TRUE(testing::make_directories(folder));
  ASSERT_TRUE(testing::write_file(join_path(folder, L"kestrune.editor.exe"), "MZ"));
  EXPECT_TRUE(is_regular_file(join_path(folder, L"kestrune.editor.exe")));
  std::error_code error;
  // The folder must be listed under the same wide name it was made with, so the escaped bytes
  // reached the disk as the original bytes.
  for (const auto& entry : std::filesystem::directory_iterator(to_path(dir.path()), error)) {
    EXPECT_TRUE(is_directory(path_text(entry.path())));
    EXPECT_EQ(folder, path_text(entry.path()));
  }
}
#endif

TEST(Paths, ExistenceTestsNeverThrowAndAnswerNoOnErrors) {
  testing::TempDir dir;
  ASSERT_TRUE(testing::write_file(dir / L"file.txt", "x"));
  EXPECT_TRUE(path_exists(dir / L"file.txt"));
  EXPECT_TRUE(is_regular_file(dir / L"file.txt"));
  EXPECT_FALSE(is_directory(dir / L"file.txt"));
  EXPECT_TRUE(is_directory(dir.path()));
  EXPECT_FALSE(path_exists(dir / L"missing"));
  // A path below a regular file is an error, answered with false.
  EXPECT_FALSE(path_exists(dir / L"file.txt/below"));  // a file used as a folder
  EXPECT_FALSE(path_exists(L""));
}

TEST(Paths, NonAsciiNamesReachTheFileSystem) {
  testing::TempDir dir;
  const std::wstring name = dir / L"D\x00e9mo \x0416\x0438\x0437\x043d\x044c";
  ASSERT_TRUE(testing::make_directories(name));
  EXPECT_TRUE(is_directory(name));
  EXPECT_EQ(L"D\x00e9mo \x0416\x0438\x0437\x043d\x044c", file_name(name));
}

TEST(Paths, ExecutablePathNamesThisTestProgram) {
  const std::wstring executable = executable_path();
  ASSERT_FALSE(executable.empty());
  EXPECT_TRUE(is_regular_file(executable));
  EXPECT_EQ(parent_path(executable), executable_folder());
}

}  // namespace
}  // namespace kst::platform
