/*
 * Turns a download's byte counts into throttled progress reports. start resets the count and
 * samples and reports at once. add accumulates bytes and keeps a (time, total) sample at most
 * every 100 ms within a 3 s window. It reports when 100 ms have passed or the known total is
 * reached. retrying sends its own indeterminate report and stores the count that later reports
 * carry, and the clock is injected so tests can drive the timing.
 */
#include "install/download_progress.h"

#include <cstdio>
#include <utility>

namespace kst {

namespace {

constexpr wchar_t kDownloadingText[] = L"Downloading release archive...";
constexpr std::chrono::milliseconds kReportInterval{100};
// The speed is taken over the last few seconds.
constexpr std::chrono::seconds kSpeedWindow{3};
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

// One decimal, as Windows shows sizes: "36.0".
std::wstring megabytes(std::uint64_t bytes) {
  wchar_t text[32];
  std::swprintf(text, std::size(text), L"%.1f", static_cast<double>(bytes) / kBytesPerMegabyte);
  return text;
}

// "0:04", "12:30", "1:02:03".
std::wstring duration_text(std::uint64_t seconds) {
  wchar_t text[32];
  // Example: 3723 seconds gives 3723 / 3600 = 1 hour, 3723 / 60 % 60 = 2 minutes and 3723 % 60 = 3
  // seconds, shown as "1:02:03".
  const std::uint64_t hours = seconds / 3600;
  const std::uint64_t minutes = seconds / 60 % 60;
  const std::uint64_t rest = seconds % 60;
  if (hours > 0) {
    std::swprintf(text, std::size(text), L"%llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(rest));
  } else {
    std::swprintf(text, std::size(text), L"%llu:%02llu", static_cast<unsigned long long>(minutes),
                  static_cast<unsigned long long>(rest));
  }
  return text;
}

int percent_of(std::uint64_t received, std::uint64_t total) {
  if (total == 0) {
    return 0;
  }
  // Integer division rounds down, so 79 of 80 bytes shows 98%; a count past the total is held at
  // 100.
  return received >= total ? 100 : static_cast<int>(received * 100 / total);
}

}  // namespace

std::wstring download_status_text(std::uint64_t received, std::uint64_t total,
                                  std::uint64_t bytes_per_second) {
  std::wstring text = kDownloadingText;
  if (total > 0) {
    text += L" " + std::to_wstring(percent_of(received, total)) + L"% - " + megabytes(received) + L" of " +
            megabytes(total) + L" MB";
  } else {
    text += L" " + megabytes(received) + L" MB";
  }
  if (bytes_per_second > 0) {
    text += L", " + megabytes(bytes_per_second) + L" MB/s";
    if (total > received) {
      // Rounds up, so a last fraction of a second shows as 0:01. Example: 10 bytes left at 4
      // bytes/s give (10 + 3) / 4 = 3 seconds.
      const std::uint64_t left = (total - received + bytes_per_second - 1) / bytes_per_second;
      text += L", " + duration_text(left) + L" left";
    }
  }
  return text;
}

DownloadProgress::DownloadProgress(const ReleaseInstallProgressCallback& progress,
                                   std::function<Clock::time_point()> now)
    : progress_(progress), now_(std::move(now)) {}

void DownloadProgress::start(std::uint64_t already, std::uint64_t total) {
  received_ = already;
  total_ = total;
  samples_.clear();
  // The first sample holds the bytes already on disk, so the speed counts only what this transfer
  // adds.
  samples_.emplace_back(now_(), received_);
  report();
}

void DownloadProgress::add(std::uint64_t bytes) {
  received_ += bytes;
  const Clock::time_point now = now_();
  if (samples_.empty() || now - samples_.back().first >= kReportInterval) {
    samples_.emplace_back(now, received_);
    // The oldest sample is dropped only while the next one is itself 3 s old. The front therefore
    // stays at or just past the window's edge, and two samples always remain.
    while (samples_.size() > 2 && now - samples_[1].first >= kSpeedWindow) {
      samples_.pop_front();
    }
  }
  const bool complete = total_ > 0 && received_ >= total_;
  if (complete || now - last_report_ >= kReportInterval) {
    report();
  }
}

std::uint64_t DownloadProgress::bytes_per_second() const {
  if (samples_.size() < 2) {
    return 0;
  }
  // The span runs to now rather than to the newest sample, so a stall lowers the speed for as long
  // as it lasts.
  const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(now_() - samples_.front().first);
  if (span.count() <= 0) {
    return 0;
  }
  // Example: 6,000,000 bytes gained over 2,000 ms give 6,000,000 * 1000 / 2000 = 3,000,000 bytes
  // per second.
  return (received_ - samples_.front().second) * 1000 / static_cast<std::uint64_t>(span.count());
}

ReleaseInstallProgress DownloadProgress::figures(InstallStage stage) const {
  ReleaseInstallProgress report;
  report.stage = stage;
  report.bytes_done = received_;
  report.bytes_total = total_;
  report.retries = retries_;
  return report;
}

void DownloadProgress::retrying(int retry, const std::wstring& text) {
  retries_ = retry;
  if (!progress_) {
    return;
  }
  ReleaseInstallProgress report = figures(InstallStage::retrying);
  report.indeterminate = true;
  report.status_text = text;
  progress_(report);
}

void DownloadProgress::report() {
  last_report_ = now_();
  if (!progress_) {
    return;
  }
  ReleaseInstallProgress report = figures(InstallStage::downloading);
  report.bytes_per_second = bytes_per_second();
  report.percent = percent_of(received_, total_);
  report.indeterminate = total_ == 0;
  report.status_text = download_status_text(received_, total_, report.bytes_per_second);
  report.text_has_percent = total_ > 0;
  progress_(report);
}

}  // namespace kst
