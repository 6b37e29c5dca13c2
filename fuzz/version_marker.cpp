// The version marker's reader on any bytes: only the first line counts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/engine_detector.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kst::EngineVersion version = kst::parse_version_marker(bytes);
  const std::size_t line_end = bytes.find('\n');
  if (line_end != std::string_view::npos) {
    const kst::EngineVersion first_line_only = kst::parse_version_marker(bytes.substr(0, line_end));
    FUZZ_CHECK(first_line_only.valid == version.valid && first_line_only.text == version.text);
  }
  return 0;
}
