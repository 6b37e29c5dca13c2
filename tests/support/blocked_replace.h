#pragma once

#include <memory>
#include <string>

namespace kst::testing {

// While alive, a save that replaces the file at path fails after the new
// content was begun: on Windows the file is held open without delete sharing,
// so it cannot be replaced; on POSIX this process may not grow any file (as
// with a full disk), so the new content cannot be written. Both hold for the
// root user too.
class BlockedReplace {
 public:
  explicit BlockedReplace(const std::wstring& path);
  ~BlockedReplace();
  BlockedReplace(const BlockedReplace&) = delete;
  BlockedReplace& operator=(const BlockedReplace&) = delete;

  bool active() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kst::testing
