#include "ui/window_theme.h"

#include <uxtheme.h>

namespace kst::ui {
namespace {

using DwmSetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// DWMWA_USE_IMMERSIVE_DARK_MODE, and the number it had before Windows 10
// 20H1; older headers define neither.
constexpr DWORD kDarkModeAttribute = 20;
constexpr DWORD kDarkModeAttributeBefore20H1 = 19;

// A library loaded here stays loaded for the program's life: the windows
// ask again whenever the palette changes.
DwmSetWindowAttributeFunction dwm_set_window_attribute(const wchar_t* library) {
  HMODULE dwm = GetModuleHandleW(library);
  if (dwm == nullptr) {
    dwm = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  if (dwm == nullptr) {
    return nullptr;
  }
  // The documented way to reach an optional export; the type is the call's own.
  return reinterpret_cast<DwmSetWindowAttributeFunction>(
      reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
}

}  // namespace

TitleBarOutcome use_dark_title_bar(HWND window, bool dark, const wchar_t* dwm_library) {
  const DwmSetWindowAttributeFunction set_attribute = dwm_set_window_attribute(dwm_library);
  if (set_attribute == nullptr) {
    return TitleBarOutcome::unavailable;
  }
  const BOOL value = dark ? TRUE : FALSE;
  if (SUCCEEDED(set_attribute(window, kDarkModeAttribute, &value, sizeof(value))) ||
      SUCCEEDED(set_attribute(window, kDarkModeAttributeBefore20H1, &value, sizeof(value)))) {
    return TitleBarOutcome::applied;
  }
  return TitleBarOutcome::refused;
}

void theme_scrolling_control(HWND control, bool dark) {
  // A theme without the dark class falls back to the control's usual one.
  if (dark) {
    SetWindowTheme(control, L"DarkMode_Explorer", nullptr);
  } else {
    SetWindowTheme(control, L"", L"");
  }
}

void theme_list_header(HWND header, bool dark) {
  if (dark) {
    SetWindowTheme(header, L"DarkMode_ItemsView", nullptr);
  } else {
    SetWindowTheme(header, L"", L"");
  }
}

TitleBarOutcome apply_window_frame(HWND window, const Palette& colours) {
  const TitleBarOutcome outcome = use_dark_title_bar(window, !colours.high_contrast);
  // The frame is drawn again with the new setting.
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return outcome;
}

}  // namespace kst::ui
