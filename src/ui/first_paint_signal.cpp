/*
 * Sets a named event once, after the main window's first paint, when an environment variable names
 * one, so that a start-up benchmark can time it.
 */
#include "ui/first_paint_signal.h"

#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"
#include "ui/startup_trace.h"

namespace kst::ui {

void signal_first_paint() {
  static bool signalled = false;
  if (signalled) {
    return;
  }
  // Set first, so later paints return at once even when no event is named.
  signalled = true;
  trace_startup_step("first paint");
  wchar_t name[256] = {};
  const DWORD length = GetEnvironmentVariableW(kFirstPaintEventVariable, name, 256);
  // Zero means the variable is unset; 256 or more means the name did not fit.
  if (length == 0 || length >= 256) {
    return;
  }
  // Opens only the right that SetEvent needs; the handle closes when event goes out of scope.
  const platform::UniqueKernelHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
  if (event) {
    SetEvent(event.get());
  }
}

}  // namespace kst::ui
