// feed-trust.json, any bytes: a file that reads writes back to a file that
// reads to the same records, and writing that again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "hub/feed_trust_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::wstring, kst::FeedTrustRecord>> records;
  if (!kst::read_feed_trust_file(bytes, records)) {
    return 0;
  }
  const std::string written = kst::write_feed_trust_file(records);
  std::vector<std::pair<std::wstring, kst::FeedTrustRecord>> again;
  FUZZ_CHECK(kst::read_feed_trust_file(written, again));
  FUZZ_CHECK(again == records);
  FUZZ_CHECK(kst::write_feed_trust_file(again) == written);
  return 0;
}
