// The palette the windows wear: high contrast switched on and off while the
// Hub runs, the "Open with" menu drawn by the Hub, the archive details window,
// and the title bar request where the window manager lacks it. Pictures go to
// the test's build folder under screenshots\.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/editor_record.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "ui/archive_details_dialog.h"
#include "ui/hub_app.h"
#include "ui/release_dialog.h"
#include "ui/theme_palette.h"
#include "ui/window_theme.h"
#include "ui_test_support.h"
// After windows.h (through the headers above): GDI+ writes the logo file.
#include "ui/gdiplus_api.h"

namespace kst::testing {
namespace {

using ui::HubApp;

// Where the screenshot test's geometry puts the cards at 96 DPI (see
// screenshot_test.cpp): the project list's client area starts at (220, 200),
// items are 76 pixels high, cards inset by 6 and 4.
constexpr int kCardLeft = 220 + 6;
int card_top(int item) { return 200 + item * 76 + 4; }

#define EXPECT_PIXEL(capture, x, y, colour) \
  EXPECT_EQ(colour_text(colour), colour_text((capture).pixel((x), (y)))) << "at " << (x) << "," << (y)

void save_shot(const ClientCapture& picture, const wchar_t* file) {
  const std::wstring folder = platform::join_path(platform::executable_folder(), L"screenshots");
  make_directories(folder);
  EXPECT_TRUE(picture.save_png(platform::join_path(folder, file)));
}

// Switches high contrast for the test's length: with the system's own
// setting where it can be switched (it cannot under Wine), else through the
// palette's override; then tells the windows, as the system tells them.
class HighContrastSwitch {
 public:
  HighContrastSwitch() = default;
  ~HighContrastSwitch() {
    if (switched_system_) {
      set_system(false);
    }
    ui::override_high_contrast(std::nullopt);
  }
  HighContrastSwitch(const HighContrastSwitch&) = delete;
  HighContrastSwitch& operator=(const HighContrastSwitch&) = delete;

  void set(bool on, std::initializer_list<HWND> windows) {
    ui::override_high_contrast(std::nullopt);
    if (set_system(on) && ui::high_contrast_on() == on) {
      switched_system_ = on;
    } else {
      ui::override_high_contrast(on);
    }
    for (const HWND window : windows) {
      SendMessageW(window, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
      SendMessageW(window, WM_SYSCOLORCHANGE, 0, 0);
    }
  }

 private:
  // Not written to the user's profile: it ends with the session at the latest.
  static bool set_system(bool on) {
    HIGHCONTRASTW setting = {};
    setting.cbSize = sizeof(setting);
    setting.dwFlags = on ? HCF_HIGHCONTRASTON : 0;
    return SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof(setting), &setting, 0) != FALSE;
  }

  bool switched_system_ = false;
};

class ThemeTest : public ::testing::Test {
 protected:
  ThemeTest() : appdata_(L"APPDATA", temp_ / L"AppData") {}
  void TearDown() override {
    app_.reset();
    pump_messages();
  }

  // A Hub with a ready project, one whose badge warns, and two editors; the first
  // project is selected and the keyboard is on its list.
  void start_hub() {
    const std::wstring ready_project = temp_ / L"Projects/Space Shooter";
    const std::wstring missing_project = temp_ / L"Projects/Crystal Caves";
    write_project(ready_project, "Space Shooter", "4.3");
    app_ = std::make_unique<HubApp>(GetModuleHandleW(nullptr));
    app_->dialogs = script_.dialogs();
    ASSERT_TRUE(app_->create_main_window(SW_SHOWNORMAL));
    std::wstring error;
    ASSERT_TRUE(app_->state.register_engine(stage_editor_copy(temp_ / L"Editors/Kestrune 4.3"), error));
    ASSERT_TRUE(app_->state.register_engine(stage_editor_copy(temp_ / L"Editors/Kestrune 4.4"), error));
    ASSERT_TRUE(app_->state.register_project(ready_project, error));
    write_project(missing_project, "Crystal Caves", "4.1");
    ASSERT_TRUE(app_->state.register_project(missing_project, error));
    std::filesystem::remove_all(platform::to_path(missing_project));
    app_->state.check_catalogue();
    app_->refresh_lists();
    app_->select_project(0);
    ASSERT_EQ(0u, app_->selected_project());
    SetForegroundWindow(app_->main_window);
    SetFocus(app_->projects().list());
  }

  ClientCapture capture(HWND window, const wchar_t* file) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump_messages(300);
    ClientCapture picture(window);
    save_shot(picture, file);
    return picture;
  }

  TempDir temp_;
  ScopedEnvironmentVariable appdata_;
  DialogScript script_;
  std::unique_ptr<HubApp> app_;
};

TEST_F(ThemeTest, HighContrastPaintsInTheSystemColoursAndTheDarkThemeComesBack) {
  start_hub();
  ASSERT_FALSE(HasFatalFailure());
  HighContrastSwitch contrast;
  contrast.set(true, {app_->main_window});

  const ClientCapture shot = capture(app_->main_window, L"projects-page-high-contrast.png");
  const int w = shot.width();
  const int h = shot.height();
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF highlight_text = GetSysColor(COLOR_HIGHLIGHTTEXT);
  const COLORREF button_face = GetSysColor(COLOR_BTNFACE);
  // The page and the sidebar on the window colour, parted by a line in the text colour.
  EXPECT_PIXEL(shot, 197, h / 2, window);
  EXPECT_PIXEL(shot, 5, h / 2, window);
  EXPECT_PIXEL(shot, 196, h / 2, text);
  // The active page's button and the primary "Open" in the highlight; the
  // secondary "Remove" in the button face.
  EXPECT_PIXEL(shot, 26, 150, highlight);
  EXPECT_PIXEL(shot, w - 264 + 3, 99, highlight);
  EXPECT_PIXEL(shot, w - 184 + 3, 99, button_face);
  // The selected card in the highlight, with the focus mark in its text's
  // colour just inside its edge.
  EXPECT_PIXEL(shot, kCardLeft + 5, card_top(0) + 5, highlight);
  EXPECT_PIXEL(shot, kCardLeft + 2, card_top(0) + 30, highlight_text);
  EXPECT_PIXEL(shot, kCardLeft + 30, card_top(0) + 2, highlight_text);
  // The card at rest: the window colour framed in the text colour.
  EXPECT_PIXEL(shot, kCardLeft + 5, card_top(1) + 5, window);
  EXPECT_PIXEL(shot, kCardLeft, card_top(1) + 30, text);
  // Both badges in the text's colour; the warning one (MISSING) framed, the
  // READY one not.
  EXPECT_PIXEL(shot, kCardLeft + 13, card_top(1) + 44, text);
  EXPECT_PIXEL(shot, kCardLeft + 13, card_top(0) + 44, highlight);
  EXPECT_TRUE(shot.contains_colour({kCardLeft + 16, card_top(0) + 36, kCardLeft + 110, card_top(0) + 56},
                                   highlight_text));

  // Off again: the dark theme's own colours are back at once.
  contrast.set(false, {app_->main_window});
  const ui::Palette dark = ui::dark_palette();
  const ClientCapture back = capture(app_->main_window, L"projects-page-after-high-contrast.png");
  EXPECT_PIXEL(back, 197, h / 2, dark.background);
  EXPECT_PIXEL(back, 5, h / 2, dark.sidebar);
  EXPECT_PIXEL(back, 26, 150, dark.accent);
  EXPECT_PIXEL(back, w - 264 + 3, 99, dark.accent);
  EXPECT_PIXEL(back, kCardLeft + 5, card_top(0) + 5, dark.selection);
  EXPECT_PIXEL(back, kCardLeft, card_top(1) + 30, dark.card_border);
  EXPECT_TRUE(back.contains_colour({kCardLeft + 16, card_top(1) + 36, kCardLeft + 110, card_top(1) + 56},
                                   dark.badge_warning));
}

TEST_F(ThemeTest, TheInstallDialogFollowsHighContrastWhileItIsOpen) {
  start_hub();
  ASSERT_FALSE(HasFatalFailure());
  // Nothing answers there: the list shows the failure, nothing waits.
  app_->state.feed.api_base_url = L"http://127.0.0.1:9/";
  HighContrastSwitch contrast;
  bool checked = false;
  ASSERT_TRUE(run_in_release_dialog([this] { send_command(app_->main_window, ui::kInstallEditorId); },
                                    [&](HWND dialog) {
                                      contrast.set(true, {app_->main_window, dialog});
                                      const ClientCapture lit =
                                          capture(dialog, L"install-dialog-high-contrast.png");
                                      EXPECT_PIXEL(lit, 3, 3, GetSysColor(COLOR_WINDOW));
                                      contrast.set(false, {app_->main_window, dialog});
                                      const ClientCapture dark = capture(dialog, L"install-dialog-dark.png");
                                      EXPECT_PIXEL(dark, 3, 3, ui::dark_palette().background);
                                      checked = true;
                                    }));
  EXPECT_TRUE(checked);
}

// The menu that shows, captured from inside its own loop; the keys that
// choose an item are posted as the keyboard would send them.
struct MenuVisit {
  int ticks = 0;
  bool captured = false;
  RECT first_item = {};
  RECT second_item = {};
  std::unique_ptr<ClientCapture> shot;
};
MenuVisit* current_menu_visit = nullptr;

void post_key(HWND window, WPARAM key) {
  PostMessageW(window, WM_KEYDOWN, key, 1);
  PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
}

void CALLBACK visit_menu(HWND, UINT, UINT_PTR timer, DWORD) {
  MenuVisit& visit = *current_menu_visit;
  const HWND menu_window = FindWindowW(L"#32768", nullptr);
  if (menu_window == nullptr || !IsWindowVisible(menu_window)) {
    return;
  }
  ++visit.ticks;
  if (visit.ticks == 1) {
    // Down twice: the first item, then the second one is hot.
    post_key(menu_window, VK_DOWN);
    post_key(menu_window, VK_DOWN);
    return;
  }
  if (visit.ticks < 4) {
    return;
  }
  KillTimer(nullptr, timer);
  const auto menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, MN_GETHMENU, 0, 0));
  GetMenuItemRect(nullptr, menu, 0, &visit.first_item);
  GetMenuItemRect(nullptr, menu, 1, &visit.second_item);
  MapWindowPoints(nullptr, menu_window, reinterpret_cast<POINT*>(&visit.first_item), 2);
  MapWindowPoints(nullptr, menu_window, reinterpret_cast<POINT*>(&visit.second_item), 2);
  visit.shot = std::make_unique<ClientCapture>(menu_window);
  save_shot(*visit.shot, L"open-with-menu.png");
  visit.captured = true;
  post_key(menu_window, VK_RETURN);
}

TEST_F(ThemeTest, TheOpenWithMenuIsDrawnInThePaletteAndTheKeyboardChoosesInIt) {
  start_hub();
  ASSERT_FALSE(HasFatalFailure());
  // The first editor is the chosen one: its item carries the check mark.
  script_.menu_answers = {ui::kEngineMenuFirstId};
  send_command(app_->main_window, ui::kEngineSelectorId);
  ASSERT_EQ(0, app_->open_with_engine());
  ASSERT_EQ(1u, script_.menus.size());
  ASSERT_EQ(2u, script_.menus[0].items.size());
  EXPECT_TRUE(script_.menus[0].items[0].owner_drawn);
  EXPECT_EQ(L"Kestrune 4.3", script_.menus[0].items[0].text);

  // The real menu, driven by the keyboard.
  const ui::UiDialogs scripted = app_->dialogs;
  app_->dialogs.track_popup_menu = ui::system_ui_dialogs().track_popup_menu;
  MenuVisit visit;
  current_menu_visit = &visit;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, visit_menu);
  send_command(app_->main_window, ui::kEngineSelectorId);
  KillTimer(nullptr, timer);
  current_menu_visit = nullptr;
  ASSERT_TRUE(visit.captured);
  EXPECT_EQ(1, app_->open_with_engine()) << "Down, Down, Enter chooses the second editor";

  const ui::Palette dark = ui::dark_palette();
  const ClientCapture& shot = *visit.shot;
  const RECT& first = visit.first_item;
  const RECT& second = visit.second_item;
  EXPECT_GT(first.bottom - first.top, 16);
  // The first item at rest on the dark face, its check mark and text in the text colour.
  EXPECT_PIXEL(shot, first.right - 3, first.top + 2, dark.button_face);
  EXPECT_TRUE(shot.contains_colour({first.left, first.top, first.left + 28, first.bottom}, dark.text));
  EXPECT_TRUE(shot.contains_colour({first.left + 28, first.top, first.right, first.bottom}, dark.text));
  // The hot second item in the selection colour, with no check mark.
  EXPECT_PIXEL(shot, second.right - 3, second.top + 2, dark.selection);
  EXPECT_FALSE(shot.contains_colour({second.left, second.top, second.left + 28, second.bottom}, dark.text));
  // The menu's own margins are dark too: nothing of the system's menu colour shows.
  EXPECT_FALSE(shot.contains_colour({0, 0, shot.width(), shot.height()}, GetSysColor(COLOR_MENU)));

  // In high contrast the menu is the system's own.
  HighContrastSwitch contrast;
  contrast.set(true, {app_->main_window});
  app_->dialogs = scripted;
  script_.menu_answers = {0};
  send_command(app_->main_window, ui::kEngineSelectorId);
  ASSERT_EQ(2u, script_.menus.size());
  EXPECT_FALSE(script_.menus[1].items[0].owner_drawn);
  EXPECT_TRUE(script_.menus[1].items[1].checked);
}

// The archive details window, captured while it is up, then cancelled.
struct DetailsVisit {
  int ticks = 0;
  std::unique_ptr<ClientCapture> shot;
  RECT digest_edit = {};
  const wchar_t* file = nullptr;
};
DetailsVisit* current_details_visit = nullptr;

void CALLBACK visit_details(HWND, UINT, UINT_PTR timer, DWORD) {
  DetailsVisit& visit = *current_details_visit;
  const HWND found = FindWindowW(ui::kArchiveDetailsClassName, nullptr);
  if (found == nullptr || !IsWindowVisible(found) || ++visit.ticks < 3) {
    return;
  }
  KillTimer(nullptr, timer);
  RedrawWindow(found, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  visit.shot = std::make_unique<ClientCapture>(found);
  save_shot(*visit.shot, visit.file);
  // The digest's box: the version's has the keyboard, its text selected.
  const HWND edit = GetDlgItem(found, ui::kArchiveDigestEditId);
  GetWindowRect(edit, &visit.digest_edit);
  MapWindowPoints(nullptr, found, reinterpret_cast<POINT*>(&visit.digest_edit), 2);
  PostMessageW(found, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(ThemeTest, TheArchiveDetailsWindowWearsThePalette) {
  start_hub();
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    bool high_contrast;
    const wchar_t* file;
  };
  for (const Case& c : {Case{false, L"install-from-file-details-dark.png"},
                        Case{true, L"install-from-file-details-high-contrast.png"}}) {
    HighContrastSwitch contrast;
    contrast.set(c.high_contrast, {app_->main_window});
    const ui::Palette colours = ui::current_palette();
    ASSERT_EQ(c.high_contrast, colours.high_contrast);
    DetailsVisit visit;
    visit.file = c.file;
    current_details_visit = &visit;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, visit_details);
    const ui::ArchiveDetailsRequest request{app_->main_window,
                                            temp_ / L"Downloads/kestrune-4.2.3-stable.zip",
                                            {L"4.2.3-stable", std::wstring(64, L'e')}};
    ui::ArchiveDetails answer;
    EXPECT_FALSE(ui::ask_archive_details_in_window(request, answer));
    KillTimer(nullptr, timer);
    current_details_visit = nullptr;
    ASSERT_TRUE(visit.shot != nullptr);
    const ClientCapture& shot = *visit.shot;
    const RECT& edit = visit.digest_edit;
    // The background, the labels' text on it, the edit box's face and text.
    EXPECT_PIXEL(shot, 3, 3, colours.background);
    EXPECT_PIXEL(shot, shot.width() - 3, shot.height() - 3, colours.background);
    EXPECT_TRUE(shot.contains_colour({16, 16, 400, 36}, colours.text));
    EXPECT_PIXEL(shot, edit.right - 6, (edit.top + edit.bottom) / 2, colours.panel);
    EXPECT_TRUE(
        shot.contains_colour({edit.left + 1, edit.top + 1, edit.left + 120, edit.bottom - 1}, colours.text));
  }
}

TEST(WindowThemeTest, TheTitleBarRequestIsAnsweredWhereTheWindowManagerLacksIt) {
  const HWND window = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(nullptr, window);
  // No such library, and a library without the call: the window stays as it is.
  EXPECT_EQ(ui::TitleBarOutcome::unavailable,
            ui::use_dark_title_bar(window, true, L"kst-no-such-library.dll"));
  EXPECT_EQ(ui::TitleBarOutcome::unavailable, ui::use_dark_title_bar(window, true, L"user32.dll"));
  EXPECT_TRUE(IsWindow(window));
  DestroyWindow(window);
}

// A square PNG of one colour at path; false when it could not be written.
bool write_logo_file(const std::wstring& path, COLORREF colour) {
  const Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
    return false;
  }
  // The PNG encoder of GDI+.
  const CLSID png_encoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
  bool saved = false;
  {
    Gdiplus::Bitmap picture(64, 64, PixelFormat32bppRGB);
    Gdiplus::Graphics graphics(&picture);
    graphics.Clear(Gdiplus::Color(255, GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    saved = picture.Save(path.c_str(), &png_encoder, nullptr) == Gdiplus::Ok;
  }
  Gdiplus::GdiplusShutdown(token);
  return saved;
}

// tools\kestrune_hub\favicon.png beside the test program while it lives: the
// file, and the folders it made for it when they are empty again.
class LogoFile {
 public:
  explicit LogoFile(COLORREF colour) {
    const std::wstring tools = platform::join_path(platform::executable_folder(), L"tools");
    const std::wstring folder = platform::join_path(tools, L"kestrune_hub");
    for (const std::wstring& made : {tools, folder}) {
      if (!std::filesystem::exists(platform::to_path(made))) {
        make_directories(made);
        made_.push_back(made);
      }
    }
    path_ = platform::join_path(folder, L"favicon.png");
    written_ = !std::filesystem::exists(platform::to_path(path_)) && write_logo_file(path_, colour);
  }
  ~LogoFile() {
    std::error_code ignored;
    if (written_) {
      std::filesystem::remove(platform::to_path(path_), ignored);
    }
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
      std::filesystem::remove(platform::to_path(*made), ignored);  // only when empty
    }
  }
  LogoFile(const LogoFile&) = delete;
  LogoFile& operator=(const LogoFile&) = delete;

  bool written() const { return written_; }

 private:
  std::wstring path_;
  std::vector<std::wstring> made_;
  bool written_ = false;
};

// The sidebar shows the logo file beside the program when there is one
// (drawn with GDI+, which the window loads for it), the program's icon when
// there is none.
TEST(SidebarLogoTest, TheLogoFileIsDrawnWhereTheIconIsOtherwise) {
  TempDir temp;
  const ScopedEnvironmentVariable appdata(L"APPDATA", temp / L"AppData");
  // The logo's place at 96 DPI (main_window_layout.cpp): 28 pixels square at (24, 28).
  constexpr int kLogoMiddleX = 24 + 14;
  constexpr int kLogoMiddleY = 28 + 14;
  const COLORREF logo_colour = RGB(0x12, 0xC4, 0x5A);
  const auto logo_pixel = [] {
    HubApp app(GetModuleHandleW(nullptr));
    EXPECT_TRUE(app.create_main_window(SW_SHOWNORMAL));
    RedrawWindow(app.main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    pump_messages(300);
    return ClientCapture(app.main_window).pixel(kLogoMiddleX, kLogoMiddleY);
  };

  EXPECT_NE(colour_text(logo_colour), colour_text(logo_pixel()));
  const LogoFile logo(logo_colour);
  ASSERT_TRUE(logo.written());
  EXPECT_EQ(colour_text(logo_colour), colour_text(logo_pixel()));
}

}  // namespace
}  // namespace kst::testing
