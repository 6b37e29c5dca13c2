/*
 * Drains the record-carrying messages still queued for a window, and frees each record by taking
 * it back as the type its message names; a quit message removed on the way is posted again.
 */
#include "ui/gui_thread_post.h"

#include "hub/editor_sizes_job.h"
#include "hub/release_feed_job.h"
#include "hub/release_install_job.h"
#include "ui/window_messages.h"

namespace kst::ui {

void free_queued_records(HWND window) {
  MSG pending = {};
  bool quit = false;
  WPARAM quit_code = 0;
  while (PeekMessageW(&pending, window, kFirstRecordMessage, kLastRecordMessage, PM_REMOVE)) {
    switch (pending.message) {
      case kInstallProgressMessage:
        // The returned owner is discarded at once, which frees the record.
        take_posted<ReleaseInstallProgress>(pending.lParam);
        break;
      case kInstallFinishedMessage:
        take_posted<ReleaseInstallOutcome>(pending.lParam);
        break;
      case kReleasesLoadedMessage:
      // Both feed messages carry the same record type.
      case kReleaseFeedCachedMessage:
        take_posted<ReleaseFeedResult>(pending.lParam);
        break;
      case kEditorSizesMessage:
        take_posted<EditorSizesResult>(pending.lParam);
        break;
      case WM_QUIT:
        // Peeking returns a quit message whatever the filter says.
        quit = true;
        quit_code = pending.wParam;
        break;
      default:
        break;
    }
  }
  if (quit) {
    // Put back so the message loop still ends.
    PostQuitMessage(static_cast<int>(quit_code));
  }
}

}  // namespace kst::ui
