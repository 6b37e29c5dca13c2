/*
 * For the object's lifetime, sets each of the eight proxy variables to the value given for its
 * exact name, or removes it when no value is given.
 */
#include "support/proxy_environment.h"

#include <optional>
#include <string_view>

namespace kst::testing {

ProxyEnvironment::ProxyEnvironment(const std::vector<std::pair<const wchar_t*, std::wstring>>& values) {
  for (const wchar_t* name : {L"https_proxy", L"HTTPS_PROXY", L"http_proxy", L"HTTP_PROXY", L"all_proxy",
                              L"ALL_PROXY", L"no_proxy", L"NO_PROXY"}) {
    std::optional<std::wstring> value;
    for (const auto& [given, text] : values) {
      // Names match case-sensitively, and when a name is given twice the last value wins.
      if (std::wstring_view(given) == name) {
        value = text;
      }
    }
    // Each guard records the variable's earlier value, and its destructor restores it when this
    // object goes.
    variables_.push_back(std::make_unique<ScopedEnvironmentVariable>(name, value));
  }
}

}  // namespace kst::testing
