#include "install/archive_download.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

#include "feed/releases_server_interface.h"
#include "install/archive_checksum.h"
#include "install/download_progress.h"
#include "install/kept_part_digest.h"
#include "install/release_installer.h"
#include "install/segment_plan.h"
#include "install/segmented_download.h"
#include "platform/activity_log.h"
#include "platform/file_replace.h"
#include "platform/file_tree.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/native_file.h"
#include "platform/text.h"

namespace kst {

namespace {

constexpr wchar_t kWriteFailedText[] = L"Failed while writing the release archive to disk.";
constexpr wchar_t kDiskFullText[] = L" There is not enough space on the disk.";
constexpr wchar_t kDroppedText[] = L"Failed while downloading release archive.";
constexpr wchar_t kReadFailedText[] = L"Failed while reading release archive.";
constexpr std::uint32_t kPartialContent = 206;
constexpr std::uint32_t kRangeNotSatisfiable = 416;
constexpr std::chrono::milliseconds kPauseSlice{50};

// How one request ended.
enum class Outcome {
  done,         // the whole archive is on disk
  retry,        // a dropped connection, a time-out, a 5xx: worth another try
  restart,      // the part on disk cannot be continued: start over at once
  failed,       // no try will do better
  failed_here,  // this machine failed (disk, file, hash provider): no server will do better
  cancelled,    // the cancel token asked to stop
  gave_up,      // a segmented download's range failed after its own retries
};

struct Attempt {
  Outcome outcome = Outcome::failed;
  std::wstring text;  // the failure, in the user's words
};

Attempt ended(Outcome outcome, std::wstring text = {}) { return Attempt{outcome, std::move(text)}; }

// The decimal number at the start of text; used says how many digits it took.
// False without digits or past 2^64.
bool read_count(std::wstring_view text, std::uint64_t& value, std::size_t& used) {
  value = 0;
  used = 0;
  while (used < text.size() && text[used] >= L'0' && text[used] <= L'9') {
    const auto digit = static_cast<std::uint64_t>(text[used] - L'0');
    if (value > (UINT64_MAX - digit) / 10) {
      return false;
    }
    value = value * 10 + digit;
    ++used;
  }
  return used > 0;
}

Attempt open_failure(platform::HttpError error) {
  // The kind does not carry the proxy's address; the failed request left it.
  const std::wstring proxy = platform::proxy_of_last_failure();
  const std::wstring proxy_server = proxy.empty() ? L"The proxy server" : L"The proxy server " + proxy;
  switch (error) {
    case platform::HttpError::invalid_url:
      return ended(Outcome::failed, L"Invalid release download URL.");
    case platform::HttpError::session:
      return ended(Outcome::failed, L"Failed to initialize WinHTTP.");
    case platform::HttpError::connect:
      return ended(Outcome::retry, L"Failed to connect to download host.");
    case platform::HttpError::request:
      return ended(Outcome::failed, L"Failed to create download request.");
    case platform::HttpError::cancelled:
      return ended(Outcome::cancelled);
    case platform::HttpError::proxy_authentication:
      // Asking again without credentials gets the same answer.
      return ended(Outcome::failed,
                   proxy_server +
                       L" asks for a user name and password. Set them in the system's proxy settings (or in "
                       L"https_proxy as http://user:password@host:port).");
    case platform::HttpError::proxy_refused:
      return ended(Outcome::retry, proxy_server + L" refused to connect to the download host.");
    default:
      return ended(Outcome::retry, L"Failed to download release archive.");
  }
}

Attempt body_failure(platform::HttpError error) {
  switch (error) {
    case platform::HttpError::cancelled:
      return ended(Outcome::cancelled);
    case platform::HttpError::incomplete:
    case platform::HttpError::read:
      return ended(Outcome::retry, kDroppedText);
    default:
      return ended(Outcome::retry, kReadFailedText);
  }
}

// Whether a server's answer names validator as its own: the part on disk
// was sent with that validator, perhaps by another server (a mirror), and is
// continued only from a server whose file has the same strong ETag or the
// same Last-Modified.
bool confirms_validator(const std::wstring& validator, const std::wstring& etag,
                        const std::wstring& last_modified) {
  const bool strong_etag = !etag.empty() && etag.rfind(L"W/", 0) != 0;
  return !validator.empty() && ((strong_etag && etag == validator) || last_modified == validator);
}

// A part kept from before that cannot be read is worth nothing: the
// download starts over. Bytes of this run that cannot be read back are this
// machine's failure.
Attempt kept_part_failure(const KeptPartDigest& kept) {
  return ended(kept.failure() == KeptPartDigest::Failure::kept_part ? Outcome::restart : Outcome::failed_here,
               kept.error());
}

// One download: its requests, the file and the digest they fill.
class DownloadRun {
 public:
  DownloadRun(const std::wstring& url, const std::wstring& target,
              const ReleaseInstallProgressCallback& progress, const ArchiveDownloadOptions& options)
      : url_(url),
        target_(target),
        options_(options),
        meter_(progress),
        segmenting_(options.max_connections > 1 && options.segment_threshold > 0) {}

  bool run(DownloadedArchive& downloaded, std::wstring& error);

 private:
  Attempt attempt();
  Attempt send(platform::HttpGetRequest& request, std::uint64_t existing);
  Attempt write_body(platform::HttpGetRequest& request, std::uint64_t existing, std::uint64_t total);
  // The size of the part on disk that may be continued; anything that may
  // not is removed first.
  std::uint64_t resumable_size();
  // False when the cancel token asked to stop during the pause.
  bool pause(std::chrono::milliseconds span) const;
  bool fail(DownloadedArchive& downloaded, std::wstring& error, const Attempt& attempt);
  // A segmented part of an earlier run that may be continued range by range.
  std::optional<SegmentPlan> segmented_part();
  Attempt segmented(const SegmentPlan& plan, bool fresh, platform::HttpGetRequest* first_request);

  const std::wstring& url_;
  const std::wstring& target_;
  const ArchiveDownloadOptions& options_;
  DownloadProgress meter_;
  std::optional<ArchiveDigest> digest_;  // a fresh one for every request
  std::wstring validator_;               // of the part on disk
  std::uint64_t written_ = 0;            // the bytes of the part on disk
  // A body was written from the first byte in this call: the file holds
  // nothing from before it.
  bool from_first_byte_ = false;
  // Ranges over several connections may still be tried; off once a server
  // answered a range wrongly.
  bool segmenting_;
  std::wstring segmented_sha256_;  // of a segmented download that completed
};

std::optional<SegmentPlan> DownloadRun::segmented_part() {
  std::string bytes;
  platform::InputFile part;
  std::uint64_t size = 0;
  if (platform::entry_kind(target_) != platform::EntryKind::file ||
      !platform::read_file_bytes(resume_state_path(target_), bytes)) {
    return std::nullopt;
  }
  const ResumeState state = parse_resume_state(bytes);
  if (!state.segments || state.validator.empty() || !platform::wtf8_to_wide(state.validator, validator_) ||
      !part.open(target_) || !part.size(size) || size != state.segments->total) {
    return std::nullopt;
  }
  return state.segments;
}

Attempt DownloadRun::segmented(const SegmentPlan& plan, bool fresh, platform::HttpGetRequest* first_request) {
  const SegmentedResult result =
      download_segments(url_, target_, validator_, plan, fresh, first_request, options_, meter_);
  written_ = result.bytes_done;
  from_first_byte_ = from_first_byte_ || fresh;
  switch (result.outcome) {
    case SegmentedOutcome::done:
      segmented_sha256_ = result.sha256;
      return ended(Outcome::done);
    case SegmentedOutcome::fallback:
      // Nothing of what a server said about ranges is trusted any more: the
      // part goes, and one connection fetches the whole archive.
      segmenting_ = false;
      discard_partial_download(target_);
      written_ = 0;
      return ended(Outcome::restart, result.text + L" The download continues on one connection.");
    case SegmentedOutcome::gave_up:
      return ended(Outcome::gave_up, result.text);
    case SegmentedOutcome::failed_here:
      return ended(Outcome::failed_here, result.text);
    case SegmentedOutcome::cancelled:
      return ended(Outcome::cancelled);
    default:
      return ended(Outcome::failed, result.text);
  }
}

std::uint64_t DownloadRun::resumable_size() {
  std::string state;
  std::uint64_t size = 0;
  platform::InputFile part;
  if (platform::entry_kind(target_) == platform::EntryKind::file &&
      platform::read_file_bytes(resume_state_path(target_), state) &&
      platform::wtf8_to_wide(std::string_view(state).substr(0, state.find('\n')), validator_) &&
      !validator_.empty() && part.open(target_) && part.size(size) && size > 0) {
    const ResumeState read = parse_resume_state(state);
    if (read.unreadable_segments) {
      validator_.clear();
      discard_partial_download(target_);
      return 0;
    }
    if (!read.segments) {
      return size;
    }
    // A segmented part, continued on one connection: only its bytes from the
    // first on without a gap count; the file is cut there.
    platform::NewFile cut;
    const std::uint64_t prefix = contiguous_prefix(*read.segments);
    if (size == read.segments->total && prefix > 0 && cut.open_for_update(target_) && cut.set_size(prefix) &&
        cut.close()) {
      return prefix;
    }
  }
  validator_.clear();
  discard_partial_download(target_);
  return 0;
}

Attempt DownloadRun::send(platform::HttpGetRequest& request, std::uint64_t existing) {
  platform::HttpRequestExtras extras;
  extras.cancel = options_.cancel;
  if (existing > 0) {
    extras.headers.push_back({L"Range", L"bytes=" + std::to_wstring(existing) + L"-"});
    extras.headers.push_back({L"If-Range", validator_});
    write_log_line(L"Resuming the download at byte " + std::to_wstring(existing) + L".");
  } else if (segmenting_) {
    // The whole archive either way; a 206 tells that ranges are answered.
    extras.headers.push_back({L"Range", L"bytes=0-"});
  }
  const platform::HttpError opened = request.open(url_, kHubUserAgent, options_.limits, extras);
  if (opened != platform::HttpError::none) {
    Attempt failure = open_failure(opened);
    if (const std::wstring reason = request.failure_reason(); !reason.empty()) {
      write_log_line(L"Archive request failed: " + reason);
    }
    return failure;
  }
  return ended(Outcome::done);
}

Attempt DownloadRun::attempt() {
  if (segmenting_) {
    if (const std::optional<SegmentPlan> plan = segmented_part()) {
      if (options_.check_space) {
        if (std::wstring problem = options_.check_space(plan->total, plan->total - bytes_done(*plan));
            !problem.empty()) {
          return ended(Outcome::failed_here, std::move(problem));
        }
      }
      write_log_line(L"Resuming the segmented download: " +
                     platform::utf8_to_wide(format_segments_line(*plan)));
      return segmented(*plan, false, nullptr);
    }
  }
  std::uint64_t existing = resumable_size();
  written_ = existing;
  platform::HttpGetRequest request;
  if (Attempt sent = send(request, existing); sent.outcome != Outcome::done) {
    return sent;
  }
  const std::uint32_t status = request.status_code();
  std::wstring length_text;
  const std::uint64_t announced =
      request.content_length_text(length_text) ? platform::parse_content_length(length_text).value_or(0) : 0;
  std::uint64_t total = announced;
  // The total a 206 from byte 0 names ("*" says nothing): ranges are asked
  // for only within it.
  std::uint64_t ranged_total = 0;
  if (existing > 0 && status == kPartialContent) {
    std::wstring range;
    std::uint64_t first = 0;
    std::uint64_t range_total = 0;
    if (!request.header_text(L"Content-Range", range) || !parse_content_range(range, first, range_total) ||
        first != existing) {
      return ended(Outcome::restart, L"The server sent another part of the archive than asked for.");
    }
    total = range_total != 0 ? range_total : (announced != 0 ? existing + announced : 0);
  } else if (existing == 0 && status == kPartialContent) {
    std::wstring range;
    std::uint64_t first = 0;
    std::uint64_t range_total = 0;
    if (!request.header_text(L"Content-Range", range) || !parse_content_range(range, first, range_total) ||
        first != 0) {
      segmenting_ = false;
      return ended(Outcome::restart, L"The server sent another part of the archive than asked for.");
    }
    total = range_total != 0 ? range_total : announced;
    ranged_total = range_total;
  } else if (existing == 0 && status == kRangeNotSatisfiable && segmenting_) {
    // "bytes=0-" of an empty file, or a server confused by ranges: ask
    // without one.
    segmenting_ = false;
    return ended(Outcome::restart, L"The server did not answer the range of the whole archive.");
  } else if (existing > 0 && status == kRangeNotSatisfiable) {
    return ended(Outcome::restart, L"The server cannot continue the download.");
  } else if (status >= kFirstSuccessStatus && status <= kLastSuccessStatus) {
    if (existing > 0) {
      write_log_line(L"The server sent the whole archive again; the download starts over.");
      discard_partial_download(target_);
      existing = 0;
      written_ = 0;
    }
  } else {
    std::wstring text = L"Release archive returned HTTP " + std::to_wstring(status) + L".";
    return ended(status >= 500 && status <= 599 ? Outcome::retry : Outcome::failed, std::move(text));
  }
  std::wstring etag;
  std::wstring last_modified;
  request.header_text(L"ETag", etag);
  request.header_text(L"Last-Modified", last_modified);
  etag = trimmed_header_value(etag);
  last_modified = trimmed_header_value(last_modified);
  if (existing == 0) {
    validator_ = range_validator(etag, last_modified);
  } else if (!confirms_validator(validator_, etag, last_modified)) {
    // A server may answer 206 without heeding If-Range; its own validators
    // must still name the part's.
    return ended(Outcome::restart, L"The archive on the server changed.");
  }
  if (options_.check_space) {
    if (std::wstring problem = options_.check_space(total, total > existing ? total - existing : 0);
        !problem.empty()) {
      return ended(Outcome::failed_here, std::move(problem));
    }
  }
  // Ranges over several connections only where they pay (a large archive)
  // and are safe: the validator must be a strong ETag, which names the bytes
  // themselves; a date may be shared by two files.
  const bool strong_etag = !etag.empty() && etag.rfind(L"W/", 0) != 0;
  if (segmenting_ && strong_etag && ranged_total != 0 && ranged_total >= options_.segment_threshold) {
    const std::uint64_t minimum =
        std::max<std::uint64_t>(options_.segment_threshold / options_.max_connections, 1);
    return segmented(plan_segments(ranged_total, options_.max_connections, minimum), true, &request);
  }
  return write_body(request, existing, total);
}

Attempt DownloadRun::write_body(platform::HttpGetRequest& request, std::uint64_t existing,
                                std::uint64_t total) {
  std::wstring error;
  digest_.emplace();
  if (!digest_->start(error)) {
    return ended(Outcome::failed_here, error);
  }
  // A part kept from before is opened for writing first, so that nobody
  // else changes it while it is hashed beside the download of the rest.
  platform::NewFile file;
  const bool opened =
      existing > 0 ? file.open_for_update(target_) : file.create(target_) == platform::CreateResult::created;
  if (!opened) {
    return ended(Outcome::failed_here, L"Failed to create local archive file.");
  }
  std::optional<KeptPartDigest> kept;
  if (existing > 0) {
    kept.emplace(*digest_, target_, existing);
  }
  // Named before the first byte lands, so that a Hub killed now can continue.
  std::string state = platform::wide_to_wtf8(validator_);
  state.push_back('\n');
  state += platform::wide_to_wtf8(options_.release_version);
  if (validator_.empty() || !platform::replace_file_atomically_no_follow(resume_state_path(target_), state)) {
    platform::remove_file(resume_state_path(target_));
  }
  meter_.start(existing, total);
  written_ = existing;
  from_first_byte_ = from_first_byte_ || existing == 0;
  std::vector<char> buffer;
  Attempt result = ended(Outcome::done);
  for (;;) {
    std::size_t available = 0;
    if (const platform::HttpError failed = request.bytes_available(available);
        failed != platform::HttpError::none) {
      result = body_failure(failed);
      break;
    }
    if (available == 0) {
      break;
    }
    // One buffer, grown to the largest piece so far, instead of one per read.
    if (buffer.size() < available) {
      buffer.resize(available);
    }
    std::size_t count = 0;
    if (const platform::HttpError failed = request.read(buffer.data(), available, count);
        failed != platform::HttpError::none) {
      result = body_failure(failed);
      break;
    }
    if (!file.write_at(written_, std::string_view(buffer.data(), count))) {
      result = ended(Outcome::failed_here, write_failure_text(file));
      break;
    }
    if (kept ? !kept->add(written_, buffer.data(), count) : !digest_->add(buffer.data(), count, error)) {
      result = kept ? kept_part_failure(*kept) : ended(Outcome::failed_here, error);
      break;
    }
    written_ += count;
    meter_.add(count);
  }
  request.close();
  if (kept && result.outcome == Outcome::done && !kept->finish(written_)) {
    result = kept_part_failure(*kept);
  }
  // Bytes the system still buffers are written by close; losing them loses
  // the archive.
  if (!file.close() && result.outcome == Outcome::done) {
    result = ended(Outcome::failed_here, write_failure_text(file));
  }
  // A connection that drops early may end the body without an error from the
  // transport; the announced size tells that the archive is incomplete.
  if (result.outcome == Outcome::done && total != 0 && written_ < total) {
    result = ended(Outcome::retry, kDroppedText);
  }
  return result;
}

bool DownloadRun::pause(std::chrono::milliseconds span) const {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    if (platform::cancel_requested(options_.cancel)) {
      return false;
    }
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
        kPauseSlice,
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())));
  }
  return !platform::cancel_requested(options_.cancel);
}

bool DownloadRun::fail(DownloadedArchive& downloaded, std::wstring& error, const Attempt& attempt) {
  downloaded.cancelled = attempt.outcome == Outcome::cancelled;
  downloaded.failed_here = attempt.outcome == Outcome::failed_here;
  // A part is worth keeping only when a validator says how to continue it
  // and the failure does not condemn it: a final answer of the last server
  // to ask does, one of a server with others after it does not.
  const bool condemned = attempt.outcome == Outcome::failed_here ||
                         (attempt.outcome == Outcome::failed && !options_.more_sources);
  downloaded.resumable = !validator_.empty() && written_ > 0 && !condemned;
  if (!downloaded.resumable) {
    discard_partial_download(target_);
  }
  error = downloaded.cancelled ? std::wstring(L"The download was cancelled.") : attempt.text;
  write_log_line(L"Archive download failed: " + error);
  return false;
}

bool DownloadRun::run(DownloadedArchive& downloaded, std::wstring& error) {
  write_log_line(L"Archive download started. URL=" + platform::redacted_url(url_) + L", Target=" + target_);
  const std::size_t retries = options_.retry_pauses.size();
  std::size_t retried = 0;
  bool restarted = false;
  for (;;) {
    const Attempt attempt = this->attempt();
    if (attempt.outcome == Outcome::done) {
      break;
    }
    if (attempt.outcome == Outcome::restart && !restarted) {
      // Once: a server that cannot continue twice in a row is not asked again.
      write_log_line(attempt.text + L" The download starts over.");
      restarted = true;
      discard_partial_download(target_);
      continue;
    }
    if ((attempt.outcome != Outcome::retry && attempt.outcome != Outcome::restart) || retried == retries) {
      return fail(downloaded, error, attempt);
    }
    ++retried;
    const std::wstring count = std::to_wstring(retried) + L" of " + std::to_wstring(retries);
    write_log_line(L"Retrying download (" + count + L") after: " + attempt.text);
    meter_.retrying(static_cast<int>(retried), L"Retrying download (" + count + L")...");
    if (!pause(options_.retry_pauses[retried - 1])) {
      return fail(downloaded, error, ended(Outcome::cancelled));
    }
  }
  write_log_line(L"Archive download completed. Bytes=" + std::to_wstring(written_));
  downloaded.size = written_;
  downloaded.sha256 = segmented_sha256_.empty() ? digest_->finish(target_, error) : segmented_sha256_;
  if (downloaded.sha256.empty()) {
    return fail(downloaded, error, ended(Outcome::failed_here, error));
  }
  downloaded.continued_part = !from_first_byte_;
  platform::remove_file(resume_state_path(target_));
  report_progress(meter_.progress_callback(), InstallStage::verifying, 100, false,
                  L"Download complete. Verifying archive...");
  return true;
}

}  // namespace

std::wstring resume_state_path(const std::wstring& target_path) { return target_path + L".resume"; }

std::wstring resume_state_version(std::string_view state) {
  if (state.find('\n') == std::string_view::npos) {
    return {};
  }
  std::wstring version;
  if (!platform::wtf8_to_wide(parse_resume_state(state).version, version)) {
    return {};
  }
  return version;
}

bool discard_partial_download(const std::wstring& target_path) noexcept {
  const bool archive_gone = platform::remove_file(target_path);
  try {
    return platform::remove_file(resume_state_path(target_path)) && archive_gone;
  } catch (...) {
    return false;
  }
}

std::wstring range_validator(const std::wstring& etag, const std::wstring& last_modified) {
  // A weak ETag ("W/...") may not be used with If-Range.
  if (!etag.empty() && etag.rfind(L"W/", 0) != 0) {
    return etag;
  }
  return last_modified;
}

bool parse_content_range(std::wstring_view text, std::uint64_t& first, std::uint64_t& total) {
  constexpr std::wstring_view kUnit = L"bytes ";
  if (text.substr(0, kUnit.size()) != kUnit) {
    return false;
  }
  text.remove_prefix(kUnit.size());
  std::uint64_t last = 0;
  std::size_t used = 0;
  if (!read_count(text, first, used) || used >= text.size() || text[used] != L'-') {
    return false;
  }
  text.remove_prefix(used + 1);
  if (!read_count(text, last, used) || used >= text.size() || text[used] != L'/' || last < first) {
    return false;
  }
  text.remove_prefix(used + 1);
  if (text == L"*") {
    total = 0;
    return true;
  }
  return read_count(text, total, used) && used == text.size() && total > last;
}

bool download_release_archive(const std::wstring& url, const std::wstring& target_path,
                              DownloadedArchive& downloaded, std::wstring& error,
                              const ReleaseInstallProgressCallback& progress,
                              const ArchiveDownloadOptions& options) {
  return DownloadRun(url, target_path, progress, options).run(downloaded, error);
}

std::wstring write_failure_text(const platform::NewFile& file) {
  return file.out_of_space() ? std::wstring(kWriteFailedText) + kDiskFullText
                             : std::wstring(kWriteFailedText);
}

std::wstring trimmed_header_value(std::wstring_view text) {
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) {
    text.remove_suffix(1);
  }
  return std::wstring(text);
}

}  // namespace kst
