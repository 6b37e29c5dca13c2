#pragma once

#include <atomic>

namespace kst::platform {

// A request to stop, made on one thread and seen on another: the install's
// worker looks at it between reads, between stages and while it waits for a
// child process.
class CancelToken {
 public:
  void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
  bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> requested_{false};
};

// Whether a token, if any, asks to stop.
inline bool cancel_requested(const CancelToken* token) noexcept {
  return token != nullptr && token->requested();
}

}  // namespace kst::platform
