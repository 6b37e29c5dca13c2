#include "support/scoped_temp_folder.h"

namespace kst::testing {

ScopedTempFolder::ScopedTempFolder(const std::wstring& folder) {
#ifdef _WIN32
  for (const wchar_t* name : {L"TMP", L"TEMP"}) {
#else
  for (const wchar_t* name : {L"TMPDIR"}) {
#endif
    variables_.push_back(std::make_unique<ScopedEnvironmentVariable>(name, folder));
  }
}

}  // namespace kst::testing
