// The install dialog's hand-off without windows: a worker thread runs the
// pipeline and posts heap records into a queue that stands in for the
// dialog's message queue; this thread plays the GUI thread, reading the
// catalogue while the worker runs and registering the editor when the
// outcome arrives. Built once more under ThreadSanitizer (tests/tsan).
#include "hub/release_install_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hub/hub_state.h"
#include "install/archive_checksum.h"
#include "platform/paths.h"
#include "platform/program_lookup.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/placed_program.h"
#include "support/saved_settings.h"
#include "support/scoped_environment.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/zip_writer.h"

namespace kst {
namespace {

TEST(ReleaseInstallFolderName, ReplacesSpacesSlashesColonsAndBackslashesOnly) {
  struct Case {
    const wchar_t* version;
    const wchar_t* folder;
  };
  for (const Case& c : {Case{L"4.3-stable", L"kestrune-4.3-stable"}, Case{L"4.3 beta", L"kestrune-4.3-beta"},
                        Case{L"a/b:c\\d", L"kestrune-a-b-c-d"}, Case{L"4.4*rc 1", L"kestrune-4.4*rc-1"},
                        Case{L"", L"kestrune-"}}) {
    EXPECT_EQ(c.folder, release_install_folder_name(c.version)) << platform::wide_to_utf8(c.version);
  }
}

// The receiving side of the posts, shared with the worker: records wait in
// order, as in a thread's message queue, until the receiver takes them.
class PostedRecords {
 public:
  struct Entry {
    std::unique_ptr<ReleaseInstallProgress> progress;
    std::unique_ptr<ReleaseInstallOutcome> outcome;
  };

  bool post_progress(ReleaseInstallProgress* record) { return post(Entry{Owned(record), nullptr}); }
  bool post_outcome(ReleaseInstallOutcome* record) {
    return post(Entry{nullptr, std::unique_ptr<ReleaseInstallOutcome>(record)});
  }

  // Takes the next record, running idle() while none is there; false after
  // the timeout.
  template <typename Idle>
  bool take(Entry& entry, Idle idle) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::unique_lock<std::mutex> lock(mutex_);
    while (entries_.empty()) {
      if (std::chrono::steady_clock::now() > end) {
        return false;
      }
      lock.unlock();
      idle();
      lock.lock();
      arrived_.wait_for(lock, std::chrono::milliseconds(5));
    }
    entry = std::move(entries_.front());
    entries_.pop_front();
    return true;
  }

 private:
  using Owned = std::unique_ptr<ReleaseInstallProgress>;
  bool post(Entry entry) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      entries_.push_back(std::move(entry));
    }
    arrived_.notify_one();
    return true;
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Entry> entries_;
};

class ReleaseInstallJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::TestServer::shared().running());
    ASSERT_TRUE(seven_zip_.ok());
    ASSERT_TRUE(testing::make_directories(work_ / L"tmp"));
    state_ = std::make_unique<HubState>();
    ASSERT_TRUE(state_->engines.empty());
  }

  // Publishes a zip holding the editor; the release names it with its digest.
  ReleaseInfo publish_editor(const std::wstring& version) {
    const std::wstring zip = work_ / L"source.zip";
    EXPECT_TRUE(testing::write_stored_zip(
        zip, {{"bin/kestrune.editor.exe", std::string(std::size_t{300} * 1024, 'E')}}));
    const std::wstring name = testing::unique_test_file_name(L"-" + std::to_wstring(++published_) + L".zip");
    EXPECT_TRUE(testing::TestServer::shared().publish(name, testing::read_file(zip)));
    ReleaseInfo release;
    release.version = version;
    release.url = testing::TestServer::shared().http_origin() + L"/files/" + name;
    std::wstring error;
    release.sha256 = compute_file_sha256(zip, error);
    return release;
  }

  std::unique_ptr<ReleaseInstallJob> make_job(const ReleaseInfo& release, const std::wstring& install_dir) {
    auto job = std::make_unique<ReleaseInstallJob>();
    job->release = release;
    job->install_dir = install_dir;
    std::shared_ptr<PostedRecords> records = records_;
    job->post_progress = [records](ReleaseInstallProgress* record) { return records->post_progress(record); };
    job->post_outcome = [records](ReleaseInstallOutcome* record) { return records->post_outcome(record); };
    return job;
  }

  // The GUI thread's side: starts the worker, takes the reports while
  // reading the catalogue as the main window's painting does, and completes
  // the install when the outcome arrives.
  std::unique_ptr<ReleaseInstallOutcome> install(const ReleaseInfo& release,
                                                 const std::wstring& install_dir) {
    reports_.clear();
    std::wstring error;
    EXPECT_TRUE(start_release_install_worker(make_job(release, install_dir), error));
    std::size_t seen = 0;
    const auto paint = [this, &seen] {
      for (const EngineEntry& engine : state_->engines) {
        seen += engine.display_name.size() + engine.editor_exe_path.size();
      }
    };
    for (;;) {
      PostedRecords::Entry entry;
      if (!records_->take(entry, paint)) {
        ADD_FAILURE() << "no outcome arrived";
        return nullptr;
      }
      if (entry.progress) {
        reports_.push_back(entry.progress->status_text);
        continue;
      }
      complete_release_install(*state_, *entry.outcome);
      return std::move(entry.outcome);
    }
  }

  testing::TempDir work_;
  testing::ScopedEnvironmentVariable app_data_{L"APPDATA", work_ / L"AppData"};
  testing::ScopedTempFolder temp_folder_{work_ / L"tmp"};
  testing::PlacedProgram seven_zip_{testing::seven_zip_program(), platform::program_file_name(L"7z"),
                                    testing::seven_zip_placed_as_link()};
  std::shared_ptr<PostedRecords> records_ = std::make_shared<PostedRecords>();
  std::unique_ptr<HubState> state_;
  std::vector<std::wstring> reports_;
  int published_ = 0;
};

TEST_F(ReleaseInstallJobTest, WorkerInstallsAndTheReceivingThreadRegisters) {
  const std::wstring install_dir = work_ / L"Editors/kestrune-4.3-stable";
  const std::unique_ptr<ReleaseInstallOutcome> outcome = install(publish_editor(L"4.3-stable"), install_dir);
  ASSERT_NE(nullptr, outcome);
  EXPECT_TRUE(outcome->success) << platform::wide_to_utf8(outcome->error_text);
  EXPECT_EQ(L"", outcome->error_text);
  EXPECT_EQ(L"4.3-stable", outcome->version_text);
  EXPECT_EQ(install_dir, outcome->install_dir);

  // The reports arrived in the pipeline's order, the download's in between.
  ASSERT_GE(reports_.size(), 6u);
  EXPECT_EQ(L"Preparing installation directory...", reports_.front());
  const std::vector<std::wstring> last(reports_.end() - 5, reports_.end());
  EXPECT_EQ((std::vector<std::wstring>{L"Download complete. Verifying archive...",
                                       L"Verifying archive checksum...", L"Extracting archive...",
                                       L"Registering installed editor...", L"Installation complete."}),
            last);

  const std::wstring editor =
      platform::join_path(platform::join_path(install_dir, L"bin"), L"kestrune.editor.exe");
  ASSERT_EQ(1u, state_->engines.size());
  EXPECT_EQ(editor, state_->engines[0].editor_exe_path);
  EXPECT_EQ(L"4.3-stable", state_->engines[0].engine_version.text);
  EXPECT_TRUE(state_->engines[0].available);
  ASSERT_EQ(1u, kst::testing::saved_settings().engines.size());  // saved
}

TEST_F(ReleaseInstallJobTest, FailuresOfThePipelineAndOfTheRegistrationReachTheOutcome) {
  ReleaseInfo mismatch = publish_editor(L"4.2-stable");
  mismatch.sha256 = std::wstring(64, L'0');
  std::unique_ptr<ReleaseInstallOutcome> outcome = install(mismatch, work_ / L"Editors/mismatch");
  ASSERT_NE(nullptr, outcome);
  EXPECT_FALSE(outcome->success);
  EXPECT_EQ(L"SHA-256 mismatch for downloaded archive.", outcome->error_text);
  EXPECT_TRUE(state_->engines.empty());

  // An editor registered at the path the install is about to fill.
  const std::wstring install_dir = work_ / L"Editors/again";
  const std::wstring editor =
      platform::join_path(platform::join_path(install_dir, L"bin"), L"kestrune.editor.exe");
  ASSERT_TRUE(testing::write_file(editor, "old"));
  std::wstring error;
  ASSERT_TRUE(state_->register_engine(editor, error));
  std::filesystem::remove_all(platform::to_path(install_dir));

  outcome = install(publish_editor(L"4.2-stable"), install_dir);
  ASSERT_NE(nullptr, outcome);
  EXPECT_FALSE(outcome->success);
  EXPECT_EQ(L"Engine is already registered. The install was undone.", outcome->error_text);
  EXPECT_TRUE(outcome->result.success);              // the pipeline did its part
  EXPECT_FALSE(platform::path_exists(install_dir));  // which the registration took back
  EXPECT_EQ(1u, state_->engines.size());
}

TEST_F(ReleaseInstallJobTest, RecordsThatCannotBePostedAreFreedByTheWorker) {
  // Every post is refused, as when the dialog window is gone. The worker
  // frees what it allocated (the leak checker of the sanitizer build would
  // see anything left) and the job with it.
  auto job = make_job(publish_editor(L"4.1-stable"), work_ / L"Editors/unwatched");
  auto token = std::make_shared<int>(0);
  int refused = 0;
  job->post_progress = [token, &refused](ReleaseInstallProgress*) {
    ++refused;
    return false;
  };
  job->post_outcome = [token, &refused](ReleaseInstallOutcome* record) {
    ++refused;
    EXPECT_TRUE(record->result.success);
    return false;
  };
  run_release_install_job(std::move(job));
  EXPECT_GT(refused, 6);
  EXPECT_EQ(1, token.use_count());
  EXPECT_TRUE(state_->engines.empty());  // only the receiver registers
}

}  // namespace
}  // namespace kst
