#pragma once

#include "platform/win32/windows_api.h"

namespace kst::ui {

// Runs this thread's messages while a modal window of the Hub is open, with
// the dialog keyboard (Tab, Enter, Escape) for it. Returns when the window is
// gone (dialog is the owning object's field, cleared when the window goes),
// or when the main loop is asked to quit: then the window is destroyed here,
// after the records workers still had queued for it are freed, and the quit
// is put back for the main loop.
void run_modal_dialog_loop(const HWND& dialog);

// What the loop does with each message: the dialog keyboard first, else the
// usual translation and dispatch.
void handle_modal_dialog_message(HWND dialog, MSG& message);

}  // namespace kst::ui
