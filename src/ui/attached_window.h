#pragma once

#include "platform/activity_log.h"
#include "platform/win32/windows_api.h"

namespace kst::ui {

// The window procedure of a window owned by a C++ object. The object arrives
// as the creation parameter of the first message (WM_NCCREATE) and is kept in
// the window's user data; messages before that, or after WM_NCDESTROY has
// detached it, get default processing. window_field is set while attached.
template <typename Owner>
LRESULT dispatch_to_owner(HWND window, UINT message, WPARAM wparam, LPARAM lparam, HWND Owner::*window_field,
                          LRESULT (Owner::*handler)(UINT, WPARAM, LPARAM)) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* owner = static_cast<Owner*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    owner->*window_field = window;
  }
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (owner == nullptr) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (message == WM_NCDESTROY) {
    // Last message of the window: the object lets go of it.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    owner->*window_field = nullptr;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // The window procedure is where the system calls into the Hub on this
  // thread: nothing thrown below may cross it into the system's code.
  try {
    return (owner->*handler)(message, wparam, lparam);
  } catch (...) {
    write_log_line(L"A window message could not be handled because of an unexpected error.");
    return DefWindowProcW(window, message, wparam, lparam);
  }
}

// Registers a window class with the arrow cursor and the given procedure,
// icon and background. True when it is registered now (registered_here) or
// already was.
inline bool register_window_class(HINSTANCE instance, const wchar_t* class_name, WNDPROC procedure,
                                  HICON icon, HBRUSH background, bool& registered_here) {
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  // Redrawn whole when resized: what is painted depends on the size.
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hIcon = icon;
  window_class.hIconSm = icon;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = background;
  window_class.lpszClassName = class_name;
  registered_here = RegisterClassExW(&window_class) != 0;
  return registered_here || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace kst::ui
