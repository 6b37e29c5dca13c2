#pragma once

#include <functional>
#include <memory>
#include <string>

#include "feed/release_info.h"
#include "hub/feed_origin.h"
#include "platform/cancel_token.h"

// The release manifest, fetched on a worker thread so that the window that
// asked stays responsive; a fetch nobody waits for any more is cancelled and
// its result dropped.
namespace kst {

// What a fetch hands over once, when it has ended.
struct ReleaseFeedResult {
  unsigned generation = 0;  // the asker's number for this fetch
  bool success = false;
  bool cancelled = false;
  ReleaseChannels channels;
  std::wstring error_text;    // what failed ("Failed to fetch releases from API."); empty on success
  std::wstring error_detail;  // where and why: the address asked and the reason, when known
};

// Hands the heap record to the asking thread; true when it took it (and
// frees it after handling), false when it could not be delivered.
using PostReleaseFeedResult = std::function<bool(ReleaseFeedResult* record)>;

struct ReleaseFeedJob {
  FeedOrigin origin;
  unsigned generation = 0;
  // Shared with the asker, who may cancel the fetch at any time.
  std::shared_ptr<platform::CancelToken> cancel;
  PostReleaseFeedResult post_result;
};

// Runs the fetch and posts its result; nothing thrown gets out (an
// unexpected error ends the fetch as a failure).
void run_release_feed_job(std::unique_ptr<ReleaseFeedJob> job) noexcept;

// Starts one detached worker thread on run_release_feed_job. False with
// error set when no thread could be started.
[[nodiscard]] bool start_release_feed_worker(std::unique_ptr<ReleaseFeedJob> job, std::wstring& error);

}  // namespace kst
