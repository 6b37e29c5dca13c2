// A checksum file beside a release archive, any bytes: what it names is
// nothing or one digest of 64 lower-case hexadecimal digits, and that digest
// written back in the usual layout reads the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "install/local_archive.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::wstring digest = kst::sha256_file_digest(bytes);
  if (digest.empty()) {
    return 0;
  }
  FUZZ_CHECK(digest.size() == 64);
  for (const wchar_t c : digest) {
    FUZZ_CHECK((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'));
  }
  const std::string line = kst::platform::wide_to_utf8(digest) + "  kestrune.zip\n";
  FUZZ_CHECK(kst::sha256_file_digest(line) == digest);
  return 0;
}
