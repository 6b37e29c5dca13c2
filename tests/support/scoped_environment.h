#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kst::testing {

// Sets (or removes, given nothing) an environment variable of the test
// process for the object's lifetime, then restores what was there before.
// Programs started meanwhile inherit the value.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::wstring name, std::optional<std::wstring_view> value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> previous_;
};

}  // namespace kst::testing
