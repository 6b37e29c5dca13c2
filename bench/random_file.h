#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kst::bench {

// Writes size bytes (rounded up to whole MiB) of incompressible xorshift data,
// so that neither archiving nor caching gets an easy ride. seed picks the data.
inline bool write_random_file(const std::filesystem::path& path, std::uint64_t size, std::uint64_t seed) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  std::uint64_t state = seed;
  for (std::uint64_t written = 0; written < size; written += block.size() * 8) {
    for (std::uint64_t& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
  return file.good();
}

}  // namespace kst::bench
