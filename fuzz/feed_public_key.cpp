// A feed owner's public key as text, any bytes: what reads is a point of 65
// bytes whose id is its SHA-256's first 16 digits, written back it is the
// text without its line end, and checking a signature with it fails safely.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_signature.h"
#include "fuzz_check.h"
#include "platform/signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kst::FeedPublicKey key;
  std::wstring reason;
  if (!kst::read_feed_public_key(text, key, reason)) {
    FUZZ_CHECK(!reason.empty());
    return 0;
  }
  FUZZ_CHECK(key.point.size() == 65 && key.point[0] == 0x04);
  FUZZ_CHECK(key.id == kst::feed_key_id(key.point));
  std::string_view body = text;
  if (body.ends_with("\r\n")) {
    body.remove_suffix(2);
  } else if (body.ends_with('\n')) {
    body.remove_suffix(1);
  }
  FUZZ_CHECK(kst::write_feed_public_key(key.point) == body);
  // A signature of bytes taken from the key itself: not one made with it.
  const std::vector<unsigned char> signature(key.point.begin() + 1, key.point.end() - 1);
  std::wstring error;
  FUZZ_CHECK(!kst::platform::verify_ecdsa_p256_sha256(key.point, text, signature, error));
  return 0;
}
