#include "ui_test_support.h"

#include <commctrl.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/paths.h"
#include "platform/text.h"
#include "support/temp_dir.h"
#include "ui/gdi_objects.h"
#include "ui/gdiplus_api.h"
#include "ui/modal_dialog_loop.h"
#include "ui/release_dialog.h"

namespace kst::testing {

ui::UiDialogs DialogScript::dialogs() {
  ui::UiDialogs seam;
  // Each lambda captures this and records the request before answering, so a prompt is logged even
  // when its queue is empty; here an empty queue answers IDCANCEL.
  seam.show_message = [this](const ui::MessageBoxRequest& request) {
    messages.push_back(request);
    if (message_answers.empty()) {
      return IDCANCEL;
    }
    const int answer = message_answers.front();
    message_answers.pop_front();
    return answer;
  };
  // A false answer leaves folder as the caller passed it.
  seam.pick_folder = [this](const ui::FolderPickerRequest& request, std::wstring& folder) {
    folder_requests.push_back(request);
    if (folders.empty()) {
      return false;
    }
    folder = folders.front();
    folders.pop_front();
    return true;
  };
  seam.pick_open_file = [this](const ui::OpenFileRequest& request, std::wstring& path) {
    file_requests.push_back(request);
    if (files.empty()) {
      return false;
    }
    path = files.front();
    files.pop_front();
    return true;
  };
  seam.ask_archive_details = [this](const ui::ArchiveDetailsRequest& request, ui::ArchiveDetails& details) {
    archive_requests.push_back(request);
    if (archive_answers.empty()) {
      return false;
    }
    details = archive_answers.front();
    archive_answers.pop_front();
    return true;
  };
  seam.choose = [this](const ui::ChoiceRequest& request) {
    choices.push_back(request);
    if (choice_answers.empty()) {
      return ui::kNoChoice;
    }
    const int answer = choice_answers.front();
    choice_answers.pop_front();
    return answer;
  };
  // Each item of the real menu is read by position (TRUE), so tests can check id, text, check mark
  // and owner-draw flag; with no queued answer the menu returns 0.
  seam.track_popup_menu = [this](const ui::PopupMenuRequest& request) {
    MenuShown shown{request.owner, request.x, request.y, request.flags, {}};
    const int count = GetMenuItemCount(request.menu);
    for (int i = 0; i < count; ++i) {
      // Item text is cut to this 256-character buffer, and the buffer is zeroed again for every
      // item.
      std::array<wchar_t, 256> text = {};
      MENUITEMINFOW info = {};
      info.cbSize = sizeof(info);
      info.fMask = MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_FTYPE;
      info.dwTypeData = text.data();
      info.cch = static_cast<UINT>(text.size());
      GetMenuItemInfoW(request.menu, static_cast<UINT>(i), TRUE, &info);
      shown.items.push_back(
          {info.wID, text.data(), (info.fState & MFS_CHECKED) != 0, (info.fType & MFT_OWNERDRAW) != 0});
    }
    menus.push_back(shown);
    if (menu_answers.empty()) {
      return 0;
    }
    const int answer = menu_answers.front();
    menu_answers.pop_front();
    return answer;
  };
  return seam;
}

void pump_messages(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    MSG message = {};
    // Quit messages are taken off the queue but never dispatched; the do-while runs at least one
    // round even for 0 ms, and 50 ms gives about five 10 ms rounds.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
}

void send_command(HWND window, int id, int notification) {
  // The control's own handle goes in lParam, as with a real click; GetDlgItem gives null for an id
  // with no child.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, notification),
               reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// done() is checked before each 20 ms pump; on timeout it is asked once more, so a condition met
// during the last pump still counts.
bool pump_until(const std::function<bool()>& done, int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return done();
    }
    pump_messages(20);
  }
  return true;
}

namespace {

// The scenario waiting for the dialog; a thread timer hands it over from
// inside the dialog's modal loop.
struct DialogVisit {
  // Points at the caller's std::function and is valid only while run_in_release_dialog is running.
  const std::function<void(HWND)>* scenario = nullptr;
  bool found = false;
};
// There is one shared slot, so only one visit can be pending at a time.
DialogVisit* pending_visit = nullptr;

// The timer kills itself and clears pending_visit first, so it runs once; if no window of the
// dialog's class exists at that tick, the visit ends with found false.
void CALLBACK visit_release_dialog(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  DialogVisit* visit = pending_visit;
  pending_visit = nullptr;
  const HWND dialog = FindWindowW(ui::kReleaseDialogClassName, nullptr);
  if (visit == nullptr || dialog == nullptr) {
    return;
  }
  visit->found = true;
  (*visit->scenario)(dialog);
  // The close request is ignored while an install runs: ask until it is over.
  pump_until([dialog] {
    if (IsWindow(dialog)) {
      SendMessageW(dialog, WM_CLOSE, 0, 0);
    }
    return !IsWindow(dialog);
  });
  if (IsWindow(dialog)) {
    DestroyWindow(dialog);
  }
}

}  // namespace

// pending_visit must be set before SetTimer and open(): the timer fires from the modal loop open()
// enters, on this thread. If it never fired, it is killed and the pointer cleared so nothing
// refers to the stack-local visit afterwards.
bool run_in_release_dialog(const std::function<void()>& open,
                           const std::function<void(HWND dialog)>& scenario) {
  DialogVisit visit;
  visit.scenario = &scenario;
  pending_visit = &visit;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, visit_release_dialog);
  open();
  if (pending_visit != nullptr) {
    KillTimer(nullptr, timer);
    pending_visit = nullptr;
  }
  return visit.found;
}

std::wstring window_text(HWND window) {
  std::array<wchar_t, 1024> buffer = {};
  // Text longer than the 1024-character buffer is cut off; a length of 0 or less gives an empty
  // string.
  const int length = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
  return std::wstring(buffer.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}

void write_project(const std::wstring& folder, const std::string& name, const std::string& version) {
  // For name "Demo" and version "4.2" the feature line reads
  // config/features=PackedStringArray("4.2", "Forward Plus").
  std::string text = "; Engine configuration file.\n\n[application]\n\nconfig/name=\"" + name + "\"\n";
  if (!version.empty()) {
    text += "config/features=PackedStringArray(\"" + version + "\", \"Forward Plus\")\n";
  }
  write_file(platform::join_path(folder, L"project.godot"), text);
}

// A client rect has left and top at 0, so right and bottom are the size. A zero-area window leaves
// pixels_ empty: pixel() then answers CLR_INVALID and save_png false.
ClientCapture::ClientCapture(HWND window) {
  RECT client = {};
  GetClientRect(window, &client);
  width_ = client.right;
  height_ = client.bottom;
  if (width_ <= 0 || height_ <= 0) {
    return;
  }
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = -height_;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HDC window_dc = GetDC(window);
  ui::UniqueMemoryDc memory_dc(CreateCompatibleDC(window_dc));
  // bits points into memory owned by the DIB section, so the pixels must be copied out before
  // bitmap is destroyed at the end of the constructor.
  ui::UniqueBitmap bitmap(CreateDIBSection(window_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (memory_dc && bitmap && bits != nullptr) {
    const ui::SelectObjectGuard select(memory_dc.get(), bitmap.get());
    BitBlt(memory_dc.get(), 0, 0, width_, height_, window_dc, 0, 0, SRCCOPY);
    // Makes sure the BitBlt has finished before the CPU reads bits.
    GdiFlush();
    const auto* source = static_cast<const std::uint32_t*>(bits);
    pixels_.assign(source, source + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  }
  ReleaseDC(window, window_dc);
}

COLORREF ClientCapture::pixel(int x, int y) const {
  // Answers CLR_INVALID for any point outside the capture or when nothing was captured.
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty()) {
    return CLR_INVALID;
  }
  const std::uint32_t value =
      pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
  // COLORREF stores red in the low byte, so the channels are swapped: 0x00FF8000 becomes
  // RGB(255,128,0).
  return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// The rectangle is half-open, so right and bottom are excluded; an empty or inverted rectangle
// gives false.
bool ClientCapture::contains_colour(const RECT& area, COLORREF colour) const {
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (pixel(x, y) == colour) {
        return true;
      }
    }
  }
  return false;
}

bool ClientCapture::save_png(const std::wstring& path) const {
  if (pixels_.empty()) {
    return false;
  }
  // GDI+ is started and shut down within each call.
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
    return false;
  }
  // The PNG encoder of GDI+.
  const CLSID png_encoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
  bool saved = false;
  {
    // The inner scope destroys picture, which wraps pixels_ with stride width*4 (top row first),
    // before GdiplusShutdown runs.
    Gdiplus::Bitmap picture(width_, height_, width_ * 4, PixelFormat32bppRGB,
                            reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(pixels_.data())));
    saved = picture.Save(path.c_str(), &png_encoder, nullptr) == Gdiplus::Ok;
  }
  Gdiplus::GdiplusShutdown(token);
  return saved;
}

// For example, RGB(255,128,0) gives "255,128,0".
std::string colour_text(COLORREF colour) {
  if (colour == CLR_INVALID) {
    return "outside";
  }
  return std::to_string(GetRValue(colour)) + "," + std::to_string(GetGValue(colour)) + "," +
         std::to_string(GetBValue(colour));
}

namespace {

// Changes only this key's byte in the thread's keyboard state; 0x80 is the down bit that
// GetKeyState reports.
void hold(int key, bool down) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[key] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

}  // namespace

// Modifiers are set before the key and released before pump(), so handlers reached directly see
// Ctrl/Shift down, but posted follow-up messages see them up. The key-up lParam sets repeat count
// 1 plus the previous-state and transition bits.
void KeyboardDriver::press(UINT key, bool control, bool shift) {
  hold(VK_CONTROL, control);
  hold(VK_SHIFT, shift);
  deliver(WM_KEYDOWN, key, 1);
  deliver(WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  hold(VK_CONTROL, false);
  hold(VK_SHIFT, false);
  pump();
}

void KeyboardDriver::press_alt(wchar_t letter) {
  // Bit 29 is the context code for Alt held down; no matching key-up is sent.
  deliver(WM_SYSKEYDOWN, letter, static_cast<LPARAM>(1 | (1u << 29)));
  pump();
}

void KeyboardDriver::type(const std::wstring& text) {
  for (const wchar_t c : text) {
    // One WM_CHAR per UTF-16 code unit, with no key-down or key-up around it.
    deliver(WM_CHAR, c, 1);
  }
  pump();
}

// While dialog_ is still a window, messages go through the modal dialog handler; otherwise
// messages the app does not handle are translated, which can post WM_CHAR for pump() to pick up.
void KeyboardDriver::handle(MSG& message) {
  if (dialog_ != nullptr && IsWindow(dialog_)) {
    ui::handle_modal_dialog_message(dialog_, message);
  } else if (!app_.handle_keyboard(message)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void KeyboardDriver::deliver(UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND focus = GetFocus();
  // The message is handled at once rather than posted; time and point stay zero.
  MSG msg = {focus != nullptr ? focus : GetActiveWindow(), message, wparam, lparam, 0, {}};
  handle(msg);
}

void KeyboardDriver::pump() {
  // Three drains, 10 ms apart, reach messages posted while earlier ones were being handled.
  for (int round = 0; round < 3; ++round) {
    MSG message = {};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message != WM_QUIT) {
        handle(message);
      }
    }
    Sleep(10);
  }
}

// Built by appending: GCC 12 warns falsely on chains of + here.
std::string manifest_json(const std::vector<FeedRelease>& releases,
                          const std::vector<FeedRelease>& pre_releases,
                          const std::vector<FeedRelease>& archive) {
  // Shape:
  // {"releases":[{"version":"…","url":"…","sha256":"…","recommended":true,"lts":false}],\n"pre_releases":[],\n"archive":[]}\n,
  // where an empty list gives [].
  std::string text = "{";
  const auto add_channel = [&text](const char* key, const std::vector<FeedRelease>& list) {
    text.append("\"").append(key).append("\":[");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const FeedRelease& release = list[i];
      text.append(i > 0 ? ",{" : "{");
      text.append("\"version\":\"").append(platform::wide_to_utf8(release.version));
      text.append("\",\"url\":\"").append(platform::wide_to_utf8(release.url));
      text.append("\",\"sha256\":\"").append(platform::wide_to_utf8(release.sha256));
      text.append("\",\"recommended\":").append(release.recommended ? "true" : "false");
      text.append(",\"lts\":").append(release.lts ? "true" : "false").append("}");
    }
    text.append("]");
  };
  add_channel("releases", releases);
  text.append(",\n");
  add_channel("pre_releases", pre_releases);
  text.append(",\n");
  add_channel("archive", archive);
  text.append("}\n");
  return text;
}

int row_count(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

std::wstring cell(HWND list, int row, int column) {
  std::array<wchar_t, 512> text = {};
  LVITEMW request = {};
  request.iSubItem = column;
  request.pszText = text.data();
  request.cchTextMax = static_cast<int>(text.size());
  // The row goes in wParam and the column in iSubItem; the zeroed buffer gives an empty string if
  // nothing is copied, and text is cut at 512 characters.
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&request));
  return text.data();
}

int selected_row(HWND list) {
  // A start of -1 searches from the first row and gives the first selected index, or -1.
  return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

}  // namespace kst::testing
