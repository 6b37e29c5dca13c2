#pragma once

#include "platform/win32/windows_api.h"

namespace Gdiplus {
class GpImage;
}

namespace kst::ui {

// The sidebar's logo: tools\kestrune_hub\favicon.png beside the executable,
// drawn with GDI+. Without that file (the usual case) GDI+ is never loaded
// nor started: the window shows its icon there instead.
class SidebarLogo {
 public:
  SidebarLogo() = default;
  ~SidebarLogo();
  SidebarLogo(const SidebarLogo&) = delete;
  SidebarLogo& operator=(const SidebarLogo&) = delete;

  // Reads the file; false, with nothing held, when there is none or it
  // cannot be read.
  bool load();
  bool loaded() const { return image_ != nullptr; }
  // Draws the logo scaled into the rectangle; nothing when none is loaded.
  void draw(HDC dc, const RECT& place) const;

 private:
  void _release();

  ULONG_PTR gdiplus_token_ = 0;
  Gdiplus::GpImage* image_ = nullptr;
};

}  // namespace kst::ui
