#pragma once

namespace kst::ui {

// Name of the environment variable that, when set, names an event the main
// window sets after its first paint: the start-up benchmark waits on it.
inline constexpr wchar_t kFirstPaintEventVariable[] = L"KST_FIRST_PAINT_EVENT";

// Sets that event once, after the first paint; does nothing without the
// variable or on later paints.
void signal_first_paint();

}  // namespace kst::ui
