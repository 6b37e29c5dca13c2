// The install records' reader on any bytes. Whatever it reads is written
// again and read back the same: the records a Hub trusts for deleting are
// exactly those it wrote.
#include "install/install_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<kst::InstallRecord> records;
  if (!kst::parse_install_records(bytes, records)) {
    FUZZ_CHECK(records.empty());
    return 0;
  }
  const std::string written = kst::format_install_records(records);
  std::vector<kst::InstallRecord> again;
  FUZZ_CHECK(kst::parse_install_records(written, again));
  FUZZ_CHECK(again.size() == records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    FUZZ_CHECK(again[i].install_folder == records[i].install_folder);
    FUZZ_CHECK(again[i].identity == records[i].identity);
    FUZZ_CHECK(again[i].version == records[i].version);
    FUZZ_CHECK(again[i].editor_exe_path == records[i].editor_exe_path);
  }
  FUZZ_CHECK(kst::format_install_records(again) == written);
  return 0;
}
