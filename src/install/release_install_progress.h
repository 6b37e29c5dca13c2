#pragma once

#include <functional>
#include <string>

namespace kst {

// One progress report of an install.
struct ReleaseInstallProgress {
  int percent = 0;             // 0 to 100
  bool indeterminate = false;  // the stage has no measurable progress
  std::wstring status_text;
  bool text_has_percent = false;  // the text says the percentage itself
};

// Receives each report on the installing thread; may be empty (no reports).
using ReleaseInstallProgressCallback = std::function<void(const ReleaseInstallProgress&)>;

}  // namespace kst
