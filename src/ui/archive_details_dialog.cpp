/*
 * Runs a small modal window that asks for the version and the optional SHA-256 of a release
 * archive, and hands back the two texts when Install is pressed. ask_archive_details_in_window
 * builds an ArchiveDetailsWindow on the stack and calls run, which registers the class if needed,
 * creates the window with the object as its creation parameter, and pumps messages while the owner
 * is disabled. dispatch_to_owner routes each message to _handle_message: WM_CREATE builds the
 * controls, and Install, Cancel or closing all end in _finish, which reads the edit texts when
 * accepted and destroys the window.
 */
#include "ui/archive_details_dialog.h"

#include "ui/attached_window.h"
#include "ui/dpi_scale.h"
#include "ui/gdi_objects.h"
#include "ui/modal_dialog_loop.h"
#include "ui/theme_palette.h"
#include "ui/window_controls.h"
#include "ui/window_theme.h"

namespace kst::ui {

namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 250;
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU;
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kLabelStyle = kStaticStyle | SS_PATHELLIPSIS | SS_NOPREFIX;

class ArchiveDetailsWindow {
 public:
  explicit ArchiveDetailsWindow(const ArchiveDetailsRequest& request) : request_(request) {}

  // False when the class cannot be registered; otherwise accepted_, which only _finish sets.
  bool run(ArchiveDetails& details) {
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(request_.owner, GWLP_HINSTANCE));
    // Tells whether this call registered the class, so only that call unregisters it afterwards.
    bool registered_here = false;
    if (!register_window_class(instance, kArchiveDetailsClassName, &ArchiveDetailsWindow::procedure, nullptr,
                               GetSysColorBrush(COLOR_BTNFACE), registered_here)) {
      return false;
    }
    // The window opens on its owner's screen, at that screen's scale.
    dpi_ = window_dpi(request_.owner);
    fonts_ = create_ui_fonts(dpi_);
    _make_brushes();
    // For example, at 144 DPI the 540 by 250 window becomes 810 by 375.
    const int width = scale_to_dpi(kWidth, dpi_);
    const int height = scale_to_dpi(kHeight, dpi_);
    RECT owner_rect = {};
    GetWindowRect(request_.owner, &owner_rect);
    // Centred over the owner: an owner 1000 pixels wide at left 200 and a window 810 wide give x =
    // 200 + 95 = 295. A window larger than its owner gets a negative offset and overhangs it on
    // both sides.
    const int x = owner_rect.left + ((owner_rect.right - owner_rect.left) - width) / 2;
    const int y = owner_rect.top + ((owner_rect.bottom - owner_rect.top) - height) / 2;
    // The handle returned is not kept, because dispatch_to_owner stores it in window on
    // WM_NCCREATE, where this object is the creation parameter. WM_CREATE runs _create_controls
    // before this call returns, so version_edit_ exists for the lines below.
    CreateWindowExW(WS_EX_DLGMODALFRAME, kArchiveDetailsClassName, kArchiveDetailsTitle, kStyle, x, y, width,
                    height, request_.owner, nullptr, instance, this);
    if (window != nullptr) {
      apply_window_frame(window, current_palette());
      // Disabling the owner keeps input away from it while the dialog is up; it is enabled again
      // and brought to the front after the loop.
      EnableWindow(request_.owner, FALSE);
      ShowWindow(window, SW_SHOW);
      SetFocus(version_edit_);
      // Selects all of the proposed version so that typing replaces it.
      SendMessageW(version_edit_, EM_SETSEL, 0, -1);
      run_modal_dialog_loop(window);
      EnableWindow(request_.owner, TRUE);
      SetForegroundWindow(request_.owner);
    }
    if (registered_here) {
      UnregisterClassW(kArchiveDetailsClassName, instance);
    }
    // details is written only on Install, so after Cancel or close the caller's values stay as
    // they were.
    if (accepted_) {
      details = answer_;
    }
    return accepted_;
  }

  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return dispatch_to_owner(hwnd, message, wparam, lparam, &ArchiveDetailsWindow::window,
                             &ArchiveDetailsWindow::_handle_message);
  }

  // Public because dispatch_to_owner takes a pointer to this member; null before WM_NCCREATE and
  // after WM_NCDESTROY.
  HWND window = nullptr;

 private:
  void _create_controls() {
    const HFONT font = fonts_.regular.get();
    // Each control is created, given the regular font and placed at its rectangle scaled from 96
    // DPI to the window's DPI.
    const auto add = [this, font](const wchar_t* class_name, const std::wstring& text, DWORD style, int id,
                                  RECT at) {
      const HWND control = create_child_control(window, class_name, text.c_str(), style, id);
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      place_control(control, scale_rect(at, dpi_));
      return control;
    };
    add(L"STATIC", L"Archive: " + request_.archive_path, kLabelStyle, 0, rect_at(16, 16, 500, 20));
    add(L"STATIC", L"Version of the editor in this archive:", kLabelStyle, 0, rect_at(16, 48, 500, 18));
    // The edit boxes start with the proposed values; their handles are kept so _finish can read
    // them back.
    version_edit_ =
        add(L"EDIT", request_.proposed.version, kEditStyle, kArchiveVersionEditId, rect_at(16, 68, 500, 24));
    add(L"STATIC", L"SHA-256 of the archive (optional; checked when given):", kLabelStyle, 0,
        rect_at(16, 102, 500, 18));
    digest_edit_ =
        add(L"EDIT", request_.proposed.sha256, kEditStyle, kArchiveDigestEditId, rect_at(16, 122, 500, 24));
    add(L"BUTTON", L"Install", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK,
        rect_at(316, 166, 96, 30));
    add(L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL,
        rect_at(420, 166, 96, 30));
  }

  // The window's background and the edit boxes' face, in the palette.
  void _make_brushes() {
    const Palette colours = current_palette();
    // Called again on a settings or colour change, so both brushes follow the current palette.
    background_brush_ = make_solid_brush(colours.background);
    panel_brush_ = make_solid_brush(colours.panel);
  }

  // The texts must be read before DestroyWindow, because the edit boxes are destroyed with the
  // window.
  void _finish(bool accepted) {
    accepted_ = accepted;
    if (accepted) {
      answer_.version = control_text(version_edit_, 1024);
      answer_.sha256 = control_text(digest_edit_, 1024);
    }
    DestroyWindow(window);
  }

  LRESULT _handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_CREATE:
        _create_controls();
        return 0;
      case WM_COMMAND:
        // Only Install and Cancel end the dialog; other commands, such as the edit boxes'
        // notifications, go on to default processing.
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
          _finish(LOWORD(wparam) == IDOK);
          return 0;
        }
        break;
      // Closing from the caption or the system menu counts as Cancel.
      case WM_CLOSE:
        _finish(false);
        return 0;
      case WM_ERASEBKGND: {
        // The class's brush is the system's face colour: the palette's is painted here.
        RECT client = {};
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, background_brush_.get());
        return TRUE;
      }
      // Labels draw their text transparently over the palette's background brush, so they match
      // the window's fill.
      case WM_CTLCOLORSTATIC: {
        const HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, current_palette().text);
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(background_brush_.get());
      }
      // Edit boxes take the panel colour both behind their text and for the rest of their face.
      case WM_CTLCOLOREDIT: {
        const HDC dc = reinterpret_cast<HDC>(wparam);
        const Palette colours = current_palette();
        SetTextColor(dc, colours.text);
        SetBkColor(dc, colours.panel);
        return reinterpret_cast<LRESULT>(panel_brush_.get());
      }
      // After a theme or colour change, the brushes and frame are remade, and the window, its
      // frame and its children are repainted at once.
      case WM_SETTINGCHANGE:
      case WM_SYSCOLORCHANGE:
        _make_brushes();
        apply_window_frame(window, current_palette());
        RedrawWindow(window, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // A reference to the caller's request; it stays valid because the dialog lives only inside
  // ask_archive_details_in_window.
  const ArchiveDetailsRequest& request_;
  int dpi_ = kDefaultDpi;
  UiFonts fonts_;
  UniqueBrush background_brush_;
  UniqueBrush panel_brush_;
  HWND version_edit_ = nullptr;
  HWND digest_edit_ = nullptr;
  ArchiveDetails answer_;
  bool accepted_ = false;
};

}  // namespace

bool ask_archive_details_in_window(const ArchiveDetailsRequest& request, ArchiveDetails& details) {
  ArchiveDetailsWindow dialog(request);
  return dialog.run(details);
}

}  // namespace kst::ui
