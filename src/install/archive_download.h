#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "install/release_install_progress.h"
#include "platform/cancel_token.h"
#include "platform/http.h"
#include "platform/native_file.h"

namespace kst {

// What a download did.
struct DownloadedArchive {
  std::wstring sha256;  // on success: of the whole file, 64 lower-case hexadecimal digits
  std::uint64_t size = 0;
  bool cancelled = false;  // on failure: the cancel token stopped it
  bool resumable = false;  // on failure: the part written stays for a later attempt
  // On failure: this machine failed (the disk, a file, the hash provider),
  // not the server; no other source would do better.
  bool failed_here = false;
  // On success: the file continues a part that was on disk before the call
  // (left by another server or an earlier run), so a wrong digest may be
  // that part's fault rather than this server's.
  bool continued_part = false;
};

// How a download behaves beyond its URL and file.
struct ArchiveDownloadOptions {
  platform::HttpLimits limits;
  // The pauses before each retry of a dropped connection, a time-out or a
  // 5xx answer; their number is the number of retries.
  std::vector<std::chrono::milliseconds> retry_pauses{std::chrono::seconds(1), std::chrono::seconds(2),
                                                      std::chrono::seconds(4)};
  const platform::CancelToken* cancel = nullptr;
  // The release's version, kept in the resume state (its second line) so
  // that uninstalling a version can find the parts kept for it.
  std::wstring release_version;
  // Asked once the archive's size is known (0 when the server does not say)
  // and before a byte is written, with the bytes still to write: a failure
  // text, or empty to go on.
  std::function<std::wstring(std::uint64_t archive_size, std::uint64_t still_to_write)> check_space;
  // Another server follows this one: a part that a validator names stays
  // whatever this server's failure (a 404 from it says nothing of the part's
  // bytes), for the next server to continue.
  bool more_sources = false;
  // An archive of at least this many bytes, from a server that answers
  // ranges and names it by a strong ETag, is fetched over up to
  // max_connections connections at once, one range each (see
  // download_segments). One connection for max_connections 1 or a
  // threshold of 0.
  std::uint64_t segment_threshold = std::uint64_t{32} * 1024 * 1024;
  std::size_t max_connections = 4;
};

// Downloads a release archive into target_path, hashing the bytes as they
// are written, reporting progress and logging each step.
//
// A part left by an earlier attempt at the same path, whichever server sent
// it, is continued with a range request validated by the ETag or
// Last-Modified it was sent with (If-Range): a 206 whose Content-Range starts
// at the part's end and whose ETag or Last-Modified is that validator is
// appended, a 200 starts over, a 416 discards the part. The digest covers
// the whole file. A new file is created exclusively (a planted link is never
// opened) and no file is created for a non-2xx answer.
//
// A new download asks for "bytes=0-": a server that answers 206 from byte 0
// with a strong ETag for an archive of at least options.segment_threshold
// bytes gets the rest asked for in ranges over several connections (the
// answer brings the first range); any other answer is read whole, as before.
// A server that then answers a range wrongly makes the download start over
// on one connection. A segmented part left by an earlier run is continued
// range by range (or, with one connection, from its first gap on).
//
// True when the whole body was written. On failure sets error and logs it;
// the part on disk stays (and resumable says so) when a validator names it
// and the failure does not condemn it, else it is removed.
bool download_release_archive(const std::wstring& url, const std::wstring& target_path,
                              DownloadedArchive& downloaded, std::wstring& error,
                              const ReleaseInstallProgressCallback& progress,
                              const ArchiveDownloadOptions& options = ArchiveDownloadOptions());

// The file beside a partial download that names the validator to continue
// it by (first line), the release's version (second line) and, for a
// segmented download, the bytes done in each range (third line, see
// segment_plan.h): target_path + ".resume".
std::wstring resume_state_path(const std::wstring& target_path);

// Removes a partial download and its resume state; true when neither is
// left.
bool discard_partial_download(const std::wstring& target_path) noexcept;

// The release version a resume state's bytes name; empty when none.
std::wstring resume_state_version(std::string_view state);

// The value for If-Range of a response's ETag and Last-Modified: the ETag
// when it is strong, else Last-Modified, else empty (the download cannot be
// continued safely).
std::wstring range_validator(const std::wstring& etag, const std::wstring& last_modified);

// What a failed write of the archive says: that the disk is full, when it is.
std::wstring write_failure_text(const platform::NewFile& file);

// A header value without the spaces and tabs around it.
std::wstring trimmed_header_value(std::wstring_view text);

// The first byte of a Content-Range value "bytes <first>-<last>/<total>",
// and its total (0 when "*"); false when it is not of that form.
bool parse_content_range(std::wstring_view text, std::uint64_t& first, std::uint64_t& total);

}  // namespace kst
