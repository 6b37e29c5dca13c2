#pragma once

#include <memory>
#include <string_view>

namespace kst::platform {

// A mutex known by name to every process of the signed-in user. Opening it
// answers whether another process had already created it; the mutex is held
// (kept in existence) until the object goes.
class NamedMutex {
 public:
  explicit NamedMutex(std::wstring_view name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // The system gave us the mutex (new or existing).
  bool is_open() const noexcept;

  // The mutex existed before this object opened it: another holder runs.
  bool existed_before() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kst::platform
