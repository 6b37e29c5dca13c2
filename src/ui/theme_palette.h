#pragma once

#include <optional>

#include "platform/win32/windows_api.h"

// The colours every painted part of the Hub draws with. The Hub wears its own
// dark theme, unless the user turned high contrast on: then it paints in the
// colours the system's contrast theme chose, so that nothing the user needs
// to read is lost in a shade of the dark theme.
namespace kst::ui {

struct Palette {
  bool high_contrast = false;
  COLORREF background = 0;  // the windows' own area
  COLORREF sidebar = 0;
  COLORREF panel = 0;  // behind the lists and the edit boxes
  COLORREF text = 0;
  COLORREF muted_text = 0;       // secondary lines, disabled captions
  COLORREF navigation_text = 0;  // a navigation button at rest
  COLORREF accent = 0;           // primary buttons, the active page, the selected card's frame
  COLORREF accent_hover = 0;
  COLORREF accent_pressed = 0;
  COLORREF accent_text = 0;  // a caption on the accent
  COLORREF border = 0;
  COLORREF button_face = 0;
  COLORREF button_hover = 0;
  COLORREF button_pressed = 0;
  COLORREF button_text = 0;
  COLORREF disabled_face = 0;
  COLORREF navigation_pressed = 0;
  COLORREF header = 0;  // column headers, the selector's arrow box
  COLORREF glyph = 0;   // the selector's arrow
  COLORREF card = 0;
  COLORREF card_border = 0;
  COLORREF selection = 0;
  COLORREF selection_text = 0;
  COLORREF badge_good = 0;
  COLORREF badge_warning = 0;
};

// The Hub's dark theme.
Palette dark_palette();
// The system's colours (GetSysColor), as the contrast theme sets them.
Palette system_palette();

// Whether the user turned high contrast on (SPI_GETHIGHCONTRAST), unless a
// test decided it.
bool high_contrast_on();
// The palette for the current setting: read again at every call, so that a
// window repainted after WM_SETTINGCHANGE or WM_SYSCOLORCHANGE follows it.
Palette current_palette();

// Tests switch high contrast on and off here (the system setting cannot be
// switched everywhere they run); none gives the choice back to the system.
void override_high_contrast(std::optional<bool> on);

}  // namespace kst::ui
