#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "install/release_install_progress.h"

namespace kst {

// The download's reports: the percentage, and a status line that adds the
// amount, the speed and the time left to "Downloading release archive...",
// for example "Downloading release archive... 45% - 36.0 of 80.0 MB, 12.3
// MB/s, 0:04 left". At most ten reports a second reach the receiver; the
// first and the last always do.
class DownloadProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // now is the clock (tests give their own).
  explicit DownloadProgress(const ReleaseInstallProgressCallback& progress,
                            std::function<Clock::time_point()> now = Clock::now);

  // A transfer begins with already bytes of the archive on disk (a resumed
  // download) out of total (0 when unknown). Reports at once.
  void start(std::uint64_t already, std::uint64_t total);

  // More bytes were written; reports when a tenth of a second has passed
  // since the last report, or when the total is reached.
  void add(std::uint64_t bytes);

  // The download is tried again (retry counts from 1): reports text, and
  // every later report carries the count.
  void retrying(int retry, const std::wstring& text);

  std::uint64_t received() const { return received_; }
  const ReleaseInstallProgressCallback& progress_callback() const { return progress_; }

 private:
  void report();
  // A report of the stage with the figures every report carries.
  ReleaseInstallProgress figures(InstallStage stage) const;
  std::uint64_t bytes_per_second() const;

  const ReleaseInstallProgressCallback& progress_;
  std::function<Clock::time_point()> now_;
  std::uint64_t received_ = 0;
  std::uint64_t total_ = 0;
  int retries_ = 0;
  Clock::time_point last_report_{};
  // Recent (time, bytes received) pairs, for the speed over the last
  // seconds rather than since the start.
  std::deque<std::pair<Clock::time_point, std::uint64_t>> samples_;
};

// The status line for these figures (see DownloadProgress): total 0 means
// unknown, speed 0 means not known yet.
std::wstring download_status_text(std::uint64_t received, std::uint64_t total,
                                  std::uint64_t bytes_per_second);

}  // namespace kst
