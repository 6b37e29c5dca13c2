#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kst::testing {

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const std::wstring& name, const std::wstring& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> saved_;
};

// Points the user's temporary folder (TMPDIR on POSIX, TMP and TEMP on
// Windows) at a folder for the life of the object.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::wstring& folder);

 private:
  std::vector<std::unique_ptr<ScopedEnvironment>> variables_;
};

}  // namespace kst::testing
