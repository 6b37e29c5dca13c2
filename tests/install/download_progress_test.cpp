/*
 * Checks how download progress is turned into text and reports. download_status_text builds one
 * status line from the bytes received, the total and the speed. DownloadProgress is started with
 * start and then fed by add, and sends ReleaseInstallProgress reports to a callback. Its clock is
 * a function passed in, so each test moves a local time point by hand and gets speeds and report
 * counts that repeat exactly from run to run.
 */
#include "install/download_progress.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/text.h"

namespace kst {
namespace {

// Sizes in the expected texts are in units of 1,048,576 bytes, so 36 * kMegabyte prints as 36.0 MB
// and 123 * kMegabyte / 10 as 12.3 MB/s.
constexpr std::uint64_t kMegabyte = std::uint64_t{1024} * 1024;

// The cases show the rules. A zero speed drops both the speed and the time left. A finished
// download drops the time left. A zero total drops the percent and the "of" part. Time left is the
// bytes remaining divided by the speed: 44 MB at 12.3 MB/s is about 3.6 s, shown as 0:04; 1024 MB
// at 1 MB/s is 1024 s, shown as 17:04; 3072 MB at 0.5 MB/s is 6144 s, shown as 1:42:24.
TEST(DownloadStatusText, AddsTheAmountTheSpeedAndTheTimeLeft) {
  struct Case {
    std::uint64_t received;
    std::uint64_t total;
    std::uint64_t speed;
    const wchar_t* text;
  };
  const std::vector<Case> cases = {
      {0, 80 * kMegabyte, 0, L"Downloading release archive... 0% - 0.0 of 80.0 MB"},
      {36 * kMegabyte, 80 * kMegabyte, 123 * kMegabyte / 10,
       L"Downloading release archive... 45% - 36.0 of 80.0 MB, 12.3 MB/s, 0:04 left"},
      {80 * kMegabyte, 80 * kMegabyte, 10 * kMegabyte,
       L"Downloading release archive... 100% - 80.0 of 80.0 MB, 10.0 MB/s"},
      {0, 1024 * kMegabyte, kMegabyte,
       L"Downloading release archive... 0% - 0.0 of 1024.0 MB, 1.0 MB/s, 17:04 left"},
      {0, 3072 * kMegabyte, kMegabyte / 2,
       L"Downloading release archive... 0% - 0.0 of 3072.0 MB, 0.5 MB/s, 1:42:24 left"},
      {36 * kMegabyte, 0, 123 * kMegabyte / 10, L"Downloading release archive... 36.0 MB, 12.3 MB/s"},
      {0, 0, 0, L"Downloading release archive... 0.0 MB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, download_status_text(c.received, c.total, c.speed));
  }
}

// 2,000 adds spread over 2 s allow about 20 reports at ten a second. The upper bound of 22 leaves
// room for the first report, which carries no speed, and the final one at 100%.
TEST(DownloadProgress, ReportsAtMostTenTimesASecondTheFirstAndTheLastAlways) {
  DownloadProgress::Clock::time_point now{};
  std::vector<ReleaseInstallProgress> reports;
  const ReleaseInstallProgressCallback receiver = [&](const ReleaseInstallProgress& report) {
    reports.push_back(report);
  };
  // The lambda reads now by reference, so each step the loop takes is seen on the next add.
  DownloadProgress progress(receiver, [&] { return now; });
  // 2,000 pieces of 1 KiB, one a millisecond: 2 s at 1000 KiB/s.
  progress.start(0, std::uint64_t{2000} * 1024);
  for (int piece = 0; piece < 2000; ++piece) {
    now += std::chrono::milliseconds(1);
    progress.add(1024);
  }
  ASSERT_GE(reports.size(), 20u);
  EXPECT_LE(reports.size(), 22u);
  EXPECT_EQ(L"Downloading release archive... 0% - 0.0 of 2.0 MB", reports.front().status_text);
  EXPECT_EQ(100, reports.back().percent);
  EXPECT_EQ(L"Downloading release archive... 100% - 2.0 of 2.0 MB, 1.0 MB/s", reports.back().status_text);
  // Percent must never go backwards from one report to the next.
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_GE(reports[i].percent, reports[i - 1].percent);
  }
}

// start's first argument is the bytes already on disk. They count toward received and percent but
// not toward speed, so the first phase reads 1.0 MB/s and not 55 MB over 5 s. After 4 s at 10 MB/s
// the speed reads 10.0, so nothing of the 1 MB/s phase is left in its window. Then 5 MB left at 10
// MB/s is 0.5 s, shown as 0:01.
TEST(DownloadProgress, SpeedFollowsTheLastSecondsAndAResumeCountsFromItsStart) {
  DownloadProgress::Clock::time_point now{};
  std::vector<std::wstring> texts;
  const ReleaseInstallProgressCallback receiver = [&](const ReleaseInstallProgress& report) {
    texts.push_back(report.status_text);
  };
  DownloadProgress progress(receiver, [&] { return now; });
  // A resumed download: 50 MB were there, 50 MB come at 1 MB/s, then 10 MB/s.
  progress.start(50 * kMegabyte, 100 * kMegabyte);
  // 40 steps of 125 ms, each an eighth of a megabyte: 5 MB in 5 s, reaching 55 of 100 MB with 45 s
  // left.
  for (int eighth = 0; eighth < 40; ++eighth) {
    now += std::chrono::milliseconds(125);
    progress.add(kMegabyte / 8);
  }
  EXPECT_EQ(L"Downloading release archive... 55% - 55.0 of 100.0 MB, 1.0 MB/s, 0:45 left", texts.back());
  // 32 steps of 125 ms at 10/8 MB each: 40 MB in 4 s, reaching 95 MB.
  for (int eighth = 0; eighth < 32; ++eighth) {
    now += std::chrono::milliseconds(125);
    progress.add(10 * kMegabyte / 8);
  }
  EXPECT_EQ(L"Downloading release archive... 95% - 95.0 of 100.0 MB, 10.0 MB/s, 0:01 left", texts.back());
}

}  // namespace
}  // namespace kst
