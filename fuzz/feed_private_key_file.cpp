// A feed owner's private key file, any bytes: what reads is a 32-byte
// scalar and a point of the curve whose id is its SHA-256's first 16
// digits, written back it is the same file with "\n" line ends, and signing
// with it either fails or gives a signature its own point accepts (a
// scalar that does not belong to the point never signs).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_signature.h"
#include "fuzz_check.h"
#include "platform/signature.h"

namespace {

std::string with_lf_line_ends(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
      text.push_back(bytes[i]);
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kst::FeedPrivateKey key;
  std::wstring reason;
  if (!kst::read_feed_private_key_file(bytes, key, reason)) {
    FUZZ_CHECK(!reason.empty());
    return 0;
  }
  FUZZ_CHECK(key.scalar.size() == 32);
  FUZZ_CHECK(key.public_key.point.size() == 65 && key.public_key.point[0] == 0x04);
  FUZZ_CHECK(key.public_key.id == kst::feed_key_id(key.public_key.point));
  FUZZ_CHECK(kst::write_feed_private_key_file(key.scalar, key.public_key.point) == with_lf_line_ends(bytes));
  std::vector<unsigned char> signature;
  std::wstring error;
  if (kst::platform::sign_ecdsa_p256_sha256({key.scalar, key.public_key.point}, bytes, signature, error)) {
    FUZZ_CHECK(kst::platform::verify_ecdsa_p256_sha256(key.public_key.point, bytes, signature, error));
  } else {
    FUZZ_CHECK(!error.empty());
  }
  return 0;
}
