// The hand-off of worker records to a window: what a worker posts arrives
// whole on the window's thread, a post to a window that is gone leaves the
// record with its worker, and a window about to go frees what is still
// queued for it.
#include "ui/gui_thread_post.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "hub/release_feed_job.h"
#include "hub/release_install_job.h"
#include "ui/window_messages.h"

namespace kst::testing {
namespace {

// A message-only window of this thread: it has a queue and shows nothing.
class MessageWindow {
 public:
  MessageWindow()
      : window_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr)) {}
  ~MessageWindow() { destroy(); }
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  HWND get() const { return window_; }
  void destroy() {
    if (window_ != nullptr) {
      DestroyWindow(window_);
      window_ = nullptr;
    }
  }

 private:
  HWND window_;
};

TEST(GuiThreadPost, ARecordAWorkerPostsArrivesWholeOnTheWindowsThread) {
  MessageWindow window;
  ASSERT_NE(nullptr, window.get());
  const auto post = ui::window_poster<ReleaseFeedResult>(window.get(), ui::kReleasesLoadedMessage);
  bool posted = false;
  std::thread worker([&] {
    // As the feed job does: the record is let go only once the window has it.
    auto record = std::make_unique<ReleaseFeedResult>();
    record->generation = 7;
    record->error_text = L"offline";
    if (post(record.get())) {
      posted = true;
      static_cast<void>(record.release());
    }
  });
  worker.join();
  ASSERT_TRUE(posted);

  MSG message = {};
  ASSERT_TRUE(PeekMessageW(&message, window.get(), ui::kReleasesLoadedMessage, ui::kReleasesLoadedMessage,
                           PM_REMOVE));
  const std::unique_ptr<ReleaseFeedResult> record = ui::take_posted<ReleaseFeedResult>(message.lParam);
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(7u, record->generation);
  EXPECT_EQ(L"offline", record->error_text);
  EXPECT_EQ(nullptr, ui::take_posted<ReleaseFeedResult>(0));
}

TEST(GuiThreadPost, APostToAWindowThatIsGoneLeavesTheRecordWithItsWorker) {
  MessageWindow window;
  const HWND gone = window.get();
  window.destroy();
  // On the stack: were it queued, the queue would point at it, and the
  // worker would let go of what it must free.
  ReleaseInstallOutcome outcome;
  EXPECT_FALSE(ui::window_poster<ReleaseInstallOutcome>(gone, ui::kInstallFinishedMessage)(&outcome));
}

TEST(GuiThreadPost, AWindowAboutToGoFreesWhatIsQueuedForItAndKeepsAQuit) {
  MessageWindow closing;
  MessageWindow staying;
  ASSERT_TRUE(ui::window_poster<ReleaseInstallProgress>(
      closing.get(), ui::kInstallProgressMessage)(std::make_unique<ReleaseInstallProgress>().release()));
  ASSERT_TRUE(ui::window_poster<ReleaseInstallOutcome>(
      closing.get(), ui::kInstallFinishedMessage)(std::make_unique<ReleaseInstallOutcome>().release()));
  ASSERT_TRUE(ui::window_poster<ReleaseFeedResult>(
      staying.get(), ui::kReleaseFeedCachedMessage)(std::make_unique<ReleaseFeedResult>().release()));
  PostQuitMessage(3);

  ui::free_queued_records(closing.get());

  // (Peeking may show the quit whatever the filter says: it is left queued.)
  MSG message = {};
  EXPECT_FALSE(
      PeekMessageW(&message, closing.get(), ui::kFirstRecordMessage, ui::kLastRecordMessage, PM_NOREMOVE) &&
      message.message != WM_QUIT);
  ASSERT_TRUE(PeekMessageW(&message, staying.get(), ui::kReleaseFeedCachedMessage,
                           ui::kReleaseFeedCachedMessage, PM_REMOVE));
  EXPECT_NE(nullptr, ui::take_posted<ReleaseFeedResult>(message.lParam));
  // The quit belongs to the thread's main loop: it is still there.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(3u, message.wParam);
}

}  // namespace
}  // namespace kst::testing
