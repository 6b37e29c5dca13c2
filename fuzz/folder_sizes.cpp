// The editor size cache's reader on any bytes. Whatever it reads is written
// again and read back the same, and anything else is an empty cache.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "hub/folder_size_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<kst::FolderSizeEntry> entries;
  if (!kst::parse_folder_sizes(bytes, entries)) {
    FUZZ_CHECK(entries.empty());
    return 0;
  }
  const std::string written = kst::format_folder_sizes(entries);
  std::vector<kst::FolderSizeEntry> again;
  FUZZ_CHECK(kst::parse_folder_sizes(written, again));
  FUZZ_CHECK(again.size() == entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    FUZZ_CHECK(again[i].folder == entries[i].folder);
    FUZZ_CHECK(again[i].identity == entries[i].identity);
    FUZZ_CHECK(again[i].modified == entries[i].modified);
    FUZZ_CHECK(again[i].size == entries[i].size);
  }
  FUZZ_CHECK(kst::format_folder_sizes(again) == written);
  return 0;
}
