#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/windows_api.h"
#include "ui/hub_app.h"
#include "ui/ui_dialogs.h"

// Helpers of the GUI tests: scripted answers for the dialogs seam, message
// pumping, reading controls, captures of a window, sample catalogue files.
namespace kst::testing {

// Answers the main window's prompts from queues and records what was asked.
// An empty queue answers "cancel".
struct DialogScript {
  std::vector<ui::MessageBoxRequest> messages;
  std::vector<ui::FolderPickerRequest> folder_requests;
  std::vector<ui::OpenFileRequest> file_requests;
  std::deque<int> message_answers;
  std::deque<std::wstring> folders;
  std::deque<std::wstring> files;
  std::vector<ui::ArchiveDetailsRequest> archive_requests;
  std::deque<ui::ArchiveDetails> archive_answers;
  // The questions asked with buttons of their own, and the choices to
  // answer them with (none left: the button that does nothing).
  std::vector<ui::ChoiceRequest> choices;
  std::deque<int> choice_answers;

  struct MenuItem {
    UINT id = 0;
    std::wstring text;
    bool checked = false;
    bool owner_drawn = false;
  };
  struct MenuShown {
    HWND owner = nullptr;
    int x = 0;
    int y = 0;
    UINT flags = 0;
    std::vector<MenuItem> items;
  };
  std::vector<MenuShown> menus;
  std::deque<int> menu_answers;

  // The seam, answering from this script (which must outlive it).
  ui::UiDialogs dialogs();
};

// A release of a test feed, and the manifest the releases API sends for
// three channels of them (each channel's array on one line).
struct FeedRelease {
  std::wstring version;
  std::wstring url;
  std::wstring sha256;
  bool recommended = false;
  bool lts = false;
};
std::string manifest_json(const std::vector<FeedRelease>& releases,
                          const std::vector<FeedRelease>& pre_releases,
                          const std::vector<FeedRelease>& archive);

// The install dialog's release list: its rows, a cell's text and the
// selected row (-1 for none).
int row_count(HWND list);
std::wstring cell(HWND list, int row, int column);
int selected_row(HWND list);

// Keys as the loop of the window under them delivers them: to the focused
// control (none focused: to the active window), through the main window's
// keyboard handling, or through the install dialog's loop while it is open;
// Ctrl and Shift held down when asked.
class KeyboardDriver {
 public:
  explicit KeyboardDriver(ui::HubApp& app, HWND dialog = nullptr) : app_(app), dialog_(dialog) {}

  void press(UINT key, bool control = false, bool shift = false);
  void press_alt(wchar_t letter);
  void type(const std::wstring& text);

 private:
  void handle(MSG& message);
  void deliver(UINT message, WPARAM wparam, LPARAM lparam);
  // What the posted messages the key caused do, through the same loop.
  void pump();

  ui::HubApp& app_;
  HWND dialog_;
};

// Handles every pending message of this thread, then waits a little and
// does it again, for about the given time. A quit message is dropped.
void pump_messages(int milliseconds = 50);

// Sends a command as a click (or another notification) of the control.
void send_command(HWND window, int id, int notification = 0);

std::wstring window_text(HWND window);

// Handles messages until done() holds or the time is up; done()'s last answer.
bool pump_until(const std::function<bool()>& done, int milliseconds = 60000);

// Drives the modal install dialog from inside its own message loop: open()
// opens it (for example with a click on "Install editor") and returns when
// the dialog is gone; scenario runs once the dialog is up, with its window.
// A dialog the scenario leaves open is closed afterwards, once an install it
// started has ended. False when no dialog appeared.
bool run_in_release_dialog(const std::function<void()>& open,
                           const std::function<void(HWND dialog)>& scenario);

// A fresh project folder holding a project.godot with this name and version
// tag; an empty version writes no feature line.
void write_project(const std::wstring& folder, const std::string& name, const std::string& version);

// An RGB picture of a window's client area.
class ClientCapture {
 public:
  explicit ClientCapture(HWND window);

  int width() const { return width_; }
  int height() const { return height_; }
  COLORREF pixel(int x, int y) const;

  // Some pixel of exactly this colour inside the rectangle.
  bool contains_colour(const RECT& area, COLORREF colour) const;

  // Writes the picture as a PNG; false on failure.
  bool save_png(const std::wstring& path) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;  // 0x00RRGGBB, top row first
};

// "R,G,B" of a colour, for readable failures.
std::string colour_text(COLORREF colour);

}  // namespace kst::testing
