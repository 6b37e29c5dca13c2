// The no_proxy list matching and the shown form of a proxy on any text: the
// first line is the list, the second the host, the third the port.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/http.h"
#include "platform/text.h"

namespace {

std::wstring_view next_line(std::wstring_view& text) {
  const std::size_t end = text.find(L'\n');
  const std::wstring_view line = text.substr(0, end);
  text.remove_prefix(end == std::wstring_view::npos ? text.size() : end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring input =
      kst::platform::utf8_to_wide(std::string_view(reinterpret_cast<const char*>(data), size));
  std::wstring_view rest = input;
  const std::wstring_view list = next_line(rest);
  const std::wstring_view host = next_line(rest);
  const auto port = static_cast<std::uint16_t>(rest.empty() ? 443 : rest.front());
  const bool matched = kst::platform::no_proxy_matches(list, host, port);
  // "*" as an entry of its own, or the host itself, always matches.
  FUZZ_CHECK(kst::platform::no_proxy_matches(std::wstring(list) + L",*", host, port));
  if (!host.empty() && host.find_first_of(L",:/[]* \t") == std::wstring_view::npos && host.back() != L'.') {
    FUZZ_CHECK(kst::platform::no_proxy_matches(std::wstring(list) + L"," + std::wstring(host), host, port));
  }
  // An entry for another host's list ends nothing that matched.
  if (matched) {
    FUZZ_CHECK(kst::platform::no_proxy_matches(std::wstring(list) + L",other.invalid", host, port));
  }
  // A proxy is shown with a scheme and without what stands before "@".
  const std::wstring shown = kst::platform::shown_proxy(list);
  FUZZ_CHECK(shown.find(L"://") != std::wstring::npos);
  FUZZ_CHECK(kst::platform::redacted_url(shown) == shown);
  return 0;
}
