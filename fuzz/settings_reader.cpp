// The settings file's reader on any bytes: every entry it finds is whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/settings_store.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kst::LoadedSettings loaded = kst::parse_settings_text(bytes);
  // Each object is at least as long as its keys.
  FUZZ_CHECK((loaded.projects.size() + loaded.engines.size()) * 60 <= size);
  for (const kst::ProjectEntry& project : loaded.projects) {
    FUZZ_CHECK(!project.available);
  }
  return 0;
}
