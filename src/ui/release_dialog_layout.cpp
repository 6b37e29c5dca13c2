/*
 * Computes where each install-dialog control sits: the client size is taken back to 96 DPI units,
 * every rectangle is placed in those units with the right- and bottom-anchored ones measured from
 * that unscaled width and height, and all of them are scaled to the window's DPI at the end.
 */
#include "ui/release_dialog_layout.h"

#include "ui/dpi_scale.h"
#include "ui/window_controls.h"

namespace kst::ui {

namespace {

constexpr int kMargin = 24;
constexpr int kToolbarTop = 88;
constexpr int kButtonHeight = 32;

}  // namespace

ReleaseDialogLayout release_dialog_layout(int client_width, int client_height, int dpi) {
  // For example, a 1720-pixel-wide client at 192 DPI gives w = 860, so Install starts at 756 and,
  // 80 wide, ends 24 short of the edge, matching kMargin.
  const int w = MulDiv(client_width, kDefaultDpi, dpi);
  const int h = MulDiv(client_height, kDefaultDpi, dpi);
  ReleaseDialogLayout layout = {};
  layout.title = rect_at(kMargin, 20, 300, 28);
  layout.subtitle = rect_at(kMargin, 48, 640, 20);
  layout.official_channel = rect_at(kMargin, kToolbarTop, 140, kButtonHeight);
  layout.prerelease_channel = rect_at(172, kToolbarTop, 120, kButtonHeight);
  layout.archive_channel = rect_at(300, kToolbarTop, 100, kButtonHeight);
  layout.refresh = rect_at(w - 188, kToolbarTop, 76, kButtonHeight);
  layout.install = rect_at(w - 104, kToolbarTop, 80, kButtonHeight);
  layout.release_list = rect_at(kMargin, 136, w - 2 * kMargin, h - 246);
  layout.progress_strip = rect_at(kMargin, h - 97, w - 2 * kMargin, 4);
  layout.status = rect_at(kMargin, h - 56, w - 200, 40);
  layout.close = rect_at(w - 104, h - 60, 80, kButtonHeight);
  for (RECT* rect : {&layout.title, &layout.subtitle, &layout.official_channel, &layout.prerelease_channel,
                     &layout.archive_channel, &layout.refresh, &layout.install, &layout.release_list,
                     &layout.progress_strip, &layout.status, &layout.close}) {
    *rect = scale_rect(*rect, dpi);
  }
  return layout;
}

}  // namespace kst::ui
