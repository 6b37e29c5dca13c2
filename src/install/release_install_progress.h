#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kst {

// What an install is doing, for a reader that must not parse the status
// text (a script following kestrune-hub install --json).
enum class InstallStage {
  preparing,
  downloading,
  retrying,
  copying,
  verifying,
  extracting,
  registering,
  done
};

// The stage's name as the command line's JSON writes it ("downloading").
const wchar_t* install_stage_name(InstallStage stage);

// One progress report of an install.
struct ReleaseInstallProgress {
  InstallStage stage = InstallStage::preparing;
  int percent = 0;             // 0 to 100
  bool indeterminate = false;  // the stage has no measurable progress
  std::wstring status_text;
  bool text_has_percent = false;  // the text says the percentage itself
  // The download's or the copy's figures: bytes of the archive on disk, of
  // the whole archive (0 when unknown), and the recent speed (0 when not
  // known yet). Zero in the other stages.
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
  std::uint64_t bytes_per_second = 0;
  // Retries of the download so far (dropped connections, time-outs).
  int retries = 0;
};

// Receives each report on the installing thread; may be empty (no reports).
using ReleaseInstallProgressCallback = std::function<void(const ReleaseInstallProgress&)>;

}  // namespace kst
