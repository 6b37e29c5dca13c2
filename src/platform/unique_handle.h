#pragma once

#include <utility>

namespace kst::platform {

// Owns one operating-system resource; the traits say what "none" is and how
// to release it. Movable, not copyable, so a resource is released exactly once.
//
//   struct Traits {
//     using Handle = ...;
//     static Handle invalid() noexcept;
//     static bool valid(Handle) noexcept;
//     static void close(Handle) noexcept;
//   };
template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() noexcept = default;
  explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }

  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return Traits::valid(handle_); }

  Handle release() noexcept { return std::exchange(handle_, Traits::invalid()); }

  void reset(Handle handle = Traits::invalid()) noexcept {
    if (Traits::valid(handle_)) {
      Traits::close(handle_);
    }
    handle_ = handle;
  }

 private:
  Handle handle_ = Traits::invalid();
};

}  // namespace kst::platform
