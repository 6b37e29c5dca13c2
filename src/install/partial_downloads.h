#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The partial downloads the Hub keeps in its private downloads folder so
// that the next install of the same release continues them (see
// archive_download.h): listed with their size and age, and cleared. One
// that an install running now (in this Hub or another) continues is that
// install's: it is listed as in use and never removed here.
namespace kst {

struct PartialDownload {
  std::wstring archive;         // the part's path ("kst<hash>.zip")
  std::wstring version;         // the release its resume state names; empty when none
  std::uint64_t size = 0;       // of the part and its resume state
  std::chrono::seconds age{0};  // since the part was last written
  bool in_use = false;          // an install that runs now holds it
};

// The partial downloads in the Hub's downloads folder, oldest first.
std::vector<PartialDownload> list_partial_downloads();

// What clearing the partial downloads did.
struct PartialDownloadCleaning {
  std::vector<PartialDownload> removed;
  std::vector<PartialDownload> kept;    // in use by a running install
  std::vector<PartialDownload> failed;  // could not be removed (a file open elsewhere)
  std::uint64_t bytes_freed = 0;
};

// Removes what killed installs left (sweep_abandoned_installs), then every
// partial download that no running install holds.
PartialDownloadCleaning clean_partial_downloads();

// What a cleaning did, as both front ends say it: "Removed 2 partial
// downloads, freeing 35.0 MB." and a line for each one kept or failed.
std::wstring cleaning_text(const PartialDownloadCleaning& cleaning);

// The bytes a cleaning would free now: the parts not in use.
std::uint64_t freeable_bytes(const std::vector<PartialDownload>& parts);

// "just now", "5 minutes", "3 hours", "2 days": an age as a user reads it.
std::wstring age_text(std::chrono::seconds age);

}  // namespace kst
