// The yardstick of the start-up benchmark: a Windows program that only shows
// one empty window. After its first paint it sets the event that
// KST_FIRST_PAINT_EVENT names, as the Hub's main window does, and then runs
// until the window is closed.
#include "platform/win32/windows_api.h"
#include "ui/first_paint_signal.h"

namespace {

constexpr wchar_t kClassName[] = L"KestruneBenchEmptyWindow";
// The size of the Hub's main window, so that both paint the same area.
constexpr int kWidth = 1180;
constexpr int kHeight = 760;

void signal_first_paint() {
  static bool signalled = false;
  if (signalled) {
    return;
  }
  signalled = true;
  wchar_t name[256] = {};
  const DWORD length = GetEnvironmentVariableW(kst::ui::kFirstPaintEventVariable, name, 256);
  if (length == 0 || length >= 256) {
    return;
  }
  const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
  if (event != nullptr) {
    SetEvent(event);
    CloseHandle(event);
  }
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint = {};
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      signal_first_paint();
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*command_line*/, int show_command) {
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  window_class.lpszClassName = kClassName;
  if (RegisterClassExW(&window_class) == 0) {
    return 1;
  }
  const HWND window = CreateWindowExW(0, kClassName, L"Empty window", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                      CW_USEDEFAULT, kWidth, kHeight, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    return 1;
  }
  ShowWindow(window, show_command);
  UpdateWindow(window);

  MSG message = {};
  for (;;) {
    const BOOL result = GetMessageW(&message, nullptr, 0, 0);
    if (result == 0) {
      return static_cast<int>(message.wParam);
    }
    if (result < 0) {
      return 1;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
