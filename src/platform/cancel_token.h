#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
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
    // Every transfer that waits on the token is interrupted: a segmented
    // download has several at once.
    for (auto& [id, interrupt] : interrupts_) {
      if (interrupt) {
        interrupt();
        interrupt = nullptr;
      }
    }
  }
  bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

  // While one lives, a request (or one made before) runs its callback once,
  // on the requesting thread. Once it is gone the callback never runs. Any
  // number may live at once, on any threads.
  class Interruption {
   public:
    Interruption(const CancelToken* token, std::function<void()> callback) : token_(token) {
      if (token_ != nullptr) {
        id_ = token_->add_interrupt(std::move(callback));
      }
    }
    ~Interruption() {
      if (token_ != nullptr) {
        token_->remove_interrupt(id_);
      }
    }
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

   private:
    const CancelToken* token_;
    std::uint64_t id_ = 0;
  };

 private:
  std::uint64_t add_interrupt(std::function<void()> callback) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t id = ++last_id_;
    if (requested()) {
      callback();
      return id;
    }
    interrupts_.emplace(id, std::move(callback));
    return id;
  }
  void remove_interrupt(std::uint64_t id) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    interrupts_.erase(id);
  }

  std::atomic<bool> requested_{false};
  mutable std::mutex mutex_;
  mutable std::uint64_t last_id_ = 0;
  mutable std::map<std::uint64_t, std::function<void()>> interrupts_;
};

// Whether a token, if any, asks to stop.
inline bool cancel_requested(const CancelToken* token) noexcept {
  return token != nullptr && token->requested();
}

}  // namespace kst::platform
