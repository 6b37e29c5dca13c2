// Saving then loading gives the catalogue back, for any names, paths and
// versions: quotes, backslashes, tabs, CR and every other control character,
// text outside ASCII, names that are not valid UTF-8 and long values.
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

#include "catalogue/settings_store.h"
#include "fuzz_check.h"
#include "platform/text.h"

namespace {

// Any text a name or path can hold here, lone surrogates of names that are
// not valid UTF-8 included (native_to_wide keeps such bytes that way).
std::wstring any_text(FuzzedDataProvider& input) {
  return kst::platform::native_to_wide(input.ConsumeRandomLengthString(4096));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<kst::ProjectEntry> projects;
  std::vector<kst::EngineEntry> engines;
  while (input.remaining_bytes() > 0 && projects.size() + engines.size() < 8) {
    if (input.ConsumeBool()) {
      kst::ProjectEntry project;
      project.name = any_text(input);
      project.project_root_path = any_text(input);
      project.expected_engine_version = kst::parse_engine_version(any_text(input));
      projects.push_back(std::move(project));
    } else {
      kst::EngineEntry engine;
      engine.display_name = any_text(input);
      engine.editor_exe_path = any_text(input);
      engine.engine_version = kst::parse_engine_version(any_text(input));
      engines.push_back(std::move(engine));
    }
  }
  const kst::LoadedSettings loaded = kst::parse_settings_text(kst::format_settings_text(projects, engines));
  FUZZ_CHECK(loaded.state == kst::SettingsFileState::read);
  FUZZ_CHECK(loaded.projects.size() == projects.size());
  FUZZ_CHECK(loaded.engines.size() == engines.size());
  for (std::size_t i = 0; i < projects.size(); ++i) {
    FUZZ_CHECK(loaded.projects[i].name == projects[i].name);
    FUZZ_CHECK(loaded.projects[i].project_root_path == projects[i].project_root_path);
    FUZZ_CHECK(loaded.projects[i].expected_engine_version.text == projects[i].expected_engine_version.text);
  }
  for (std::size_t i = 0; i < engines.size(); ++i) {
    FUZZ_CHECK(loaded.engines[i].display_name == engines[i].display_name);
    FUZZ_CHECK(loaded.engines[i].editor_exe_path == engines[i].editor_exe_path);
    FUZZ_CHECK(loaded.engines[i].engine_version.text == engines[i].engine_version.text);
  }
  return 0;
}
