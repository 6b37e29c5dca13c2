/*
 * Builds the Hub's two palettes and picks between them. Each palette is built fresh at every call,
 * and the system one reads GetSysColor each time. current_palette asks high_contrast_on, which
 * uses the test override when one is set and otherwise queries SPI_GETHIGHCONTRAST. One override
 * is shared by every thread and stays in force until override_high_contrast is called again with
 * none.
 */
#include "ui/theme_palette.h"

namespace kst::ui {
namespace {

// Empty means the system setting decides. It is a plain file-scope variable, so every thread sees
// the same override.
std::optional<bool> high_contrast_override;

}  // namespace

Palette dark_palette() {
  // Every field is assigned below; a field added to Palette but not set here would stay 0.
  Palette colours;
  colours.high_contrast = false;
  colours.background = RGB(15, 19, 27);
  colours.sidebar = RGB(8, 11, 18);
  colours.panel = RGB(11, 14, 21);
  colours.text = RGB(238, 242, 246);
  colours.muted_text = RGB(147, 156, 170);
  // In the dark theme, navigation buttons at rest use the muted shade; the system palette gives
  // them full text colour instead.
  colours.navigation_text = colours.muted_text;
  colours.accent = RGB(255, 98, 54);
  colours.accent_hover = RGB(255, 120, 76);
  colours.accent_pressed = RGB(222, 85, 44);
  colours.accent_text = RGB(255, 255, 255);
  colours.border = RGB(36, 44, 58);
  colours.button_face = RGB(22, 28, 38);
  colours.button_hover = RGB(31, 38, 51);
  colours.button_pressed = RGB(41, 49, 64);
  colours.button_text = colours.text;
  colours.disabled_face = RGB(25, 28, 34);
  colours.navigation_pressed = RGB(27, 33, 45);
  colours.header = RGB(18, 23, 33);
  colours.glyph = colours.muted_text;
  colours.card = RGB(17, 22, 31);
  colours.card_border = RGB(31, 38, 50);
  colours.selection = RGB(34, 44, 60);
  colours.selection_text = colours.text;
  colours.badge_good = RGB(93, 197, 133);
  colours.badge_warning = RGB(232, 124, 92);
  return colours;
}

Palette system_palette() {
  Palette colours;
  colours.high_contrast = true;
  // The system colours are read at each call, so the next call after a contrast theme change picks
  // up the new colours.
  colours.background = GetSysColor(COLOR_WINDOW);
  colours.sidebar = colours.background;
  colours.panel = colours.background;
  colours.text = GetSysColor(COLOR_WINDOWTEXT);
  colours.muted_text = GetSysColor(COLOR_GRAYTEXT);
  // Gray text is for what is out of reach; a page button is always in reach.
  colours.navigation_text = colours.text;
  colours.accent = GetSysColor(COLOR_HIGHLIGHT);
  // Hover and pressed states equal the resting colour in high contrast, so these states are never
  // shown by a change of shade.
  colours.accent_hover = colours.accent;
  colours.accent_pressed = colours.accent;
  colours.accent_text = GetSysColor(COLOR_HIGHLIGHTTEXT);
  colours.border = colours.text;
  colours.button_face = GetSysColor(COLOR_BTNFACE);
  colours.button_hover = colours.button_face;
  colours.button_pressed = colours.button_face;
  colours.button_text = GetSysColor(COLOR_BTNTEXT);
  colours.disabled_face = colours.button_face;
  colours.navigation_pressed = colours.button_face;
  colours.header = colours.button_face;
  colours.glyph = colours.button_text;
  colours.card = colours.background;
  colours.card_border = colours.text;
  // The selected card uses the system's highlight pair, the same colours as the accent.
  colours.selection = colours.accent;
  colours.selection_text = colours.accent_text;
  // Both badges in the text's colour: the warning one is told apart by its frame.
  colours.badge_good = colours.text;
  colours.badge_warning = colours.text;
  return colours;
}

bool high_contrast_on() {
  if (high_contrast_override) {
    return *high_contrast_override;
  }
  HIGHCONTRASTW setting = {};
  setting.cbSize = sizeof(setting);
  // If SystemParametersInfoW fails, high contrast counts as off and the dark palette is used.
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(setting), &setting, 0) != FALSE &&
         (setting.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

Palette current_palette() { return high_contrast_on() ? system_palette() : dark_palette(); }

// Passing true or false forces a palette; std::nullopt hands the choice back to
// SystemParametersInfoW.
void override_high_contrast(std::optional<bool> on) { high_contrast_override = on; }

}  // namespace kst::ui
