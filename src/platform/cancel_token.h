#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace kst::platform {

// A request to stop, made on one thread and seen on another: the install's
// worker looks at it between reads, between stages and while it waits for a
// child process. Work that blocks in a call it cannot leave on its own (a
// WinHTTP read) registers an interruption, which the request runs.
class CancelToken {
 public:
  CancelToken() = default;
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  void request() {
    const std::lock_guard<std::mutex> lock(mutex_);
    requested_.store(true, std::memory_order_relaxed);
    if (interrupt_) {
      interrupt_();
    }
  }
  bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

  // While one lives, a request (or one made before) runs its callback once,
  // on the requesting thread. Once it is gone the callback never runs.
  class Interruption {
   public:
    Interruption(const CancelToken* token, std::function<void()> callback) : token_(token) {
      if (token_ != nullptr) {
        token_->set_interrupt(std::move(callback));
      }
    }
    ~Interruption() {
      if (token_ != nullptr) {
        token_->set_interrupt(nullptr);
      }
    }
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

   private:
    const CancelToken* token_;
  };

 private:
  void set_interrupt(std::function<void()> callback) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    interrupt_ = std::move(callback);
    if (interrupt_ && requested()) {
      interrupt_();
      interrupt_ = nullptr;
    }
  }

  std::atomic<bool> requested_{false};
  mutable std::mutex mutex_;
  mutable std::function<void()> interrupt_;
};

// Whether a token, if any, asks to stop.
inline bool cancel_requested(const CancelToken* token) noexcept {
  return token != nullptr && token->requested();
}

}  // namespace kst::platform
