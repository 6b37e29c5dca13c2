// What a second start hands to the running window (WM_COPYDATA) comes from
// another process: any tag and bytes, read as a path or refused.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "hub/taken_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first four bytes pick the tag; the rest is the message's data.
  unsigned long tag = kst::kHandOverPathTag;
  if (size >= 4 && data[0] != 0) {
    std::uint32_t raw = 0;
    std::memcpy(&raw, data, 4);
    tag = raw;
  }
  const std::uint8_t* payload = size >= 4 ? data + 4 : data;
  const std::size_t bytes = size >= 4 ? size - 4 : size;
  const std::optional<std::wstring> path = kst::read_handed_over_path(tag, payload, bytes);
  if (path) {
    FUZZ_CHECK(tag == kst::kHandOverPathTag);
    FUZZ_CHECK(!path->empty() && path->size() * sizeof(wchar_t) == bytes);
    FUZZ_CHECK(path->find(L'\0') == std::wstring::npos);
    const kst::TakenPath taken = kst::classify_taken_path(*path);
    // Only a project file stands for another path (its folder).
    FUZZ_CHECK(taken.path == *path || taken.kind == kst::TakenPath::Kind::project_folder);
  }
  return 0;
}
