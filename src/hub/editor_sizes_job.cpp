/*
 * Runs one size measurement on a detached worker and hands the result, with the executables in the
 * job's editor order, to post_result; an exception ends the job without posting anything.
 */
#include "hub/editor_sizes_job.h"

#include <exception>
#include <utility>

#include "hub/folder_size_cache.h"
#include "hub/worker_thread.h"

namespace kst {

void run_editor_sizes_job(std::unique_ptr<EditorSizesJob> job) noexcept {
  try {
    auto result = std::make_unique<EditorSizesResult>();
    // Echoing the asker's generation lets it tell which request this result answers.
    result->generation = job->generation;
    result->sizes = installed_editor_sizes(job->engines, job->records, job->cache_file);
    for (const EngineEntry& engine : job->engines) {
      result->executables.push_back(engine.editor_exe_path);
    }
    hand_over(job->post_result, std::move(result));
  } catch (const std::exception&) {
    // Out of memory or a file system error thrown: the sizes stay unknown.
  }
}

bool start_editor_sizes_worker(std::unique_ptr<EditorSizesJob> job) {
  return start_detached_worker(run_editor_sizes_job, std::move(job));
}

}  // namespace kst
