// settings.json read as JSON against the search for entries in the Hub's
// written form: on any bytes that are a catalogue in valid JSON, every entry
// the search finds is read by the JSON reading too, in the same order and
// with the same values (the two decode escapes and bytes independently).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "catalogue/settings_reader.h"
#include "fuzz_check.h"

namespace {

// Whether found is a subsequence of all, entry by entry equal by same().
template <typename Entry, typename Same>
bool in_order_within(const std::vector<Entry>& found, const std::vector<Entry>& all, Same same) {
  std::size_t next = 0;
  for (const Entry& entry : found) {
    while (next < all.size() && !same(entry, all[next])) {
      ++next;
    }
    if (next == all.size()) {
      return false;
    }
    ++next;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kst::LoadedSettings read = kst::parse_settings_text(bytes);
  if (read.state != kst::SettingsFileState::read || !read.other_members.empty()) {
    return 0;  // not a catalogue in JSON, or one with members the search would look inside
  }
  for (const kst::ProjectEntry& project : read.projects) {
    if (!project.other_fields.empty()) {
      return 0;
    }
  }
  for (const kst::EngineEntry& engine : read.engines) {
    if (!engine.other_fields.empty()) {
      return 0;
    }
  }
  const kst::LoadedSettings found = kst::search_settings_entries(bytes);
  FUZZ_CHECK(in_order_within(found.projects, read.projects, [](const auto& a, const auto& b) {
    return a.name == b.name && a.project_root_path == b.project_root_path &&
           a.expected_engine_version.text == b.expected_engine_version.text;
  }));
  FUZZ_CHECK(in_order_within(found.engines, read.engines, [](const auto& a, const auto& b) {
    return a.display_name == b.display_name && a.editor_exe_path == b.editor_exe_path &&
           a.engine_version.text == b.engine_version.text;
  }));
  return 0;
}
