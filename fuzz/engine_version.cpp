// Version numbers from any text: the parse returns a record, and a valid one
// is rebuilt from its parts.
#include "catalogue/engine_version.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring text =
      kst::platform::utf8_to_wide(std::string_view(reinterpret_cast<const char*>(data), size));
  const kst::EngineVersion version = kst::parse_engine_version(text);
  if (version.valid) {
    FUZZ_CHECK(version.major >= 0 && version.minor >= 0 && version.patch >= 0);
    FUZZ_CHECK(!version.text.empty());
    // The rebuilt text reads back as itself.
    const kst::EngineVersion again = kst::parse_engine_version(version.text);
    FUZZ_CHECK(again.valid && again.text == version.text && again.major == version.major &&
               again.minor == version.minor && again.patch == version.patch);
  } else {
    FUZZ_CHECK(version.text.empty() && version.major == -1);
  }
  return 0;
}
