// A signed manifest's own members and an archive's address, any bytes: the
// sequence, expiry and keys are read or refused with a reason; an expiry
// read is a real moment that prints and reads back to the same minute; a
// relative address stays on the manifest's host; and with no key trusted the
// feed is taken as it is, with one trusted it is refused unsigned.
#include "feed/manifest_security.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "feed/archive_sources.h"
#include "feed/feed_trust.h"
#include "fuzz_check.h"
#include "platform/text.h"

namespace {

// "2027-01-31 00:00 UTC" back to "2027-01-31T00:00:00Z".
std::string as_rfc3339(const std::wstring& shown) {
  std::string text = kst::platform::wide_to_utf8(shown);
  return text.substr(0, 10) + "T" + text.substr(11, 5) + ":00Z";
}

void check_time(std::string_view text) {
  const std::optional<std::int64_t> when = kst::parse_rfc3339_time(text);
  if (!when) {
    return;
  }
  const std::wstring shown = kst::format_utc_minute(*when);
  // Offsets can carry a time past year 9999 or before year 0000.
  if (shown.size() != 20 || shown[0] == L'-') {
    return;
  }
  const std::optional<std::int64_t> again = kst::parse_rfc3339_time(as_rfc3339(shown));
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *when - ((*when % 60) + 60) % 60);
}

void check_reference(std::string_view bytes) {
  const std::wstring base = L"https://feeds.studio.test/k/api/hub/releases";
  const std::wstring reference = kst::platform::utf8_to_wide(bytes);
  const std::wstring resolved = kst::resolve_url_reference(base, reference);
  if (reference.find(L"://") == std::wstring::npos && !reference.starts_with(L"//") && !reference.empty()) {
    FUZZ_CHECK(resolved.starts_with(L"https://feeds.studio.test/"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kst::ManifestSecurityFields fields = kst::read_manifest_security_fields(bytes);
  if (fields.expires) {
    FUZZ_CHECK(!kst::format_utc_minute(*fields.expires).empty());
  }
  FUZZ_CHECK(fields.keys.empty() || fields.names_keys);
  check_time(bytes);
  check_reference(bytes);

  kst::FeedTrustInput input;
  input.manifest = bytes;
  FUZZ_CHECK(kst::judge_feed_manifest(input).accepted);
  input.record.signed_seen = true;
  input.signature_file = bytes;
  FUZZ_CHECK(!kst::judge_feed_manifest(input).accepted);
  return 0;
}
