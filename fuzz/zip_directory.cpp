// The zip directory reader on any bytes taken as a whole file: it must only
// ask for bytes that lie in the file, and never crash or run away.
#include "install/zip_directory.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  const kst::ReadAt read_at = [&file](std::uint64_t offset, std::size_t count, std::string& bytes) {
    FUZZ_CHECK(offset <= file.size());
    bytes = file.substr(static_cast<std::size_t>(offset), count);
    return true;
  };
  const std::optional<std::uint64_t> total = kst::zip_uncompressed_size(read_at, file.size());
  // Reads that fail give no answer at all, never a partial sum.
  const kst::ReadAt failing = [](std::uint64_t, std::size_t, std::string&) { return false; };
  FUZZ_CHECK(!kst::zip_uncompressed_size(failing, file.size()).has_value());
  static_cast<void>(total);
  return 0;
}
