#pragma once

#include <string_view>

#include "platform/named_mutex.h"

namespace kst {

// Held by the running Hub for its whole life.
inline constexpr wchar_t kSingleInstanceMutexName[] = L"KestruneHubSingletonMutex";

// Class of the main window; a second start finds the running Hub's window by it.
inline constexpr wchar_t kMainWindowClassName[] = L"KestruneHubMainWindow";

// Decides whether this process is the one Hub of the user. Lives on the
// entry's stack for the whole run; the name is a parameter only for tests.
class SingleInstanceGuard {
 public:
  explicit SingleInstanceGuard(std::wstring_view mutex_name = kSingleInstanceMutexName);

  // True only when the mutex was obtained and did not exist before. A mutex
  // that cannot be created counts as "another Hub runs".
  bool is_primary() const noexcept { return is_primary_; }

 private:
  platform::NamedMutex mutex_;
  bool is_primary_ = false;
};

}  // namespace kst
