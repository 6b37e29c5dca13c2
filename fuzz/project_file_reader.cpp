// project.godot's reader on any bytes: one of its messages, and a name
// exactly when loaded.
#include "catalogue/project_file_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kst::ProjectFileInfo info =
      kst::parse_project_file_text(std::string_view(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(info.loaded == !info.name.empty());
  if (info.loaded) {
    FUZZ_CHECK(info.message == L"Detected engine version from config/features" ||
               info.message == L"Project loaded, engine version not declared");
    FUZZ_CHECK((info.message == L"Detected engine version from config/features") ==
               info.engine_version.valid);
  } else {
    FUZZ_CHECK(info.message == L"Project name not found in project.godot" ||
               info.message == L"Failed to open project.godot");
  }
  return 0;
}
