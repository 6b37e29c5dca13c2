/*
 * Works out the DPI a window is drawn at, and scales 96-DPI geometry and the system's message font
 * to that DPI. Calls that only newer systems export are looked up in user32 at run time and cached
 * in function-local statics. Where they are missing, the screen's device context supplies the
 * system DPI. declare_dpi_awareness runs before any window exists; window_dpi, the scale functions
 * and create_ui_fonts then size each window, and move_to_suggested_rect follows a DPI change.
 */
#include "ui/dpi_scale.h"

namespace kst::ui {
namespace {

// Per-monitor DPI calls arrived with Windows 10; older systems have only the
// system DPI, so they are looked up rather than imported.
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using SystemParametersInfoForDpiFunction = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
using SetProcessDpiAwarenessContextFunction = BOOL(WINAPI*)(HANDLE);
using SetProcessDpiAwareFunction = BOOL(WINAPI*)();

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and _PER_MONITOR_AWARE, which
// the headers for older systems do not define.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
const HANDLE kPerMonitorAware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));

// Returns null when user32 is not in the process or lacks the export; GetModuleHandleW takes no
// reference, so there is none to release.
template <typename Function>
Function user32_function(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) {
    return nullptr;
  }
  // The documented way to reach an optional export; the type is the call's own.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

int system_dpi() {
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) {
    return kDefaultDpi;
  }
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // A zero reading falls back to 96.
  return dpi > 0 ? dpi : kDefaultDpi;
}

// The message font's description at this DPI.
LOGFONTW message_font(int dpi) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  // Looked up once; where the export is missing, the system-wide metrics below are scaled instead.
  static const auto for_dpi =
      user32_function<SystemParametersInfoForDpiFunction>("SystemParametersInfoForDpi");
  if (for_dpi != nullptr &&
      for_dpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, static_cast<UINT>(dpi)) != FALSE) {
    return metrics.lfMessageFont;
  }
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) != FALSE) {
    // The system's metrics are for the system DPI.
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, system_dpi());
    return metrics.lfMessageFont;
  }
  LOGFONTW fallback = {};
  // A 9-point font: -MulDiv(9, 96, 72) = -12 pixels at 96 DPI.
  fallback.lfHeight = -MulDiv(9, dpi, 72);
  fallback.lfWeight = FW_NORMAL;
  fallback.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(fallback.lfFaceName, L"Segoe UI", LF_FACESIZE);
  return fallback;
}

// Returning TRUE keeps the enumeration going through every child; TRUE in WM_SETFONT redraws each
// one.
BOOL CALLBACK set_font_of_child(HWND child, LPARAM font) {
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
  return TRUE;
}

}  // namespace

void declare_dpi_awareness() {
  static const auto set_context =
      user32_function<SetProcessDpiAwarenessContextFunction>("SetProcessDpiAwarenessContext");
  // V2 is tried first, then the first per-monitor mode; either success ends the call. Both fail
  // when awareness was already set.
  if (set_context != nullptr &&
      (set_context(kPerMonitorAwareV2) != FALSE || set_context(kPerMonitorAware) != FALSE)) {
    return;
  }
  // Already set (by the manifest), or a system before per-monitor DPI: at
  // least system-DPI aware, so text is never stretched.
  static const auto set_aware = user32_function<SetProcessDpiAwareFunction>("SetProcessDPIAware");
  if (set_aware != nullptr) {
    set_aware();
  }
}

int window_dpi(HWND window) {
  static const auto for_window = user32_function<GetDpiForWindowFunction>("GetDpiForWindow");
  // A zero answer, as for a handle that is not a window, falls back to the system DPI.
  if (for_window != nullptr && window != nullptr) {
    const UINT dpi = for_window(window);
    if (dpi > 0) {
      return static_cast<int>(dpi);
    }
  }
  return system_dpi();
}

// MulDiv rounds to the nearest pixel: 15 at 120 DPI is 18.75, so 19.
int scale_to_dpi(int value, int dpi) { return MulDiv(value, dpi, kDefaultDpi); }

// Each edge is scaled on its own, so a width can differ by one from the width scaled alone.
RECT scale_rect(const RECT& rect, int dpi) {
  return RECT{scale_to_dpi(rect.left, dpi), scale_to_dpi(rect.top, dpi), scale_to_dpi(rect.right, dpi),
              scale_to_dpi(rect.bottom, dpi)};
}

POINT scale_point(const POINT& point, int dpi) {
  return POINT{scale_to_dpi(point.x, dpi), scale_to_dpi(point.y, dpi)};
}

UiFonts create_ui_fonts(int dpi) {
  LOGFONTW font = message_font(dpi);
  UiFonts fonts;
  fonts.regular.reset(CreateFontIndirectW(&font));
  // The bold font keeps the same face and height.
  font.lfWeight = FW_BOLD;
  fonts.bold.reset(CreateFontIndirectW(&font));
  return fonts;
}

SIZE measure_text(HFONT font, std::wstring_view text) {
  SIZE size = {};
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) {
    return size;
  }
  // The previous object is selected back before the screen DC is released.
  const HGDIOBJ previous = SelectObject(screen, font);
  GetTextExtentPoint32W(screen, text.data(), static_cast<int>(text.size()), &size);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  return size;
}

void set_font_of_children(HWND parent, HFONT font) {
  EnumChildWindows(parent, set_font_of_child, reinterpret_cast<LPARAM>(font));
}

void move_to_suggested_rect(HWND window, LPARAM suggested_rect) {
  const RECT* suggested = reinterpret_cast<const RECT*>(suggested_rect);
  // The suggested rectangle gives edges, so its width and height are taken as differences.
  if (suggested != nullptr) {
    SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace kst::ui
