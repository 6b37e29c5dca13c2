#pragma once

#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

// The hand-off both background jobs (the feed fetch, the install) use: a
// detached worker thread that owns its job, and heap records posted to the
// thread that asked (the window posts them as messages).
namespace kst {

// Hands record to its receiver through post; a receiver that took it frees
// it after handling, else it is freed here.
template <typename Record>
void hand_over(const std::function<bool(Record*)>& post, std::unique_ptr<Record> record) {
  if (post && post(record.get())) {
    static_cast<void>(record.release());  // the receiver frees it now
  }
}

// Starts one detached thread on run(std::move(job)). False when no thread
// could be started; the job is freed then too.
template <typename Run, typename Job>
[[nodiscard]] bool start_detached_worker(Run run, std::unique_ptr<Job> job) {
  try {
    std::thread worker(run, std::move(job));
    worker.detach();
    return true;
  } catch (const std::system_error&) {
    // The thread's state held the job and has freed it.
  } catch (const std::bad_alloc&) {
  }
  return false;
}

}  // namespace kst
