// projects.cfg's section reader on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/project_list_importer.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::wstring> folders =
      kst::parse_project_list_sections(std::string_view(reinterpret_cast<const char*>(data), size));
  // Every section is "[" + a folder + "]" on a line of its own.
  FUZZ_CHECK(folders.size() * 3 <= size);
  for (const std::wstring& folder : folders) {
    FUZZ_CHECK(!folder.empty());
  }
  return 0;
}
