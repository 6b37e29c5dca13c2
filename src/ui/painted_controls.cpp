#include "ui/painted_controls.h"

#include <string>

#include "platform/paths.h"
#include "ui/dpi_scale.h"
#include "ui/gdi_objects.h"
#include "ui/main_window_layout.h"
#include "ui/window_controls.h"

namespace kst::ui {
namespace {

// Item state bits of an owner-draw request.
constexpr UINT kSelectedOrPressed = ODS_SELECTED;  // 0x1
constexpr UINT kDisabled = ODS_DISABLED;           // 0x4
constexpr UINT kFocus = ODS_FOCUS;                 // 0x10
constexpr UINT kHot = ODS_HOTLIGHT;                // 0x40

// Catalogue texts are shown as they are: "&" is a character, not a mnemonic.
constexpr UINT kSingleLine = DT_SINGLELINE | DT_NOPREFIX;

void draw_text(HDC dc, const std::wstring& text, RECT rect, COLORREF colour, UINT format) {
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
}

// The font the control was given; the owner-drawn face uses it, whatever
// the device context arrived with.
HGDIOBJ control_font(HWND control) {
  const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
  return font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT);
}

// Whether the focus mark shows: the keyboard is on the control, and the
// system does not hide the mark (the last input was the mouse).
bool shows_focus(const DRAWITEMSTRUCT& item) {
  return (item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0;
}

void draw_focus_mark(const DRAWITEMSTRUCT& item, const Palette& colours, COLORREF text_colour) {
  if (shows_focus(item)) {
    RECT mark = item.rcItem;
    InflateRect(&mark, -3, -3);
    draw_focus_rect(item.hDC, mark, colours, text_colour);
  }
}

}  // namespace

void draw_focus_rect(HDC dc, const RECT& rect, const Palette& colours, COLORREF text_colour) {
  if (colours.high_contrast) {
    // A dotted line that inverts what is below it can vanish in a contrast
    // theme's two colours: the mark is a line in the text's own colour.
    draw_frame_rect(dc, rect, text_colour);
    return;
  }
  SetTextColor(dc, colours.text);
  SetBkColor(dc, RGB(0, 0, 0));
  DrawFocusRect(dc, &rect);
}

void draw_frame_rect(HDC dc, const RECT& rect, COLORREF colour) {
  const UniquePen pen = make_solid_pen(colour);
  const SelectObjectGuard select_pen(dc, pen.get());
  const SelectObjectGuard select_brush(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

void draw_nav_button(const DRAWITEMSTRUCT& item, bool is_active, int dpi) {
  const Palette colours = current_palette();
  COLORREF face = colours.sidebar;
  if (is_active) {
    face = colours.accent;
  } else if ((item.itemState & kSelectedOrPressed) != 0) {
    face = colours.navigation_pressed;
  }
  fill_rect(item.hDC, item.rcItem, face);
  const SelectObjectGuard font(item.hDC, control_font(item.hwndItem));
  RECT text_rect = item.rcItem;
  text_rect.left += scale_to_dpi(14, dpi);
  const COLORREF text_colour = is_active ? colours.accent_text : colours.navigation_text;
  draw_text(item.hDC, control_text(item.hwndItem, 64), text_rect, text_colour,
            kSingleLine | DT_VCENTER | DT_LEFT);
  draw_focus_mark(item, colours, text_colour);
}

void draw_button(const DRAWITEMSTRUCT& item, bool primary, int access_key) {
  const Palette colours = current_palette();
  COLORREF face = primary ? colours.accent : colours.button_face;
  if ((item.itemState & kHot) != 0) {
    face = primary ? colours.accent_hover : colours.button_hover;
  }
  if ((item.itemState & kSelectedOrPressed) != 0) {
    face = primary ? colours.accent_pressed : colours.button_pressed;
  }
  const bool disabled = (item.itemState & kDisabled) != 0;
  if (disabled) {
    face = colours.disabled_face;
  }
  fill_rect(item.hDC, item.rcItem, face);
  COLORREF frame = primary ? colours.accent : colours.border;
  if (disabled && colours.high_contrast) {
    frame = colours.muted_text;  // out of reach, as its caption says
  }
  draw_frame_rect(item.hDC, item.rcItem, frame);
  const SelectObjectGuard font(item.hDC, control_font(item.hwndItem));
  std::wstring caption = control_text(item.hwndItem, 128);
  UINT format = kSingleLine | DT_CENTER | DT_VCENTER;
  if (access_key >= 0 && static_cast<std::size_t>(access_key) < caption.size()) {
    // Drawn with its letter underlined; the window text stays the caption.
    caption.insert(static_cast<std::size_t>(access_key), 1, L'&');
    format &= ~static_cast<UINT>(DT_NOPREFIX);
    if ((item.itemState & ODS_NOACCEL) != 0) {
      format |= DT_HIDEPREFIX;
    }
  }
  COLORREF text_colour = primary ? colours.accent_text : colours.button_text;
  if (!colours.high_contrast) {
    text_colour = colours.text;  // the dark theme's captions are all in its one text colour
  }
  draw_text(item.hDC, caption, item.rcItem, disabled ? colours.muted_text : text_colour, format);
  draw_focus_mark(item, colours, text_colour);
}

void draw_engine_selector(const DRAWITEMSTRUCT& item, int dpi) {
  HDC dc = item.hDC;
  const RECT& rect = item.rcItem;
  const auto s = [dpi](int length) { return scale_to_dpi(length, dpi); };
  const Palette colours = current_palette();
  fill_rect(dc, rect,
            (item.itemState & kSelectedOrPressed) != 0 ? colours.button_hover : colours.button_face);
  draw_frame_rect(dc, rect, colours.border);

  const SelectObjectGuard font(dc, control_font(item.hwndItem));
  const RECT text_rect = {rect.left + s(10), rect.top, rect.right - s(34), rect.bottom};
  draw_text(dc, control_text(item.hwndItem, 256), text_rect,
            (item.itemState & kDisabled) != 0 ? colours.muted_text : colours.button_text,
            kSingleLine | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);

  const RECT arrow_box = {rect.right - s(28), rect.top, rect.right, rect.bottom};
  fill_rect(dc, arrow_box, colours.header);

  const LONG a = arrow_box.left;
  const LONG t = rect.top;
  const POINT arrow[3] = {{a + s(8), t + s(10)}, {a + s(20), t + s(10)}, {a + s(14), t + s(16)}};
  const UniqueBrush brush = make_solid_brush(colours.glyph);
  const UniquePen pen = make_solid_pen(colours.glyph);
  {
    const SelectObjectGuard select_brush(dc, brush.get());
    const SelectObjectGuard select_pen(dc, pen.get());
    Polygon(dc, arrow, 3);
  }

  if ((item.itemState & kFocus) != 0) {
    const RECT focus = {rect.left + 2, rect.top + 2, rect.right - s(30), rect.bottom - 2};
    draw_focus_rect(dc, focus, colours, colours.button_text);
  }
}

CardTextColumns card_text_columns(LONG row_left, LONG row_right, int dpi) {
  // The card is inset by 6 in its row, its texts by 16 in the card.
  const auto s = [dpi](int length) { return scale_to_dpi(length, dpi); };
  const LONG card_left = row_left + s(6);
  const LONG card_right = row_right - s(6);
  return {card_left + s(16), card_left + s(118), card_right - s(170), card_right - s(16)};
}

void draw_card(const DRAWITEMSTRUCT& item, const CardModel& texts, int dpi, HFONT path_font) {
  // Lengths inside a card are named at 96 DPI.
  HDC dc = item.hDC;
  const SelectObjectGuard font(dc, control_font(item.hwndItem));
  const auto s = [dpi](int length) { return scale_to_dpi(length, dpi); };
  const Palette colours = current_palette();
  fill_rect(dc, item.rcItem, colours.panel);

  const RECT card = {item.rcItem.left + s(6), item.rcItem.top + s(4), item.rcItem.right - s(6),
                     item.rcItem.bottom - s(4)};
  const bool selected = (item.itemState & kSelectedOrPressed) != 0;
  fill_rect(dc, card, selected ? colours.selection : colours.card);
  draw_frame_rect(dc, card, selected ? colours.accent : colours.card_border);
  const COLORREF text_colour = selected ? colours.selection_text : colours.text;

  const LONG l = card.left;
  const LONG t = card.top;
  const LONG r = card.right;
  const CardTextColumns columns = card_text_columns(item.rcItem.left, item.rcItem.right, dpi);
  // A missing entry is greyed; its badge says why.
  const COLORREF muted_colour =
      selected && colours.high_contrast ? colours.selection_text : colours.muted_text;
  const COLORREF title_colour = texts.checked && !texts.available ? muted_colour : text_colour;
  draw_text(dc, texts.name, {columns.name_left, t + s(10), r - s(180), t + s(30)}, title_colour,
            kSingleLine | DT_LEFT | DT_END_ELLIPSIS);
  draw_text(dc, L"Version " + texts.version_text,
            {columns.version_left, t + s(10), columns.version_right, t + s(30)}, title_colour,
            kSingleLine | DT_RIGHT | DT_END_ELLIPSIS);
  const bool warns = !texts.available || texts.badge_warns;
  const std::wstring badge = card_badge(texts);
  COLORREF badge_colour = warns ? colours.badge_warning : colours.badge_good;
  if (colours.high_contrast) {
    badge_colour = text_colour;
  }
  const RECT badge_rect = {columns.name_left, t + s(36), l + s(110), t + s(56)};
  draw_text(dc, badge, badge_rect, badge_colour, kSingleLine | DT_LEFT);
  if (colours.high_contrast && warns && !badge.empty()) {
    // One colour for every badge: a warning is told by its frame.
    SIZE size = {};
    GetTextExtentPoint32W(dc, badge.c_str(), static_cast<int>(badge.size()), &size);
    draw_frame_rect(dc,
                    {badge_rect.left - s(3), badge_rect.top - s(1), badge_rect.left + size.cx + s(3),
                     badge_rect.top + size.cy + s(1)},
                    badge_colour);
  }
  {
    const SelectObjectGuard select_path_font(dc, path_font);
    // A long path loses its middle, never the project's own folder at its end.
    const LONG path_right = texts.corner_text.empty() ? columns.version_right : columns.version_left - s(8);
    draw_text(dc, texts.path, {columns.path_left, t + s(36), path_right, t + s(56)}, muted_colour,
              kSingleLine | DT_LEFT | DT_PATH_ELLIPSIS);
  }
  draw_text(dc, texts.corner_text, {columns.version_left, t + s(36), columns.version_right, t + s(56)},
            muted_colour, kSingleLine | DT_RIGHT | DT_END_ELLIPSIS);

  if ((item.itemState & kFocus) != 0) {
    RECT mark = card;
    if (colours.high_contrast) {
      InflateRect(&mark, -2, -2);  // inside the card's frame, where it is seen
    }
    draw_focus_rect(dc, mark, colours, text_colour);
  }
}

void paint_main_window(HDC dc, const MainWindowPaintModel& model) {
  const MainWindowLayout& at = model.layout;
  const Palette colours = current_palette();
  FillRect(dc, &model.client, model.background);

  FillRect(dc, &at.sidebar, model.sidebar);
  {
    const UniquePen pen = make_solid_pen(colours.border);
    const SelectObjectGuard select_pen(dc, pen.get());
    MoveToEx(dc, at.sidebar.right, at.sidebar.top, nullptr);
    LineTo(dc, at.sidebar.right, at.sidebar.bottom);
  }

  const RECT& logo = at.logo;
  if (model.logo != nullptr && model.logo->loaded()) {
    model.logo->draw(dc, logo);
  } else if (model.icon != nullptr) {
    DrawIconEx(dc, logo.left, logo.top, model.icon, logo.right - logo.left, logo.bottom - logo.top, 0,
               nullptr, DI_NORMAL);
  }

  SetBkMode(dc, TRANSPARENT);
  const auto text_run = [dc](POINT at_point, const wchar_t* text, COLORREF colour, HFONT font) {
    const SelectObjectGuard select_font(dc, font);
    SetTextColor(dc, colour);
    TextOutW(dc, at_point.x, at_point.y, text, static_cast<int>(std::wstring_view(text).size()));
  };
  text_run(at.brand_title, L"Kestrune Hub", colours.text, model.bold);
  text_run(at.brand_subtitle, L"Engine manager", colours.muted_text, model.regular);
  text_run(at.navigation_heading, L"NAVIGATION", colours.muted_text, model.bold);

  // The Installs toolbar reaches over the place of the hidden selector, so
  // its frame is drawn on the Projects page only.
  if (model.projects_page) {
    draw_frame_rect(dc, at.selector_frame, colours.border);
  }
  draw_frame_rect(dc, model.projects_page ? at.project_list_frame : at.list_frame, colours.border);
  if (model.projects_page) {
    // The search box's face around its edit (which is one line high), and
    // its edge one pixel outside it.
    const RECT& box = at.search_box;
    fill_rect(dc, box, colours.panel);
    draw_frame_rect(dc, {box.left - 1, box.top - 1, box.right + 1, box.bottom + 1}, colours.border);
  }
}

}  // namespace kst::ui
