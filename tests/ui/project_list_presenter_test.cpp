// Where the Projects page places its search box and column headers: the
// search text in the middle of its box, and the headers' titles over the
// texts the cards draw, at every scale.
#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"
// After windows.h: the header messages.
#include <commctrl.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>

#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "ui/dpi_scale.h"
#include "ui/hub_app.h"
#include "ui/main_window_layout.h"
#include "ui/theme_palette.h"
#include "ui_test_support.h"

namespace kst::testing {
namespace {

using ui::HubApp;

class ProjectListGeometryTest : public ::testing::Test {
 protected:
  ProjectListGeometryTest() : appdata_(L"APPDATA", temp_ / L"AppData") {}
  void TearDown() override {
    app_.reset();
    pump_messages();
  }

  // A Hub with one project, selected.
  void start_hub() {
    const std::wstring project = temp_ / L"Projects/Nebula Run";
    write_project(project, "Nebula Run", "4.3");
    app_ = std::make_unique<HubApp>(GetModuleHandleW(nullptr));
    app_->dialogs = script_.dialogs();
    ASSERT_TRUE(app_->create_main_window(SW_SHOWNORMAL));
    std::wstring error;
    ASSERT_TRUE(app_->state.register_project(project, error));
    app_->refresh_lists();
    app_->select_project(0);
  }

  // What the system sends when the window moves to a screen of this scale.
  void move_to_dpi(int dpi) {
    RECT suggested = {0, 0, ui::scale_to_dpi(ui::kMainWindowWidth, dpi),
                      ui::scale_to_dpi(ui::kMainWindowHeight, dpi)};
    SendMessageW(app_->main_window, ui::kDpiChangedMessage, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    pump_messages();
  }

  // A child's rectangle in the main window's client coordinates.
  RECT in_window(HWND child, RECT rect) const {
    MapWindowPoints(child, app_->main_window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }

  TempDir temp_;
  ScopedEnvironmentVariable appdata_;
  DialogScript script_;
  std::unique_ptr<HubApp> app_;
};

// The leftmost and the rightmost pixel in the area that is not one of the
// background colours: where a text drawn there starts and ends; -1 for none.
struct Ink {
  int left = -1;
  int right = -1;
};
Ink ink_in(const ClientCapture& shot, const RECT& area, std::initializer_list<COLORREF> backgrounds) {
  Ink ink;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const COLORREF colour = shot.pixel(x, y);
      if (std::find(backgrounds.begin(), backgrounds.end(), colour) != backgrounds.end()) {
        continue;
      }
      ink.left = ink.left < 0 ? x : std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
    }
  }
  return ink;
}

// Each title starts (the version's ends) where the cards' texts do: "Name"
// over the project's name, "Path" over its path, "Version" right-aligned
// over its version, within two pixels of the letters' own side bearings.
TEST_F(ProjectListGeometryTest, TheColumnTitlesStandOverTheCardsTextsAtEveryScale) {
  start_hub();
  const ui::Palette colours = ui::dark_palette();
  const HWND header = app_->projects().header();
  const HWND list = app_->projects().list();
  for (const int dpi : {96, 120, 144, 192}) {
    move_to_dpi(dpi);
    const auto s = [dpi](int length) { return ui::scale_to_dpi(length, dpi); };
    RedrawWindow(app_->main_window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump_messages(300);
    const ClientCapture shot(app_->main_window);

    // The titles, in item order Name, Version, Path; each searched inside its item.
    RECT items[3] = {};
    for (int i = 0; i < 3; ++i) {
      SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&items[i]));
      items[i] = in_window(header, items[i]);
      InflateRect(&items[i], -1, -2);  // not the dividers
    }
    const std::initializer_list<COLORREF> header_colours = {colours.header, colours.border};
    const Ink name_title = ink_in(shot, items[0], header_colours);
    const Ink version_title = ink_in(shot, items[1], header_colours);
    const Ink path_title = ink_in(shot, items[2], header_colours);

    // The selected card's texts: the first line holds the name (left) and
    // the version (right), the second the badge and then the path.
    RECT row = {};
    SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    row = in_window(list, row);
    const LONG card_left = row.left + s(6);
    const LONG card_right = row.right - s(6);
    const LONG top = row.top + s(4);
    const std::initializer_list<COLORREF> card_colours = {colours.selection, colours.accent};
    const Ink name =
        ink_in(shot, {card_left + 2, top + s(10), (card_left + card_right) / 2, top + s(30)}, card_colours);
    const Ink version =
        ink_in(shot, {(card_left + card_right) / 2, top + s(10), card_right - 2, top + s(30)}, card_colours);
    const Ink path =
        ink_in(shot, {card_left + s(112), top + s(36), card_right - 2, top + s(56)}, card_colours);

    ASSERT_GE(name_title.left, 0) << "at " << dpi << " DPI";
    ASSERT_GE(name.left, 0) << "at " << dpi << " DPI";
    EXPECT_NEAR(name.left, name_title.left, 2) << "Name at " << dpi << " DPI";
    EXPECT_NEAR(path.left, path_title.left, 2) << "Path at " << dpi << " DPI";
    EXPECT_NEAR(version.right, version_title.right, 2) << "Version at " << dpi << " DPI";
  }
}

// The search box's text stands in the middle of the framed box at every
// scale: its first letter is as far from the frame's top as its line's
// bottom is from the frame's bottom (a pixel either way for rounding).
TEST_F(ProjectListGeometryTest, TheSearchTextSitsInTheMiddleOfItsBoxAtEveryScale) {
  start_hub();
  const HWND search = app_->projects().search_box();
  SetWindowTextW(search, L"Space");
  for (const int dpi : {96, 120, 144, 192}) {
    move_to_dpi(dpi);
    RECT client = {};
    GetClientRect(app_->main_window, &client);
    // The search box does not depend on the "Open with" label's width.
    const ui::MainWindowLayout at = ui::main_window_layout(client.right, client.bottom, dpi);
    const RECT& box = at.search_box;

    const LRESULT position = SendMessageW(search, EM_POSFROMCHAR, 0, 0);
    POINT letter = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    MapWindowPoints(search, app_->main_window, &letter, 1);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(search, WM_GETFONT, 0, 0));
    const LONG line = ui::measure_text(font, L"Space").cy;
    const LONG above = letter.y - box.top;
    const LONG below = box.bottom - (letter.y + line);
    EXPECT_NEAR(above, below, 1) << "at " << dpi << " DPI: the text starts " << above
                                 << " below the top, ends " << below << " above the bottom";
    // The box keeps its place: the edit stays inside the frame drawn around it.
    RECT edit = {};
    GetWindowRect(search, &edit);
    MapWindowPoints(nullptr, app_->main_window, reinterpret_cast<POINT*>(&edit), 2);
    EXPECT_GE(edit.top, box.top);
    EXPECT_LE(edit.bottom, box.bottom);
    EXPECT_EQ(box.left, edit.left);
    EXPECT_EQ(box.right, edit.right);
    // A click on the box's face above the edit is a click in the box.
    SetFocus(app_->projects().list());
    ASSERT_GT(edit.top, box.top);
    SendMessageW(app_->main_window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(box.left + 40, box.top));
    EXPECT_EQ(search, GetFocus()) << "at " << dpi << " DPI";
  }
}

}  // namespace
}  // namespace kst::testing
