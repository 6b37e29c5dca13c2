#pragma once

#include "platform/win32/windows_api.h"

namespace kst::ui {

// Where the install dialog's controls go for a client area of the given size:
// the one place that names the dialog's geometry.
struct ReleaseDialogLayout {
  RECT title;
  RECT subtitle;
  RECT official_channel;
  RECT prerelease_channel;
  RECT archive_channel;
  RECT refresh;
  RECT install;
  RECT release_list;
  RECT progress_strip;
  RECT status;  // two lines: a failure shows its reason on the second one
  RECT close;
};

// The dialog's outer size when it is created, at 96 DPI.
inline constexpr int kReleaseDialogWidth = 860;
inline constexpr int kReleaseDialogHeight = 560;

// At a DPI (96 is 100 percent): lengths are named at 96 DPI and scaled.
ReleaseDialogLayout release_dialog_layout(int client_width, int client_height, int dpi = 96);

}  // namespace kst::ui
