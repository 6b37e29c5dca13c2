#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_entries.h"
#include "install/install_records.h"

// The sizes of the editors the Hub installed, measured on a worker thread
// (a cold walk of an editor takes seconds) so that the window that asked
// shows its list at once and the sizes when they arrive.
namespace kst {

// What a measurement hands over once, when it has ended.
struct EditorSizesResult {
  unsigned generation = 0;  // the asker's number for this measurement
  // Each measured editor's executable and its size (installed_editor_sizes):
  // the asker matches them to its list, which may have changed meanwhile.
  std::vector<std::wstring> executables;
  std::vector<std::optional<std::uint64_t>> sizes;
};

// Hands the heap record to the asking thread; true when it took it.
using PostEditorSizes = std::function<bool(EditorSizesResult* record)>;

struct EditorSizesJob {
  // Copies of the catalogue's editors and the install records as they were
  // when asked: the worker touches nothing the asker owns.
  std::vector<EngineEntry> engines;
  std::vector<InstallRecord> records;
  std::wstring cache_file;  // folder_sizes.json (hub/folder_size_cache.h)
  unsigned generation = 0;
  PostEditorSizes post_result;
};

// Measures (through the cache) and posts the result; nothing thrown gets
// out (an unexpected error posts no sizes).
void run_editor_sizes_job(std::unique_ptr<EditorSizesJob> job) noexcept;

// Starts one detached worker thread on run_editor_sizes_job. False when no
// thread could be started.
[[nodiscard]] bool start_editor_sizes_worker(std::unique_ptr<EditorSizesJob> job);

}  // namespace kst
