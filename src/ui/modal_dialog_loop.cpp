#include "ui/modal_dialog_loop.h"

#include "ui/gui_thread_post.h"

namespace kst::ui {

void handle_modal_dialog_message(HWND dialog, MSG& message) {
  if (dialog != nullptr && IsDialogMessageW(dialog, &message)) {
    return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void run_modal_dialog_loop(const HWND& dialog) {
  MSG message = {};
  bool quit = false;
  WPARAM quit_code = 0;
  while (dialog != nullptr && IsWindow(dialog)) {
    const BOOL result = GetMessageW(&message, nullptr, 0, 0);
    if (result == 0) {
      quit = true;
      quit_code = message.wParam;
      break;
    }
    if (result < 0) {
      break;
    }
    handle_modal_dialog_message(dialog, message);
  }
  if (dialog != nullptr && IsWindow(dialog)) {
    // The loop ended with the window still open. Its object is about to go,
    // so the window goes first; a running worker's later posts fail and it
    // frees those records itself.
    const HWND leftover = dialog;
    free_queued_records(leftover);
    DestroyWindow(leftover);
  }
  if (quit) {
    // The quit message belongs to the main loop: hand it back.
    PostQuitMessage(static_cast<int>(quit_code));
  }
}

}  // namespace kst::ui
