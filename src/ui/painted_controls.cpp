#include "ui/painted_controls.h"

#include <string>

#include "catalogue/engine_version.h"
#include "platform/paths.h"
#include "ui/gdi_objects.h"
#include "ui/gdiplus_api.h"
#include "ui/hub_app.h"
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

struct CardTexts {
  const std::wstring& name;
  const EngineVersion& version;
  bool available;
  const wchar_t* available_badge;
  const std::wstring& path;
};

void draw_card(const DRAWITEMSTRUCT& item, const CardTexts& texts) {
  HDC dc = item.hDC;
  fill_rect(dc, item.rcItem, kPanelColour);

  const RECT card = {item.rcItem.left + 6, item.rcItem.top + 4, item.rcItem.right - 6,
                     item.rcItem.bottom - 4};
  const bool selected = (item.itemState & kSelectedOrPressed) != 0;
  fill_rect(dc, card, selected ? kSelectionColour : kCardColour);
  draw_frame_rect(dc, card, selected ? kAccentColour : kCardBorderColour);

  const LONG l = card.left;
  const LONG t = card.top;
  const LONG r = card.right;
  draw_text(dc, texts.name, {l + 16, t + 10, r - 180, t + 30}, kTextColour,
            kSingleLine | DT_LEFT | DT_END_ELLIPSIS);
  draw_text(dc, L"Version " + engine_version_display_text(texts.version), {r - 170, t + 10, r - 16, t + 30},
            kTextColour, kSingleLine | DT_RIGHT | DT_END_ELLIPSIS);
  draw_text(dc, texts.available ? texts.available_badge : L"MISSING", {l + 16, t + 36, l + 110, t + 56},
            texts.available ? kBadgeGoodColour : kBadgeMissingColour, kSingleLine | DT_LEFT);
  draw_text(dc, texts.path, {l + 118, t + 36, r - 16, t + 56}, kMutedTextColour,
            kSingleLine | DT_LEFT | DT_END_ELLIPSIS);

  if ((item.itemState & kFocus) != 0) {
    DrawFocusRect(dc, &card);
  }
}

// The list item's index when it names an entry of a list of count entries.
bool card_index(const DRAWITEMSTRUCT& item, std::size_t count, std::size_t& index) {
  if (item.itemID == static_cast<UINT>(-1) || item.itemID >= count) {
    return false;
  }
  index = item.itemID;
  return true;
}

}  // namespace

void GdiplusImageDeleter::operator()(Gdiplus::Image* image) const noexcept { delete image; }

void draw_frame_rect(HDC dc, const RECT& rect, COLORREF colour) {
  const UniquePen pen = make_solid_pen(colour);
  const SelectObjectGuard select_pen(dc, pen.get());
  const SelectObjectGuard select_brush(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

void draw_nav_button(const DRAWITEMSTRUCT& item, bool is_active) {
  COLORREF face = kSidebarColour;
  if (is_active) {
    face = kAccentColour;
  } else if ((item.itemState & kSelectedOrPressed) != 0) {
    face = kNavigationPressedColour;
  }
  fill_rect(item.hDC, item.rcItem, face);
  RECT text_rect = item.rcItem;
  text_rect.left += 14;
  draw_text(item.hDC, control_text(item.hwndItem, 64), text_rect, is_active ? kWhiteColour : kMutedTextColour,
            kSingleLine | DT_VCENTER | DT_LEFT);
}

void draw_button(const DRAWITEMSTRUCT& item, bool primary) {
  COLORREF face = primary ? kAccentColour : kSecondaryFaceColour;
  if ((item.itemState & kHot) != 0) {
    face = primary ? kAccentHoverColour : kSecondaryHoverColour;
  }
  if ((item.itemState & kSelectedOrPressed) != 0) {
    face = primary ? kAccentPressedColour : kSecondaryPressedColour;
  }
  const bool disabled = (item.itemState & kDisabled) != 0;
  if (disabled) {
    face = kDisabledFaceColour;
  }
  fill_rect(item.hDC, item.rcItem, face);
  draw_frame_rect(item.hDC, item.rcItem, primary ? kAccentColour : kBorderColour);
  draw_text(item.hDC, control_text(item.hwndItem, 128), item.rcItem,
            disabled ? kMutedTextColour : kTextColour, kSingleLine | DT_CENTER | DT_VCENTER);
}

void draw_engine_selector(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  const RECT& rect = item.rcItem;
  fill_rect(dc, rect,
            (item.itemState & kSelectedOrPressed) != 0 ? kSecondaryHoverColour : kSecondaryFaceColour);
  draw_frame_rect(dc, rect, kBorderColour);

  const RECT text_rect = {rect.left + 10, rect.top, rect.right - 34, rect.bottom};
  draw_text(dc, control_text(item.hwndItem, 256), text_rect,
            (item.itemState & kDisabled) != 0 ? kMutedTextColour : kTextColour,
            kSingleLine | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);

  const RECT arrow_box = {rect.right - 28, rect.top, rect.right, rect.bottom};
  fill_rect(dc, arrow_box, kHeaderColour);

  const LONG a = arrow_box.left;
  const LONG t = rect.top;
  const POINT arrow[3] = {{a + 8, t + 10}, {a + 20, t + 10}, {a + 14, t + 16}};
  const UniqueBrush brush = make_solid_brush(kMutedTextColour);
  const UniquePen pen = make_solid_pen(kMutedTextColour);
  {
    const SelectObjectGuard select_brush(dc, brush.get());
    const SelectObjectGuard select_pen(dc, pen.get());
    Polygon(dc, arrow, 3);
  }

  if ((item.itemState & kFocus) != 0) {
    const RECT focus = {rect.left + 2, rect.top + 2, rect.right - 30, rect.bottom - 2};
    DrawFocusRect(dc, &focus);
  }
}

void draw_project_card(const HubApp& app, const DRAWITEMSTRUCT& item) {
  std::size_t index = 0;
  if (!card_index(item, app.state.projects.size(), index)) {
    return;
  }
  const ProjectEntry& project = app.state.projects[index];
  draw_card(item, {project.name, project.expected_engine_version, project.available, L"READY",
                   project.project_root_path});
}

void draw_engine_card(const HubApp& app, const DRAWITEMSTRUCT& item) {
  std::size_t index = 0;
  if (!card_index(item, app.state.engines.size(), index)) {
    return;
  }
  const EngineEntry& engine = app.state.engines[index];
  draw_card(item, {engine.display_name, engine.engine_version, engine.available, L"AVAILABLE",
                   engine.editor_exe_path});
}

void paint_main_window(const HubApp& app, HDC dc) {
  RECT client = {};
  GetClientRect(app.main_window, &client);
  const MainWindowLayout at = main_window_layout(client.right, client.bottom);
  FillRect(dc, &client, app.background_brush.get());

  FillRect(dc, &at.sidebar, app.sidebar_brush.get());
  {
    const UniquePen pen = make_solid_pen(kBorderColour);
    const SelectObjectGuard select_pen(dc, pen.get());
    MoveToEx(dc, at.sidebar.right, at.sidebar.top, nullptr);
    LineTo(dc, at.sidebar.right, at.sidebar.bottom);
  }

  const RECT& logo = at.logo;
  if (app.favicon) {
    Gdiplus::Graphics graphics(dc);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.DrawImage(app.favicon.get(), static_cast<INT>(logo.left), static_cast<INT>(logo.top),
                       static_cast<INT>(logo.right - logo.left), static_cast<INT>(logo.bottom - logo.top));
  } else if (app.app_icon != nullptr) {
    DrawIconEx(dc, logo.left, logo.top, app.app_icon, logo.right - logo.left, logo.bottom - logo.top, 0,
               nullptr, DI_NORMAL);
  }

  SetBkMode(dc, TRANSPARENT);
  const auto text_run = [dc](POINT at_point, const wchar_t* text, COLORREF colour) {
    SetTextColor(dc, colour);
    TextOutW(dc, at_point.x, at_point.y, text, static_cast<int>(std::wstring_view(text).size()));
  };
  text_run(at.brand_title, L"Kestrune Hub", kTextColour);
  text_run(at.brand_subtitle, L"Engine manager", kMutedTextColour);
  text_run(at.navigation_heading, L"NAVIGATION", kMutedTextColour);

  // The Installs toolbar reaches over the place of the hidden selector, so
  // its frame is drawn on the Projects page only.
  if (app.current_page == kProjectsPage) {
    draw_frame_rect(dc, at.selector_frame, kBorderColour);
  }
  draw_frame_rect(dc, at.list_frame, kBorderColour);
}

void load_favicon(HubApp& app) {
  if (app.gdiplus_token == 0) {
    return;
  }
  const std::wstring folder = platform::executable_folder();
  if (folder.empty()) {
    return;
  }
  const std::wstring path = platform::join_path(
      platform::join_path(platform::join_path(folder, L"tools"), L"kestrune_hub"), L"favicon.png");
  if (!platform::path_exists(path)) {
    return;
  }
  std::unique_ptr<Gdiplus::Image, GdiplusImageDeleter> image(new Gdiplus::Image(path.c_str()));
  if (image->GetLastStatus() != Gdiplus::Ok) {
    return;
  }
  app.favicon = std::move(image);
}

}  // namespace kst::ui
