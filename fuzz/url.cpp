// URL splitting, the hiding of a user and password, and Content-Length
// reading on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/http.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring text =
      kst::platform::utf8_to_wide(std::string_view(reinterpret_cast<const char*>(data), size));
  kst::platform::HttpUrl parts;
  if (kst::platform::split_http_url(text, parts)) {
    FUZZ_CHECK(!parts.host.empty() && parts.port != 0);
    FUZZ_CHECK(!parts.object_path.empty());
    for (const wchar_t c : parts.host) {
      FUZZ_CHECK(c > L' ');
    }
    FUZZ_CHECK(parts.has_credentials || (parts.user_name.empty() && parts.password.empty()));
  }
  // What is shown hides a user and password once and for all: shown again,
  // it stays as it is, and it names nobody before its "@".
  const std::wstring shown = kst::platform::redacted_url(text);
  FUZZ_CHECK(kst::platform::redacted_url(shown) == shown);
  const std::size_t at = shown.find(L"://***@");
  if (shown != text) {
    FUZZ_CHECK(at != std::wstring::npos && shown.substr(0, at) == text.substr(0, at));
  }
  const std::optional<std::uint64_t> length = kst::platform::parse_content_length(text);
  if (length) {
    FUZZ_CHECK(text.find_first_of(L"0123456789") != std::wstring::npos);
  }
  return 0;
}
