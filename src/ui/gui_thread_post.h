#pragma once

#include <functional>
#include <memory>

#include "platform/win32/windows_api.h"

// Hands a record made on a worker thread to a window, whose thread takes it
// back when the message arrives. The record travels as the long parameter of
// a posted message; between the post and the receipt nobody else owns it.
namespace kst::ui {

// The poster a worker job takes: it posts the record and says whether the
// window has it now. When the post fails (the window is gone, its queue is
// full) the job still owns the record and frees it itself.
template <typename Record>
std::function<bool(Record*)> window_poster(HWND target, UINT message) {
  return [target, message](Record* record) {
    return PostMessageW(target, message, 0, reinterpret_cast<LPARAM>(record)) != FALSE;
  };
}

// On the window's thread: the record a message posted above carries, owned
// again (empty for a message without one).
template <typename Record>
std::unique_ptr<Record> take_posted(LPARAM lparam) {
  return std::unique_ptr<Record>(reinterpret_cast<Record*>(lparam));
}

// Frees every record still queued for a window that is about to go (see
// window_messages.h); a quit message met on the way is put back. Records
// posted after it goes fail to post and stay with their workers.
void free_queued_records(HWND window);

}  // namespace kst::ui
