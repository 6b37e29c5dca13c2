#pragma once

#include "platform/win32/windows_api.h"
#include "ui/theme_palette.h"

// What the system draws around and inside the Hub's painted windows: the
// title bar and the scroll bars and column headers of the lists. On the dark
// theme they are asked to be dark where the system offers it; where it does
// not, they stay as the system draws them and nothing else changes. In high
// contrast they are the system's own.
namespace kst::ui {

// How the request for a dark (or the usual) title bar went.
enum class TitleBarOutcome {
  applied,      // the system took the request
  refused,      // the system has the call but not the setting
  unavailable,  // no window manager call to ask with (dwmapi.dll or its export is missing)
};

// Asks the window manager for a dark title bar, or for the usual one. The
// call is looked up at run time in dwm_library (tests name another), so the
// Hub starts where it is missing.
TitleBarOutcome use_dark_title_bar(HWND window, bool dark, const wchar_t* dwm_library = L"dwmapi.dll");

// The theme of a list (a list box or a list view): dark scroll bars on the
// dark theme, the classic look otherwise (the Hub colours the rest itself).
void theme_scrolling_control(HWND control, bool dark);
// The same for a column header.
void theme_list_header(HWND header, bool dark);

// Applies the palette's frame to a top-level window: the title bar dark on
// the dark theme, the usual one in high contrast.
TitleBarOutcome apply_window_frame(HWND window, const Palette& colours);

}  // namespace kst::ui
