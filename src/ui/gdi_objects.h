#pragma once

#include "platform/unique_handle.h"
#include "platform/win32/windows_api.h"

// Owning wrappers for the GDI and USER objects the user interface creates.
namespace kst::ui {

// Brushes, pens, bitmaps and fonts: anything DeleteObject releases.
template <typename T>
struct GdiObjectTraits {
  using Handle = T;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { DeleteObject(handle); }
};
using UniqueBrush = platform::UniqueHandle<GdiObjectTraits<HBRUSH>>;
using UniquePen = platform::UniqueHandle<GdiObjectTraits<HPEN>>;
using UniqueBitmap = platform::UniqueHandle<GdiObjectTraits<HBITMAP>>;
using UniqueFont = platform::UniqueHandle<GdiObjectTraits<HFONT>>;

struct MenuTraits {
  using Handle = HMENU;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { DestroyMenu(handle); }
};
using UniqueMenu = platform::UniqueHandle<MenuTraits>;

// A memory device context from CreateCompatibleDC.
struct MemoryDcTraits {
  using Handle = HDC;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { DeleteDC(handle); }
};
using UniqueMemoryDc = platform::UniqueHandle<MemoryDcTraits>;

inline UniqueBrush make_solid_brush(COLORREF colour) { return UniqueBrush(CreateSolidBrush(colour)); }
inline UniquePen make_solid_pen(COLORREF colour) { return UniquePen(CreatePen(PS_SOLID, 1, colour)); }

// Selects an object into a device context and selects the previous one back
// when it goes, so an object is never deleted while still selected.
class SelectObjectGuard {
 public:
  SelectObjectGuard(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectObjectGuard() {
    if (previous_ != nullptr && previous_ != HGDI_ERROR) {
      SelectObject(dc_, previous_);
    }
  }
  SelectObjectGuard(const SelectObjectGuard&) = delete;
  SelectObjectGuard& operator=(const SelectObjectGuard&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// Paints between BeginPaint and EndPaint.
class PaintScope {
 public:
  explicit PaintScope(HWND window) noexcept : window_(window) { dc_ = BeginPaint(window_, &paint_); }
  ~PaintScope() { EndPaint(window_, &paint_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC dc() const noexcept { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_ = {};
  HDC dc_ = nullptr;
};

}  // namespace kst::ui
