#include "hub/release_feed_job.h"

#include <utility>

#include "hub/worker_thread.h"
#include "platform/activity_log.h"

namespace kst {

void run_release_feed_job(std::unique_ptr<ReleaseFeedJob> job) noexcept {
  if (!job) {
    return;
  }
  try {
    auto result = std::make_unique<ReleaseFeedResult>();
    result->generation = job->generation;
    result->success =
        job->origin.fetch(result->channels, result->error_text, job->cancel.get(), &result->error_detail);
    result->cancelled = platform::cancel_requested(job->cancel.get());
    hand_over(job->post_result, std::move(result));
  } catch (...) {
    // Out of memory while fetching: the asker keeps waiting for a result
    // that never comes, as it would for a server that never answers, until
    // it asks again or closes.
    write_log_line(L"Release manifest request failed: an unexpected error.");
  }
}

bool start_release_feed_worker(std::unique_ptr<ReleaseFeedJob> job, std::wstring& error) {
  if (start_detached_worker(run_release_feed_job, std::move(job))) {
    return true;
  }
  error = L"Failed to start the release request.";
  return false;
}

}  // namespace kst
