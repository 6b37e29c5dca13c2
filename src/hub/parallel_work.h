#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kst {

// Runs work(i) for every i below count, on the calling thread and a few
// helper threads (one per processor, at most eight), and returns when all
// are done. For many independent waits on the file system, such as reading
// every project file of the catalogue. Small counts run on the calling
// thread alone. What work throws is thrown again here once all have ended.
template <typename Work>
void run_in_parallel(std::size_t count, Work work) {
  constexpr std::size_t kInlineBelow = 32;
  constexpr unsigned kMostThreads = 8;
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t helpers =
      count < kInlineBelow ? 0 : std::min<std::size_t>(std::min(processors, kMostThreads), count) - 1;

  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto drain = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        work(i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failure_mutex);
        if (!failure) {
          failure = std::current_exception();
        }
      }
    }
  };
  std::vector<std::thread> threads;
  try {
    for (std::size_t t = 0; t < helpers; ++t) {
      threads.emplace_back(drain);
    }
  } catch (...) {
    // No more threads to be had: those started and this one do the work.
  }
  drain();
  for (std::thread& thread : threads) {
    thread.join();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

}  // namespace kst
