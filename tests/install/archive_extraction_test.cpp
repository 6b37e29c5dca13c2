#include "install/archive_extraction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/command_line.h"
#include "platform/paths.h"
#include "platform/program_lookup.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/log_reader.h"
#include "support/placed_program.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace kst {
namespace {

using testing::PlacedProgram;

std::wstring beside_tests(const wchar_t* stem) {
  return platform::join_path(platform::executable_folder(), platform::program_file_name(stem));
}

std::wstring in_quotes(const std::wstring& text) { return L"\"" + text + L"\""; }

class ArchiveExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset_activity_log();
    archive_ = temp_ / L"kst1A2B.zip";
    destination_ = temp_ / L"kestrune-4.2";
    ASSERT_TRUE(testing::write_stored_zip(
        archive_, {{"bin/", ""}, {"bin/kestrune.editor.exe", "editor"}, {"README.txt", "hello"}}));
    ASSERT_TRUE(testing::make_directories(destination_));
  }
  void TearDown() override { testing::reset_activity_log(); }

  bool extracted() const {
    return testing::read_file(platform::join_path(platform::join_path(destination_, L"bin"),
                                                  L"kestrune.editor.exe")) == "editor" &&
           testing::read_file(platform::join_path(destination_, L"README.txt")) == "hello";
  }

  testing::TempDir temp_;
  std::wstring archive_;
  std::wstring destination_;
};

TEST_F(ArchiveExtractionTest, SevenZipBesideTheHubWinsAndTheFirstNameFirst) {
  struct Case {
    bool seven_z;
    bool seven_za;
    const wchar_t* used;
  };
  for (const Case& c : {Case{true, true, L"7z"}, Case{false, true, L"7za"}}) {
    SCOPED_TRACE(c.used);
    testing::reset_activity_log();
    // The name not expected to run is a child that extracts nothing.
    const std::wstring decoy = testing::fixture_program_path(L"noisy_child");
    std::unique_ptr<PlacedProgram> seven_z;
    if (c.seven_z) {
      seven_z =
          std::make_unique<PlacedProgram>(testing::seven_zip_program(), platform::program_file_name(L"7z"),
                                          testing::seven_zip_placed_as_link());
      ASSERT_TRUE(seven_z->ok());
    }
    PlacedProgram seven_za(c.seven_z ? decoy : testing::seven_zip_program(),
                           platform::program_file_name(L"7za"), testing::seven_zip_placed_as_link());
    ASSERT_TRUE(seven_za.ok());

    EXPECT_EQ(beside_tests(c.used), find_seven_zip());
    destination_ = temp_ / (std::wstring(L"kestrune-") + c.used);
    std::wstring error;
    ASSERT_TRUE(extract_release_archive(archive_, destination_, error)) << error;
    EXPECT_TRUE(extracted());
    const std::vector<std::wstring> log = testing::read_log_messages();
    EXPECT_TRUE(testing::log_has_message(log, L"Resolved 7-Zip path: " + beside_tests(c.used)));
    EXPECT_TRUE(testing::log_has_message(log, L"Process start: " + in_quotes(beside_tests(c.used)) +
                                                  L" x -y " + in_quotes(L"-o" + destination_) + L" " +
                                                  in_quotes(archive_)));
    EXPECT_TRUE(testing::log_has_message(log, L"Process completed successfully."));
  }
}

TEST_F(ArchiveExtractionTest, WithoutSevenZipTheSystemTarExtracts) {
  ASSERT_EQ(L"", find_seven_zip());
#ifdef _WIN32
  // Wine has no tar.exe; the bare name is then found beside the program by
  // the process creation's own search.
  std::unique_ptr<PlacedProgram> tar;
  if (find_tar() == L"tar.exe") {
    tar = std::make_unique<PlacedProgram>(testing::seven_zip_program(), L"tar.exe");
    ASSERT_TRUE(tar->ok());
  }
#else
  ASSERT_EQ(L"bsdtar", platform::file_name(find_tar()));
#endif
  std::wstring error;
  ASSERT_TRUE(extract_release_archive(archive_, destination_, error)) << error;
  EXPECT_TRUE(extracted());
  const std::vector<std::wstring> log = testing::read_log_messages();
  EXPECT_TRUE(testing::log_has_message(log, L"Resolved tar path: " + find_tar()));
  EXPECT_TRUE(testing::log_has_message(log, L"Process start: " + in_quotes(find_tar()) + L" -xf " +
                                                in_quotes(archive_) + L" -C " + in_quotes(destination_)));
}

#ifndef _WIN32
TEST_F(ArchiveExtractionTest, SevenZipOnTheSearchPathIsNotUsed) {
  testing::TempDir tools;
  ASSERT_TRUE(testing::write_file(tools / L"7z", "#!/bin/sh\nexit 0\n"));
  const std::wstring saved =
      platform::utf8_to_wide(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  {
    testing::ScopedEnvironmentVariable path(L"PATH", tools.path() + L":" + saved);
    EXPECT_EQ(L"", find_seven_zip());
    std::wstring error;
    EXPECT_TRUE(extract_release_archive(archive_, destination_, error)) << platform::wide_to_utf8(error);
  }
  EXPECT_TRUE(extracted());
}
#else
TEST_F(ArchiveExtractionTest, MissingTarFailsToStartWithCode2) {
  if (find_tar() != L"tar.exe") {
    GTEST_SKIP() << "this system has its own tar.exe";
  }
  std::wstring error;
  EXPECT_FALSE(extract_release_archive(archive_, destination_, error));
  EXPECT_EQ(L"Failed to start archive extraction process. Win32 error 2.", error);
  EXPECT_TRUE(testing::log_has_message(testing::read_log_messages(), L"Process launch failed: " + error));
}
#endif

TEST_F(ArchiveExtractionTest, DamagedArchiveFailsWithTheToolsExitCode) {
  PlacedProgram seven_z(testing::seven_zip_program(), platform::program_file_name(L"7z"),
                        testing::seven_zip_placed_as_link());
  ASSERT_TRUE(seven_z.ok());
  ASSERT_TRUE(testing::write_file(archive_, "this is not an archive"));
  std::wstring error;
  EXPECT_FALSE(extract_release_archive(archive_, destination_, error));
  EXPECT_EQ(L"Archive extraction failed with exit code 2.", error);  // 7-Zip's "fatal error"
  const std::vector<std::wstring> log = testing::read_log_messages();
  EXPECT_TRUE(testing::log_has_message(log, L"Process failed: " + error));
  // What the tool said goes to the log only.
  EXPECT_NE(L"", testing::log_message_starting_with(log, L"Process output: "));
}

TEST(ArchiveCommandLines, AreBuiltFromQuotedPathsExactly) {
  EXPECT_EQ(L"\"C:\\Hub\\7z.exe\" x -y \"-oD:\\Games\\kestrune-4.2\" \"C:\\Temp\\kst1A2B.zip\"",
            seven_zip_command_line(L"C:\\Hub\\7z.exe", L"C:\\Temp\\kst1A2B.zip", L"D:\\Games\\kestrune-4.2"));
  EXPECT_EQ(
      L"\"C:\\Windows\\system32\\tar.exe\" -xf \"C:\\Temp\\kst1A2B.zip\" -C \"D:\\My Games\\kestrune 4.2\"",
      tar_command_line(L"C:\\Windows\\system32\\tar.exe", L"C:\\Temp\\kst1A2B.zip",
                       L"D:\\My Games\\kestrune 4.2"));
}

TEST(ArchiveCommandLines, TrailingBackslashesStayInsideTheirArgument) {
  const std::wstring seven_zip =
      seven_zip_command_line(L"C:\\Hub\\7z.exe", L"C:\\Temp\\a.zip", L"D:\\Games\\");
  EXPECT_EQ(
      (std::vector<std::wstring>{L"C:\\Hub\\7z.exe", L"x", L"-y", L"-oD:\\Games\\", L"C:\\Temp\\a.zip"}),
      platform::split_command_line(seven_zip));
  const std::wstring tar = tar_command_line(L"tar.exe", L"C:\\Temp\\a.zip", L"D:\\");
  EXPECT_EQ((std::vector<std::wstring>{L"tar.exe", L"-xf", L"C:\\Temp\\a.zip", L"-C", L"D:\\"}),
            platform::split_command_line(tar));
}

class ProcessCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_activity_log(); }
  void TearDown() override { testing::reset_activity_log(); }
  static std::wstring child(const std::wstring& arguments) {
    return in_quotes(testing::fixture_program_path(L"noisy_child")) + L" " + arguments;
  }
};

TEST_F(ProcessCaptureTest, ManyKilobytesOfOutputAreLoggedWholeInOneEntry) {
  constexpr std::size_t kBytes = 300000;  // far more than a pipe buffers
  std::wstring error;
  ASSERT_TRUE(run_process_capture(child(L"print " + std::to_wstring(kBytes)), error)) << error;
  const std::vector<std::wstring> log = testing::read_log_messages();
  const std::wstring output = testing::log_message_starting_with(log, L"Process output: ");
  ASSERT_EQ(std::wstring(L"Process output: ").size() + kBytes + std::wstring(L"stderr done\n").size(),
            output.size());
  EXPECT_EQ(L"stderr done\n", output.substr(output.size() - 12));  // standard error shares the pipe
  EXPECT_EQ(L"Process completed successfully.", log.back());
}

TEST_F(ProcessCaptureTest, InvalidUtf8IsReplacedNotLost) {
  std::wstring error;
  ASSERT_TRUE(run_process_capture(child(L"invalid-utf8"), error)) << error;
  const std::wstring output =
      testing::log_message_starting_with(testing::read_log_messages(), L"Process output: ");
  EXPECT_EQ(0u, output.find(L"Process output: caf\xFFFD")) << platform::wide_to_utf8(output);
  EXPECT_NE(std::wstring::npos, output.find(L" ok"));
}

TEST_F(ProcessCaptureTest, NonzeroExitCodesAreUnsignedDecimal) {
  struct Case {
    const wchar_t* code;
  };
#ifdef _WIN32
  const std::vector<Case> cases = {{L"3"}, {L"3221225477"}};  // 0xC0000005
#else
  const std::vector<Case> cases = {{L"3"}, {L"255"}};
#endif
  for (const Case& c : cases) {
    testing::reset_activity_log();
    std::wstring error;
    EXPECT_FALSE(run_process_capture(child(L"exit " + std::wstring(c.code)), error));
    EXPECT_EQ(L"Archive extraction failed with exit code " + std::wstring(c.code) + L".", error);
    const std::vector<std::wstring> log = testing::read_log_messages();
    EXPECT_EQ(L"Process failed: " + error, log.back());
    // Nothing printed, nothing logged as output.
    EXPECT_EQ(L"", testing::log_message_starting_with(log, L"Process output: "));
  }
}

TEST_F(ProcessCaptureTest, MissingProgramFailsToStartWithCode2) {
  testing::TempDir temp;
  std::wstring error;
  EXPECT_FALSE(run_process_capture(in_quotes(temp / L"no-such-tool.exe") + L" x", error));
  EXPECT_EQ(L"Failed to start archive extraction process. Win32 error 2.", error);
  const std::vector<std::wstring> log = testing::read_log_messages();
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(L"Process launch failed: " + error, log[1]);
}

TEST(ProcessOutputDecoding, FallsBackToAPlaceholderOnlyWhenNothingDecodes) {
  EXPECT_EQ(L"ok\r\n", decode_process_output("ok\r\n"));
  EXPECT_EQ(L"\xFFFD", decode_process_output("\xFF"));
}

}  // namespace
}  // namespace kst

namespace kst {
namespace {

TEST(ExtractionFailureCause, NamesAFullDiskOrADeniedAccessInTheUsersWords) {
  testing::TempDir temp;  // a folder with plenty of room
  struct Case {
    std::string output;
    const wchar_t* cause;
  };
  const std::vector<Case> cases = {
      {"ERROR: Write error : No space left on device", L" There is not enough space on the disk."},
      {"ERROR: There is not enough space on the disk. : kestrune.editor.exe",
       L" There is not enough space on the disk."},
      {"bsdtar: Write failed: Disk quota exceeded", L" There is not enough space on the disk."},
      {"ERROR: Cannot open output file : Permission denied",
       L" Access to the installation folder was denied."},
      {"ERROR: Access is denied.", L" Access to the installation folder was denied."},
      {"bsdtar: Read-only file system", L" Access to the installation folder was denied."},
      {"ERROR: Data Error : kestrune.editor.exe", L""},
      {"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.cause, extraction_failure_cause(c.output, temp.path())) << c.output;
  }
}

}  // namespace
}  // namespace kst
