#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/scoped_environment.h"

namespace kst::testing {

// Points the user's temporary folder (TMPDIR on POSIX, TMP and TEMP on
// Windows) at a folder for the object's lifetime.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::wstring& folder);

 private:
  std::vector<std::unique_ptr<ScopedEnvironmentVariable>> variables_;
};

}  // namespace kst::testing
