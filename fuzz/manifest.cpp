// The release manifest's parser on any body: the JSON reading, then the
// pattern scanners (the three channels, the shape check and each field
// reader on each object).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "feed/manifest_json.h"
#include "feed/manifest_scan.h"
#include "feed/release_feed_client.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const kst::ReleaseFeedClient client;
  kst::looks_like_json_object(body);
  if (const std::optional<kst::ReleaseChannels> read = kst::read_manifest_json(body)) {
    // Read as JSON, a manifest is an object: its outer bytes say so.
    FUZZ_CHECK(kst::looks_like_json_object(body));
  }
  for (const char* key : {"releases", "pre_releases", "archive"}) {
    const std::vector<kst::ReleaseInfo> releases = client.parse_release_channel(body, key);
    const std::optional<std::string_view> channel = kst::find_channel_text(body, key);
    FUZZ_CHECK(channel || releases.empty());
    if (channel) {
      FUZZ_CHECK(channel->find_first_of("]\r\n") == std::string_view::npos);
      for (const std::string_view object : kst::find_object_texts(*channel)) {
        FUZZ_CHECK(object.front() == '{' && object.back() == '}');
        // The one-pass reader of a release object finds what each field's own
        // reader finds.
        const kst::ReleaseFields fields = kst::find_release_fields(object);
        FUZZ_CHECK(fields.version == kst::find_string_field(object, "version"));
        FUZZ_CHECK(fields.url == kst::find_string_field(object, "url"));
        FUZZ_CHECK(fields.sha256 == kst::find_string_field(object, "sha256"));
        FUZZ_CHECK(fields.recommended == kst::find_bool_field(object, "recommended"));
        FUZZ_CHECK(fields.lts == kst::find_bool_field(object, "lts"));
        std::wstring value;
        bool flag = false;
        kst::read_json_string_field(object, "version", value);
        kst::read_json_bool_field(object, "lts", flag);
      }
    }
  }
  // Field readers on the whole body, as on one large object.
  std::wstring value;
  bool flag = false;
  kst::read_json_string_field(body, "url", value);
  kst::read_json_bool_field(body, "recommended", flag);
  kst::unescape_json_text(body);
  return 0;
}
