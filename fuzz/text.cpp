// Conversions between UTF-8 and the Hub's wide text: valid UTF-8 comes back
// byte for byte, and whatever goes in, valid UTF-8 comes out.
#include "platform/text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::wstring wide = kst::platform::utf8_to_wide(bytes);
  const std::string back = kst::platform::wide_to_utf8(wide);
  FUZZ_CHECK(kst::platform::is_valid_utf8(back));
  if (kst::platform::is_valid_utf8(bytes)) {
    FUZZ_CHECK(back == bytes);
  }
  kst::platform::decode_external_text(bytes);
  // Names keep every byte, and their wide form keeps every unit in the
  // settings file's form.
  const std::wstring name = kst::platform::native_to_wide(bytes);
  FUZZ_CHECK(kst::platform::wide_to_native(name) == bytes);
  std::wstring stored;
  FUZZ_CHECK(kst::platform::wtf8_to_wide(kst::platform::wide_to_wtf8(name), stored) && stored == name);
  FUZZ_CHECK(kst::platform::bytes_to_wide(bytes).size() == size);
  return 0;
}
