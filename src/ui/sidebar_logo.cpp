/*
 * Loads favicon.png from tools/kestrune_hub beside the executable through GDI+ and draws it scaled
 * into a given rectangle. load starts GDI+ and keeps its token alongside the image; _release, run
 * first by load itself and by the destructor, frees both, so calling load again replaces whatever
 * was held.
 */
#include "ui/sidebar_logo.h"

#include <string>

#include "platform/paths.h"
#include "ui/system_libraries.h"

namespace kst::ui {

SidebarLogo::~SidebarLogo() { _release(); }

bool SidebarLogo::load() {
  _release();
  const std::wstring folder = platform::executable_folder();
  if (folder.empty()) {
    return false;
  }
  const std::wstring path = platform::join_path(
      platform::join_path(platform::join_path(folder, L"tools"), L"kestrune_hub"), L"favicon.png");
  // A missing file fails before GDI+ is started, so nothing is left to release.
  if (!platform::path_exists(path)) {
    return false;
  }
  const Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (system::gdiplus_startup(&token, &input) != Gdiplus::Ok) {
    return false;
  }
  // Stored before the image loads so that a failed load's _release still shuts GDI+ down.
  gdiplus_token_ = token;
  Gdiplus::GpImage* image = nullptr;
  if (system::gdip_load_image_from_file(path.c_str(), &image) != Gdiplus::Ok || image == nullptr) {
    _release();
    return false;
  }
  image_ = image;
  return true;
}

void SidebarLogo::draw(HDC dc, const RECT& place) const {
  if (image_ == nullptr) {
    return;
  }
  Gdiplus::GpGraphics* graphics = nullptr;
  if (system::gdip_create_from_hdc(dc, &graphics) != Gdiplus::Ok || graphics == nullptr) {
    return;
  }
  system::gdip_set_interpolation_mode(graphics, Gdiplus::InterpolationModeHighQualityBicubic);
  system::gdip_draw_image_rect(graphics, image_, static_cast<INT>(place.left), static_cast<INT>(place.top),
                               static_cast<INT>(place.right - place.left),
                               static_cast<INT>(place.bottom - place.top));
  // A graphics object is made and deleted on each draw; the image itself stays until _release.
  system::gdip_delete_graphics(graphics);
}

void SidebarLogo::_release() {
  // The image goes before GDI+ stops.
  if (image_ != nullptr) {
    system::gdip_dispose_image(image_);
    image_ = nullptr;
  }
  if (gdiplus_token_ != 0) {
    system::gdiplus_shutdown(gdiplus_token_);
    gdiplus_token_ = 0;
  }
}

}  // namespace kst::ui
