#pragma once

#include <string>

#include "platform/win32/windows_api.h"

// What an empty list box says instead of showing nothing ("No projects match
// "cat"."), drawn in the colours its parent gives it.
namespace kst::ui {

// Sets the text the list shows while it has no rows; an empty text shows
// nothing, as a plain list box does.
void set_list_empty_text(HWND list, const std::wstring& text);

// The text set, for tests and screen readers.
std::wstring list_empty_text(HWND list);

}  // namespace kst::ui
