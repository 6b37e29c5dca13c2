/*
 * Tests download_release_from_sources against a shared test server. The server publishes one
 * archive under several folders, acting as the primary server and mirrors, plus an altered copy.
 * Its routes make a source answer with a status, drop after some bytes, serve ranges, stall or
 * require credentials, so each case chooses how each source fails. The fixture downloads into a
 * downloads folder and collects each progress report. It checks the file, the SHA-256, the log
 * lines and the requests the server noted.
 */
#include "install/mirrored_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

#include "install/archive_checksum.h"
#include "platform/http.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace kst {
namespace {

// 300,000 bytes that differ from place to place, so that a part continued at
// the wrong offset or from other bytes changes the digest.
std::string numbered_bytes() {
  // Decimal counters joined by commas and cut at 300,000 bytes, so the text differs from offset to
  // offset, unlike a short repeated pattern.
  std::string bytes;
  for (int i = 0; bytes.size() < 300000; ++i) {
    bytes += std::to_string(i) + ",";
  }
  bytes.resize(300000);
  return bytes;
}

// The same archive as it stands on each server: the primary's name, and the
// mirrors' (other path prefixes on the test server), with good or altered
// bytes of the same size.
class MirroredDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server is shared, so each test publishes under a unique file name to keep its files
    // apart from other tests.
    const testing::TestServer& server = testing::TestServer::shared();
    ASSERT_TRUE(server.running());
    name_ = testing::unique_test_file_name(L".zip");
    altered_ = body_;
    // One changed byte in the middle keeps the size but changes the SHA-256.
    altered_[150000] = '#';
    for (const wchar_t* folder : {L"", L"mirrorA/", L"mirrorB/"}) {
      ASSERT_TRUE(server.publish(folder + name_, body_));
    }
    ASSERT_TRUE(server.publish(L"altered/" + name_, altered_));
    ASSERT_TRUE(testing::write_file(temp_ / L"expected.bin", body_));
    std::wstring error;
    // The expected digest comes from a local copy of the good bytes and is given to each download
    // as the release's sha256.
    sha256_ = compute_file_sha256(temp_ / L"expected.bin", error);
    ASSERT_TRUE(testing::make_directories(downloads_));
    // Cleared after setup, so the log holds only lines from the download under test.
    testing::reset_activity_log();
  }
  void TearDown() override { testing::reset_activity_log(); }

  // The archive under a route ("files", "ranged-drop/100000", ...) in a
  // folder of the server ("" for the primary's, "mirrorA/", "altered/").
  std::wstring at(const std::wstring& route, const std::wstring& folder = L"") const {
    // For example, at(L"ranged", L"mirrorA/") gives the origin, then /ranged/mirrorA/, then the
    // unique name.
    return testing::TestServer::shared().http_origin() + L"/" + route + L"/" + folder + name_;
  }

  static std::wstring status(int code) {
    return testing::TestServer::shared().http_origin() + L"/status/" + std::to_wstring(code);
  }

  bool download(const std::wstring& primary, const std::vector<std::wstring>& mirrors) {
    ReleaseInfo release;
    release.version = L"4.2.1-stable";
    release.url = primary;
    release.mirror_urls = mirrors;
    release.sha256 = sha256_;
    ArchiveDownloadOptions options;
    // With no retry pauses, failing sources are passed without waiting.
    options.retry_pauses.clear();
    options.release_version = release.version;
    options.cancel = &cancel_;
    downloaded_ = DownloadedArchive();
    reports_.clear();
    return download_release_from_sources(
        release, target_, downloaded_, error_,
        [this](const ReleaseInstallProgress& report) { reports_.push_back(report); }, options);
  }

  // The range and If-Range of the last request for the archive in a
  // folder, as the server noted them (" <range> <if-range>").
  std::string last_request(const std::wstring& route, const std::wstring& folder) const {
    // The trailing space ends the path, so a longer name with the same start does not match.
    // substr(path.size() - 1) keeps that space as the leading blank of the returned text.
    const std::string path = platform::wide_to_utf8(L"/" + route + L"/" + folder + name_ + L" ");
    const std::vector<std::string> requests = testing::TestServer::shared().noted_requests(path);
    return requests.empty() ? std::string() : requests.back().substr(path.size() - 1);
  }

  std::size_t files_in_downloads() const {
    const std::filesystem::directory_iterator files(platform::to_path(downloads_));
    return static_cast<std::size_t>(std::distance(files, std::filesystem::directory_iterator()));
  }

  void expect_whole_archive() {
    EXPECT_EQ(body_, testing::read_file(target_));
    EXPECT_EQ(sha256_, downloaded_.sha256);
    // Exactly one file, the archive, shows that the resume state was removed on success.
    EXPECT_EQ(1u, files_in_downloads()) << "the resume state goes with success";
  }

  const std::string body_ = numbered_bytes();
  std::string altered_;
  std::wstring name_;
  std::wstring sha256_;
  testing::TempDir temp_;
  const std::wstring downloads_ = temp_ / L"downloads";
  const std::wstring target_ = temp_ / L"downloads/kst0.zip";
  platform::CancelToken cancel_;
  DownloadedArchive downloaded_;
  std::wstring error_;
  std::vector<ReleaseInstallProgress> reports_;
};

// The start of the log line of the switch to a mirror (1 for the first).
std::wstring switch_line(int mirror, std::size_t count, const std::wstring& url) {
  // The URL goes through redacted_url, as in the real log line, so credentials in a mirror URL
  // never appear in the expected text.
  return L"Trying mirror " + std::to_wstring(mirror) + L" of " + std::to_wstring(count) + L": " +
         platform::redacted_url(url) + L" after: ";
}

TEST_F(MirroredDownloadTest, FailingSourcesArePassedForTheFirstGoodMirror) {
  const testing::TestServer& server = testing::TestServer::shared();
  std::wstring with_password = at(L"basic/mirror/secretpw/files", L"mirrorA/");
  // Inserts the user and password right after the scheme's //, so the credentials travel in the
  // URL itself.
  with_password.insert(with_password.find(L"//") + 2, L"mirror:secretpw@");
  struct Case {
    const char* name;
    std::wstring primary;
    std::vector<std::wstring> mirrors;
    int serving_mirror;  // 1 for the first
  };
  const std::vector<Case> cases = {
      {"primary answers 404", status(404), {with_password, at(L"files", L"mirrorB/")}, 1},
      {"primary answers 503", status(503), {at(L"files", L"mirrorA/")}, 1},
      {"primary refuses connections", L"http://127.0.0.1:1/x.zip", {at(L"files", L"mirrorA/")}, 1},
      {"primary's certificate is not trusted",
       server.untrusted_https_origin() + L"/files/" + name_,
       {at(L"files", L"mirrorA/")},
       1},
      {"primary drops without a validator", at(L"truncated"), {at(L"ranged", L"mirrorA/")}, 1},
      {"a mirror sends other bytes", status(404), {at(L"files", L"altered/"), at(L"ranged", L"mirrorB/")}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::reset_activity_log();
    ASSERT_TRUE(download(c.primary, c.mirrors)) << platform::wide_to_utf8(error_);
    expect_whole_archive();
    const std::vector<std::wstring> log = testing::read_log_messages();
    // The serving mirror's switch line must be logged, and no switch to a later mirror, so the
    // download stopped at the first good source.
    EXPECT_NE(L"", testing::log_message_starting_with(log, switch_line(c.serving_mirror, c.mirrors.size(),
                                                                       c.mirrors[c.serving_mirror - 1])));
    EXPECT_EQ(L"", testing::log_message_starting_with(
                       log, L"Trying mirror " + std::to_wstring(c.serving_mirror + 1) + L" of "));
    for (const std::wstring& line : log) {
      // No log line may contain the credentials from the mirror URL.
      EXPECT_EQ(std::wstring::npos, line.find(L"mirror:secretpw@")) << platform::wide_to_utf8(line);
    }
    // The archive is removed so the next case has no part to continue.
    std::filesystem::remove(platform::to_path(target_));
  }
}

TEST_F(MirroredDownloadTest, DroppedDownloadIsContinuedOnTheNextMirrorThatCanContinueIt) {
  struct Case {
    const char* name;
    std::vector<std::wstring> mirrors;
    std::wstring continuing_folder;  // of the mirror that sends the rest
    const char* range;               // that mirror was asked for
    int percent;                     // of the archive that part is
  };
  // The primary drops after 100,000 of 300,000 bytes, so the next ranged mirror is asked for
  // bytes=100000-, about 33 percent. If a mirror drops after another 100,000, the part is 200,000
  // bytes and the last mirror continues at 66 percent.
  const std::vector<Case> cases = {
      {"next mirror", {at(L"ranged", L"mirrorA/")}, L"mirrorA/", " bytes=100000- ", 33},
      {"past a mirror that refuses connections",
       {L"http://127.0.0.1:1/x.zip", at(L"ranged", L"mirrorB/")},
       L"mirrorB/",
       " bytes=100000- ",
       33},
      {"past a mirror that answers 404",
       {status(404), at(L"ranged", L"mirrorB/")},
       L"mirrorB/",
       " bytes=100000- ",
       33},
      {"past a mirror that drops too",
       {at(L"ranged-drop/100000", L"mirrorA/"), at(L"ranged", L"mirrorB/")},
       L"mirrorB/",
       " bytes=200000- ",
       66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(download(at(L"ranged-drop/100000"), c.mirrors)) << platform::wide_to_utf8(error_);
    expect_whole_archive();
    // find returning 0 means the noted request starts with that range, followed by the If-Range
    // value.
    EXPECT_EQ(0u, last_request(L"ranged", c.continuing_folder).find(c.range))
        << last_request(L"ranged", c.continuing_folder);
    // The bar goes on from the part: after the last switch no report falls
    // below the part's share, nor below the one before it.
    auto report = std::find_if(reports_.rbegin(), reports_.rend(), [](const ReleaseInstallProgress& r) {
                    return r.status_text.rfind(L"Trying mirror ", 0) == 0;
                  }).base();
    ASSERT_NE(reports_.begin(), report);
    // From the part's share onward, reports must never fall, and they must end at 100.
    int last = c.percent;
    for (; report != reports_.end(); ++report) {
      EXPECT_FALSE(report->indeterminate) << platform::wide_to_utf8(report->status_text);
      EXPECT_GE(report->percent, last) << platform::wide_to_utf8(report->status_text);
      last = report->percent;
    }
    EXPECT_EQ(100, last);
    std::filesystem::remove(platform::to_path(target_));
  }
}

TEST_F(MirroredDownloadTest, PartOfOtherBytesIsReplacedByTheWholeArchiveOfTheServerThatContinuedIt) {
  // A part with a wrong byte, left by an earlier run with the resume state
  // it writes: its validator (the test server's Last-Modified, the same on
  // every path) lets any mirror continue it.
  struct Case {
    const char* name;
    std::wstring mirror_folder;
    bool installs;
  };
  const std::vector<Case> cases = {{"good mirror", L"mirrorA/", true},
                                   {"mirror of other bytes", L"altered/", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::reset_activity_log();
    // A 100,000-byte part with byte 5000 wrong, plus a resume state holding a validator line and
    // the release version, as an earlier run would leave them.
    std::string part = body_.substr(0, 100000);
    part[5000] = '#';
    ASSERT_TRUE(testing::write_file(target_, part));
    ASSERT_TRUE(
        testing::write_file(resume_state_path(target_), "Mon, 01 Jan 2024 12:00:00 GMT\n4.2.1-stable"));
    EXPECT_EQ(c.installs, download(status(404), {at(L"ranged", c.mirror_folder)}))
        << platform::wide_to_utf8(error_);
    const std::vector<std::string> requests = testing::TestServer::shared().noted_requests(
        platform::wide_to_utf8(L"/ranged/" + c.mirror_folder + name_ + L" "));
    ASSERT_GE(requests.size(), 2u);
    // The second-to-last request continued the part from 100,000, sending the resume state's
    // validator as If-Range.
    EXPECT_NE(std::string::npos, requests[requests.size() - 2].find(" bytes=100000- Mon, 01 Jan 2024"));
    // The whole archive, asked from byte 0 without a validator (a 206 would
    // tell that the server answers ranges).
    EXPECT_NE(std::string::npos, requests.back().find(" bytes=0- -")) << "then the whole archive";
    EXPECT_NE(L"", testing::log_message_starting_with(
                       testing::read_log_messages(),
                       L"The archive continued from an earlier part does not match its SHA-256"));
    if (c.installs) {
      expect_whole_archive();
      std::filesystem::remove(platform::to_path(target_));
    } else {
      EXPECT_EQ(
          L"Downloading the release archive failed on the primary server and 1 mirror. Last failure: "
          L"SHA-256 mismatch for downloaded archive.",
          error_);
      // With altered bytes even the whole archive mismatches, and the failed download leaves
      // neither a part nor its state.
      EXPECT_EQ(0u, files_in_downloads());
    }
  }
}

TEST_F(MirroredDownloadTest, WhenEverySourceFailsTheErrorNamesTheLastFailure) {
  // Errors over more than one source start with this text; a single source gives only its own
  // failure text.
  const std::wstring several = L"Downloading the release archive failed on the primary server and ";
  struct Case {
    const char* name;
    std::wstring primary;
    std::vector<std::wstring> mirrors;
    std::wstring error;
    std::string part;  // the part kept to be continued; empty when none
  };
  // Only when every source drops does a part remain: 200,000 bytes, the primary's 100,000 plus the
  // mirror's, and the result is marked resumable.
  const std::vector<Case> cases = {
      {"one source, 404", status(404), {}, L"Release archive returned HTTP 404.", ""},
      {"one source of other bytes",
       at(L"files", L"altered/"),
       {},
       L"SHA-256 mismatch for downloaded archive.",
       ""},
      {"two mirrors, the last failing with 500",
       status(404),
       {at(L"files", L"altered/"), status(500)},
       several + L"2 mirrors. Last failure: Release archive returned HTTP 500.",
       ""},
      {"one mirror of other bytes",
       at(L"ranged-drop/100000"),
       {at(L"ranged", L"altered/")},
       several + L"1 mirror. Last failure: SHA-256 mismatch for downloaded archive.",
       ""},
      {"every source drops",
       at(L"ranged-drop/100000"),
       {at(L"ranged-drop/100000", L"mirrorA/")},
       several + L"1 mirror. Last failure: Failed while downloading release archive.",
       body_.substr(0, 200000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(download(c.primary, c.mirrors));
    EXPECT_EQ(c.error, error_);
    EXPECT_FALSE(downloaded_.cancelled);
    EXPECT_EQ(!c.part.empty(), downloaded_.resumable);
    // Nothing but a part that can be continued and its state.
    EXPECT_EQ(c.part.empty() ? 0u : 2u, files_in_downloads());
    EXPECT_EQ(c.part, testing::read_file(target_));
    // Discards the part and its state so the next case starts fresh.
    discard_partial_download(target_);
  }
}

TEST_F(MirroredDownloadTest, CancelOnAMirrorStopsAtOnce) {
  // Requests the cancel half a second in, while the first mirror's stall route is holding the
  // download.
  std::thread canceller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cancel_.request();
  });
  EXPECT_FALSE(download(status(404), {at(L"stall", L"mirrorA/"), at(L"files", L"mirrorB/")}));
  canceller.join();
  EXPECT_TRUE(downloaded_.cancelled);
  EXPECT_EQ(L"The download was cancelled.", error_);
  // No switch to the second mirror may follow the cancel, and no files may remain.
  EXPECT_EQ(L"", testing::log_message_starting_with(testing::read_log_messages(), L"Trying mirror 2 of 2"));
  EXPECT_EQ(0u, files_in_downloads());
}

}  // namespace
}  // namespace kst
