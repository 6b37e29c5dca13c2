// A releases feed's signature file, any bytes: what reads is a key id of 16
// lower-case hexadecimal digits and 64 signature bytes, written back it is
// the same file with "\n" line ends, and no file passes the manifest check
// without a trusted key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "feed/feed_signature.h"
#include "fuzz_check.h"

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
  kst::FeedSignatureFile file;
  std::wstring reason;
  if (kst::read_feed_signature_file(bytes, file, reason)) {
    FUZZ_CHECK(file.key_id.size() == 16);
    for (const char c : file.key_id) {
      FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    }
    FUZZ_CHECK(file.signature.size() == 64);
    FUZZ_CHECK(kst::write_feed_signature_file(file) == with_lf_line_ends(bytes));
  } else {
    FUZZ_CHECK(!reason.empty());
  }
  const kst::ManifestSignatureCheck check = kst::verify_manifest_signature(bytes, bytes, {});
  FUZZ_CHECK(!check.ok && check.key_id.empty() && !check.reason.empty());
  FUZZ_CHECK(check.problem == kst::manifest_signature_problem_text());
  return 0;
}
