#pragma once

#include <cstdint>
#include <string>

#include "install/archive_download.h"
#include "install/download_progress.h"
#include "install/segment_plan.h"
#include "platform/http.h"

namespace kst {

// How a segmented download ended.
enum class SegmentedOutcome {
  done,         // every range is on disk and the digest covers the whole file
  fallback,     // the server answered a range wrongly: start over on one connection
  gave_up,      // a range failed after all its retries; the part stays for later
  failed,       // an answer no retry changes (an error status)
  failed_here,  // this machine failed (disk, file, hash provider)
  cancelled,    // the cancel token asked to stop
};

struct SegmentedResult {
  SegmentedOutcome outcome = SegmentedOutcome::failed;
  std::wstring text;    // the failure, in the user's words
  std::wstring sha256;  // when done
  // The bytes on disk in all ranges (when done, the archive's size).
  std::uint64_t bytes_done = 0;
};

// Downloads the ranges of plan that are not done yet into target_path, one
// connection per range (at most 4 by default), each asking "Range:
// bytes=<next>-<last>" with If-Range naming validator (a strong ETag), and
// writing what arrives at its place in the one file. An answer is taken
// only as a 206 whose Content-Range starts at the byte asked for, names the
// plan's total and whose ETag is the validator; anything else (a 200, a
// 416, another start or total, another ETag) ends the download with
// fallback, since bytes of another file must never be stitched in. A range
// whose connection drops or times out is retried on its own, continuing
// where it stopped, after options.retry_pauses.
//
// The resume state beside the file (see segment_plan.h) names the bytes
// done in each range; it is written before the first byte lands and kept up
// to date, so that a Hub that is killed or cancelled continues each range
// later. With fresh, the file is created new (never through a link) at the
// plan's size; otherwise the file is the part an earlier run left.
//
// first_request, when given, is an open answer (206 from byte 0, validated
// by the caller) that brings the first range's bytes.
//
// Progress is reported through meter, on the calling thread only.
SegmentedResult download_segments(const std::wstring& url, const std::wstring& target_path,
                                  const std::wstring& validator, const SegmentPlan& plan, bool fresh,
                                  platform::HttpGetRequest* first_request,
                                  const ArchiveDownloadOptions& options, DownloadProgress& meter);

}  // namespace kst
