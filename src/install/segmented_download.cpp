/*
 * Downloads one archive over several parallel HTTP range requests, one thread per range, each
 * writing into its own bytes of a file sized up front, and hashes the archive as the bytes arrive.
 * run starts the digest, prepares the file, saves the resume state and starts the workers. Each
 * worker loops through fetch, check_answer, write_body and record, retrying on errors worth
 * another request. Meanwhile the calling thread's watch reports progress and saves the plan from
 * time to time. The first reason given to stop is kept in ending_, stop_token_ interrupts every
 * request, and finish closes the file, hashes any bytes left behind the frontier and returns the
 * outcome.
 */
#include "install/segmented_download.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "feed/releases_server_interface.h"
#include "install/archive_checksum.h"
#include "install/release_installer.h"
#include "platform/activity_log.h"
#include "platform/cancel_token.h"
#include "platform/file_replace.h"
#include "platform/native_file.h"
#include "platform/text.h"

namespace kst {

namespace {

// Only 206 means the server sent the range that was asked for.
constexpr std::uint32_t kPartialContent = 206;
// The chunk size in which hash_from_disk reads back bytes that are already on disk.
constexpr std::size_t kReadBackSize = 65536;
// The longest watch waits between progress reports.
constexpr std::chrono::milliseconds kTick{100};
// The shortest gap between two saves of the resume state.
constexpr std::chrono::milliseconds kStateInterval{500};
constexpr wchar_t kDroppedText[] = L"Failed while downloading release archive.";

// How one request of a range ended.
struct Step {
  SegmentedOutcome outcome = SegmentedOutcome::done;  // done: the range is complete
  bool retry = false;                                 // worth another request
  bool stopped = false;                               // another range ended the download
  // The reason given, used in the retry log line and in the result when the download stops.
  std::wstring text;
};

// The outcome stays done; work checks retry before looking at the outcome.
Step retry_step(std::wstring text) {
  Step step;
  step.retry = true;
  step.text = std::move(text);
  return step;
}

Step final_step(SegmentedOutcome outcome, std::wstring text) {
  Step step;
  step.outcome = outcome;
  step.text = std::move(text);
  return step;
}

class SegmentedDownload {
 public:
  SegmentedDownload(const std::wstring& url, const std::wstring& target, const std::wstring& validator,
                    const SegmentPlan& plan, const ArchiveDownloadOptions& options, DownloadProgress& meter)
      : url_(url), target_(target), validator_(validator), plan_(plan), options_(options), meter_(meter) {}

  SegmentedResult run(bool fresh, platform::HttpGetRequest* first_request);

 private:
  bool prepare_file(bool fresh, std::wstring& error);
  void work(std::size_t index, platform::HttpGetRequest* first_request);
  Step fetch(std::size_t index, platform::HttpGetRequest& request, bool opened);
  Step check_answer(std::size_t index, const platform::HttpGetRequest& request);
  Step write_body(std::size_t index, platform::HttpGetRequest& request);
  // Writes bytes at their place, hashes them when they continue the hashed
  // prefix and notes them as done.
  bool record(std::size_t index, std::uint64_t offset, const char* bytes, std::size_t size,
              std::wstring& error);
  bool hash_from_disk(std::uint64_t from, std::uint64_t to, std::wstring& error);
  // Ends every range: the first reason given stays the download's.
  void stop(SegmentedOutcome outcome, const std::wstring& text);
  bool stopping() const { return stop_token_.requested(); }
  bool pause(std::chrono::milliseconds span) const;
  void save_state();
  void watch(std::size_t workers);
  SegmentedResult finish();

  // These are references to the caller's objects, so an instance lives only inside the
  // download_segments call.
  const std::wstring& url_;
  const std::wstring& target_;
  const std::wstring& validator_;
  SegmentPlan plan_;  // guarded by mutex_ while the workers run
  const ArchiveDownloadOptions& options_;
  DownloadProgress& meter_;

  std::mutex mutex_;
  std::condition_variable finished_changed_;
  // The number of workers that have left work; watch returns once it equals the number of workers.
  std::size_t finished_ = 0;
  std::optional<SegmentedResult> ending_;  // the first stop's reason
  // The digest covers [0, frontier_): bytes that land there are hashed at
  // once; bytes written further on are read back once, when the frontier
  // reaches their range (by that range's next write), or at the end. SHA-256
  // takes bytes in order only, and keeping later ranges in memory until
  // their turn could cost the whole archive; reading them back costs one
  // read of bytes the system most likely still caches.
  ArchiveDigest digest_;
  std::uint64_t frontier_ = 0;
  // Set by record and cleared by save_state; watch saves only when it is set.
  bool state_changed_ = false;
  // The highest retry count any range has reached so far, reported each time it rises.
  std::size_t most_retries_ = 0;

  platform::CancelToken stop_token_;  // interrupts every range's request at once
  platform::NewFile file_;
  // A second handle on the archive, used only to read back bytes for the digest.
  platform::InputFile reader_;
  // Atomic because workers add to it without holding mutex_.
  std::atomic<std::uint64_t> received_{0};
};

// A fresh download creates the file and sizes it; otherwise the existing part is only reopened.
// Both handles are needed: file_ writes the bytes and reader_ reads them back.
bool SegmentedDownload::prepare_file(bool fresh, std::wstring& error) {
  if (fresh) {
    platform::NewFile created;
    if (created.create(target_) != platform::CreateResult::created) {
      error = L"Failed to create local archive file.";
      return false;
    }
    // The file has its final size from the start; each range writes into its
    // own bytes of it.
    const bool sized = created.set_size(plan_.total);
    // Closes the file even when sizing failed, then reports either failure.
    if (!created.close() || !sized) {
      error = write_failure_text(created);
      return false;
    }
  }
  if (!file_.open_for_update(target_) || !reader_.open(target_)) {
    error = L"Failed to create local archive file.";
    return false;
  }
  return true;
}

// Copies the plan under the lock and writes the file outside it, so workers keep writing during
// the save. state_changed_ is cleared at the copy, so a record made during the write marks the
// state again.
void SegmentedDownload::save_state() {
  ResumeState state;
  state.validator = platform::wide_to_wtf8(validator_);
  state.version = platform::wide_to_wtf8(options_.release_version);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    state.segments = plan_;
    state_changed_ = false;
  }
  // A failed save is only logged; the download goes on.
  if (!platform::replace_file_atomically_no_follow(resume_state_path(target_), format_resume_state(state))) {
    write_log_line(L"Failed to save the download's resume state.");
  }
}

void SegmentedDownload::stop(SegmentedOutcome outcome, const std::wstring& text) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Only the first reason is kept: if a range fails and a cancel follows, the result still says
    // failed.
    if (!ending_) {
      ending_ = SegmentedResult{outcome, text, {}, 0};
    }
  }
  stop_token_.request();
}

// Sleeps in slices of at most 20 ms and checks for a stop between them. It returns false when a
// stop came, so the worker ends instead of retrying.
bool SegmentedDownload::pause(std::chrono::milliseconds span) const {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    if (stopping()) {
      return false;
    }
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
        std::chrono::milliseconds(20),
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())));
  }
  return !stopping();
}

// Runs with mutex_ held when called from record. A read of 0 bytes counts as a failure, so the
// loop cannot spin at an early end of file.
bool SegmentedDownload::hash_from_disk(std::uint64_t from, std::uint64_t to, std::wstring& error) {
  std::vector<char> buffer(kReadBackSize);
  while (from < to) {
    std::size_t count = 0;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - from));
    if (!reader_.read_at(from, buffer.data(), wanted, count) || count == 0) {
      error = L"Failed to read the part downloaded before.";
      return false;
    }
    if (!digest_.add(buffer.data(), count, error)) {
      return false;
    }
    from += count;
  }
  return true;
}

bool SegmentedDownload::record(std::size_t index, std::uint64_t offset, const char* bytes, std::size_t size,
                               std::wstring& error) {
  // The write happens before the lock is taken, so ranges write to disk at the same time.
  if (!file_.write_at(offset, std::string_view(bytes, size))) {
    error = write_failure_text(file_);
    return false;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  SegmentRange& range = plan_.ranges[index];
  // Example with ranges [0,100) and [100,200): range 2 writes 100..150 while the frontier is at
  // 60, so those bytes are not hashed. Range 1 then reaches 100 and moves the frontier to 100. At
  // range 2's next write at 150, the frontier (100) lies within range 2 and below 150, so bytes
  // 100..150 are read back and the new bytes follow.
  if (offset == frontier_) {
    if (!digest_.add(bytes, size, error)) {
      return false;
    }
    frontier_ += size;
  } else if (frontier_ >= range.first && frontier_ < offset) {
    // The frontier stands in this range's bytes written earlier (by this run
    // or one before): read them back once and go on hashing as they land.
    if (!hash_from_disk(frontier_, offset, error) || !digest_.add(bytes, size, error)) {
      return false;
    }
    frontier_ = offset + size;
  }
  // done_end moves on even for bytes that are not hashed yet; the resume state records what is on
  // disk.
  range.done_end = offset + size;
  state_changed_ = true;
  return true;
}

// 5xx statuses are retried. Any other 2xx, or a 416, gives fallback; every other status fails the
// download.
Step SegmentedDownload::check_answer(std::size_t index, const platform::HttpGetRequest& request) {
  const std::uint32_t status = request.status_code();
  if (status != kPartialContent) {
    if (status >= 500 && status <= 599) {
      return retry_step(L"Release archive returned HTTP " + std::to_wstring(status) + L".");
    }
    if ((status >= 200 && status <= 299) || status == 416) {
      // A 200 ignored the range or If-Range (the archive changed); a 416
      // says the range is not there.
      return final_step(SegmentedOutcome::fallback, L"The server did not send the range asked for (HTTP " +
                                                        std::to_wstring(status) + L").");
    }
    return final_step(SegmentedOutcome::failed,
                      L"Release archive returned HTTP " + std::to_wstring(status) + L".");
  }
  std::wstring range_text;
  std::wstring etag;
  std::uint64_t first = 0;
  std::uint64_t total = 0;
  std::uint64_t asked = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    asked = plan_.ranges[index].done_end;
  }
  // The start must equal the range's done_end and the total must equal the plan's total, as
  // parse_content_range reads the header. A missing or unreadable header gives fallback as well.
  if (!request.header_text(L"Content-Range", range_text) || !parse_content_range(range_text, first, total) ||
      first != asked || total != plan_.total) {
    return final_step(SegmentedOutcome::fallback,
                      L"The server sent another part of the archive than asked for (" + range_text + L").");
  }
  request.header_text(L"ETag", etag);
  // After trimming, the ETag must be the validator the plan was made for; otherwise the bytes
  // belong to a different archive.
  if (trimmed_header_value(etag) != validator_) {
    return final_step(SegmentedOutcome::fallback, L"The archive on the server changed.");
  }
  return Step();
}

Step SegmentedDownload::write_body(std::size_t index, platform::HttpGetRequest& request) {
  std::uint64_t position = 0;
  std::uint64_t end = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    position = plan_.ranges[index].done_end;
    end = plan_.ranges[index].end;
  }
  std::vector<char> buffer;
  std::wstring error;
  while (position < end) {
    if (stopping()) {
      return Step{SegmentedOutcome::cancelled, false, true, {}};
    }
    std::size_t available = 0;
    platform::HttpError failed = request.bytes_available(available);
    // No error and nothing available means the body ended short of the range's end.
    if (failed == platform::HttpError::none && available == 0) {
      // The body ended before the range did: the connection dropped.
      return retry_step(kDroppedText);
    }
    if (failed == platform::HttpError::none) {
      // The buffer grows to the largest amount available so far and never shrinks.
      buffer.resize(std::max(buffer.size(), available));
      std::size_t count = 0;
      failed = request.read(buffer.data(), available, count);
      // A server may send past the range's end (the first answer runs to the
      // archive's end): only the range's own bytes are taken.
      count = static_cast<std::size_t>(std::min<std::uint64_t>(count, end - position));
      if (failed == platform::HttpError::none && !record(index, position, buffer.data(), count, error)) {
        return final_step(SegmentedOutcome::failed_here, error);
      }
      // On a read error nothing is recorded and position stays put; the retry asks again from
      // done_end.
      position += failed == platform::HttpError::none ? count : 0;
      received_ += failed == platform::HttpError::none ? count : 0;
    }
    if (failed == platform::HttpError::cancelled) {
      return Step{SegmentedOutcome::cancelled, false, true, {}};
    }
    if (failed != platform::HttpError::none) {
      return retry_step(kDroppedText);
    }
  }
  return Step();
}

// opened means the request was already opened by the caller, so fetch skips opening and checking
// and reads the body at once.
Step SegmentedDownload::fetch(std::size_t index, platform::HttpGetRequest& request, bool opened) {
  if (!opened) {
    std::uint64_t next = 0;
    std::uint64_t end = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      next = plan_.ranges[index].done_end;
      end = plan_.ranges[index].end;
    }
    platform::HttpRequestExtras extras;
    extras.cancel = &stop_token_;
    // HTTP ranges include their last byte, so done_end 4096 with end 8192 asks for
    // "bytes=4096-8191". Because of If-Range, a server whose archive changed answers 200, which
    // check_answer turns into fallback.
    extras.headers.push_back({L"Range", L"bytes=" + std::to_wstring(next) + L"-" + std::to_wstring(end - 1)});
    extras.headers.push_back({L"If-Range", validator_});
    const platform::HttpError error = request.open(url_, kHubUserAgent, options_.limits, extras);
    if (error == platform::HttpError::cancelled) {
      return Step{SegmentedOutcome::cancelled, false, true, {}};
    }
    // Errors that another attempt would meet again fail at once; all other errors are retried.
    if (error == platform::HttpError::invalid_url || error == platform::HttpError::session ||
        error == platform::HttpError::request || error == platform::HttpError::proxy_authentication) {
      return final_step(SegmentedOutcome::failed, L"Failed to download release archive.");
    }
    if (error != platform::HttpError::none) {
      return retry_step(L"Failed to download release archive.");
    }
    if (Step checked = check_answer(index, request);
        checked.retry || checked.outcome != SegmentedOutcome::done) {
      return checked;
    }
  }
  return write_body(index, request);
}

// Each range has its own retry count, capped at the number of retry_pauses. Every exit from the
// loop reaches the increment of finished_, which watch waits for.
void SegmentedDownload::work(std::size_t index, platform::HttpGetRequest* first_request) {
  const std::size_t retries = options_.retry_pauses.size();
  std::size_t retried = 0;
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (plan_.ranges[index].complete()) {
        break;
      }
    }
    platform::HttpGetRequest own;
    // first_request serves only the first attempt; clearing it below makes every retry open its
    // own request.
    platform::HttpGetRequest& request = first_request != nullptr ? *first_request : own;
    Step step = fetch(index, request, first_request != nullptr);
    request.close();
    first_request = nullptr;
    // Another range or a cancel stopped the download and already gave the reason.
    if (step.stopped) {
      break;
    }
    if (!step.retry) {
      if (step.outcome != SegmentedOutcome::done) {
        stop(step.outcome, step.text);
      }
      break;
    }
    // With three pauses a range gets four requests before it gives up.
    if (retried == retries) {
      stop(SegmentedOutcome::gave_up, step.text);
      break;
    }
    ++retried;
    write_log_line(L"Retrying range " + std::to_wstring(index + 1) + L" (" + std::to_wstring(retried) +
                   L" of " + std::to_wstring(retries) + L") after: " + step.text);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      most_retries_ = std::max(most_retries_, retried);
    }
    // Retry n waits retry_pauses[n - 1]; a stop during the pause ends the worker.
    if (!pause(options_.retry_pauses[retried - 1])) {
      break;
    }
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  ++finished_;
  finished_changed_.notify_all();
}

// Runs on the calling thread while the ranges download: reports progress and
// keeps the resume state up to date.
void SegmentedDownload::watch(std::size_t workers) {
  auto last_save = std::chrono::steady_clock::now();
  std::uint64_t reported = 0;
  std::size_t retries_reported = 0;
  for (;;) {
    bool all_finished = false;
    bool changed = false;
    std::size_t retries = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Wakes at least every 100 ms, or at once when the last worker finishes.
      finished_changed_.wait_for(lock, kTick, [&] { return finished_ == workers; });
      all_finished = finished_ == workers;
      changed = state_changed_;
      retries = most_retries_;
    }
    const std::uint64_t received = received_.load();
    // The meter takes only the bytes received since the last report.
    meter_.add(received - reported);
    reported = received;
    if (retries > retries_reported) {
      retries_reported = retries;
      meter_.retrying(static_cast<int>(retries), L"Retrying download (" + std::to_wstring(retries) + L" of " +
                                                     std::to_wstring(options_.retry_pauses.size()) + L")...");
    }
    const auto now = std::chrono::steady_clock::now();
    // Saves at most every 500 ms, and only when a range has advanced since the last save.
    if (changed && now - last_save >= kStateInterval) {
      save_state();
      last_save = now;
    }
    // all_finished was read before this pass, so the final bytes and state change are counted
    // before the loop returns.
    if (all_finished) {
      return;
    }
  }
}

SegmentedResult SegmentedDownload::finish() {
  SegmentedResult result;
  const bool closed = file_.close();
  // A stop reason takes precedence over a failure to close the file.
  if (ending_) {
    result = *ending_;
  } else if (!closed) {
    result = SegmentedResult{SegmentedOutcome::failed_here, write_failure_text(file_), {}, 0};
  } else {
    // What landed ahead of the hashed prefix and was never caught up with.
    std::wstring error;
    // Nothing is read when the frontier already reached the total.
    if (!hash_from_disk(frontier_, plan_.total, error)) {
      result = SegmentedResult{SegmentedOutcome::failed_here, error, {}, 0};
    } else {
      write_log_line(L"Read back " + std::to_wstring(plan_.total - frontier_) +
                     L" bytes of the archive to complete its SHA-256.");
      result.outcome = SegmentedOutcome::done;
      result.sha256 = digest_.finish(target_, error);
      if (result.sha256.empty()) {
        result = SegmentedResult{SegmentedOutcome::failed_here, error, {}, 0};
      }
    }
  }
  result.bytes_done = bytes_done(plan_);
  // On any result other than done the state is saved, so a later run continues from what reached
  // the disk.
  if (result.outcome != SegmentedOutcome::done) {
    save_state();
  }
  return result;
}

SegmentedResult SegmentedDownload::run(bool fresh, platform::HttpGetRequest* first_request) {
  std::wstring error;
  if (!digest_.start(error)) {
    return SegmentedResult{SegmentedOutcome::failed_here, error, {}, bytes_done(plan_)};
  }
  if (!prepare_file(fresh, error)) {
    return SegmentedResult{SegmentedOutcome::failed_here, error, {}, bytes_done(plan_)};
  }
  // Named before the first byte lands, so that a Hub killed now can continue.
  save_state();
  write_log_line(L"Downloading the archive in " + std::to_wstring(plan_.ranges.size()) + L" ranges: " +
                 platform::utf8_to_wide(format_segments_line(plan_)));
  // The meter starts from the bytes a resumed plan already holds.
  meter_.start(bytes_done(plan_), plan_.total);
  std::vector<std::thread> workers;
  {
    // A cancel interrupts every range's request at once.
    const platform::CancelToken::Interruption on_cancel(
        options_.cancel, [this] { stop(SegmentedOutcome::cancelled, L"The download was cancelled."); });
    for (std::size_t index = 0; index < plan_.ranges.size(); ++index) {
      workers.emplace_back(
          [this, index, first_request] { work(index, index == 0 ? first_request : nullptr); });
    }
    // watch returns only once every worker has counted itself finished, so the joins that follow
    // do not wait long. The block ends after the joins, before finish.
    watch(workers.size());
    for (std::thread& worker : workers) {
      worker.join();
    }
  }
  return finish();
}

}  // namespace

SegmentedResult download_segments(const std::wstring& url, const std::wstring& target_path,
                                  const std::wstring& validator, const SegmentPlan& plan, bool fresh,
                                  platform::HttpGetRequest* first_request,
                                  const ArchiveDownloadOptions& options, DownloadProgress& meter) {
  // The object lives only for this call, which keeps its references to the arguments valid.
  return SegmentedDownload(url, target_path, validator, plan, options, meter).run(fresh, first_request);
}

}  // namespace kst
