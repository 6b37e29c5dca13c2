#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/scoped_environment.h"

namespace kst::testing {

// Every proxy variable (https_proxy, http_proxy, all_proxy, no_proxy, each in
// both cases) set as given and the others removed, for the object's
// lifetime: the test run's own no_proxy for the loopback does not apply.
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::vector<std::pair<const wchar_t*, std::wstring>>& values = {});
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

 private:
  std::vector<std::unique_ptr<ScopedEnvironmentVariable>> variables_;
};

}  // namespace kst::testing
