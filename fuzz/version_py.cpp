// version.py's reader on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/engine_detector.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kst::EngineVersion version =
      kst::parse_version_py(std::string_view(reinterpret_cast<const char*>(data), size));
  if (version.valid) {
    // Built from the major and minor assignments, which are in the file.
    FUZZ_CHECK(size >= 14);
  }
  return 0;
}
