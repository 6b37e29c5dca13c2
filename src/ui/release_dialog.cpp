#include "ui/release_dialog.h"

#include <commctrl.h>
#include <shlobj.h>
#include <uxtheme.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/activity_log.h"
#include "app/hub_state.h"
#include "app/release_install_job.h"
#include "feed/release_info.h"
#include "platform/paths.h"
#include "ui/attached_window.h"
#include "ui/gdi_objects.h"
#include "ui/hub_app.h"
#include "ui/painted_controls.h"
#include "ui/ui_dialogs.h"

namespace kst::ui {
namespace {

constexpr int kDialogWidth = 860;
constexpr int kDialogHeight = 560;
// Caption and system menu: no sizing frame, no minimise or maximise box.
constexpr DWORD kDialogStyle = WS_CAPTION | WS_SYSMENU;
static_assert(kDialogStyle == 0xC80000);
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME;

// Report view, single selection, selection always shown.
constexpr DWORD kReleaseListStyle = 0x5000000D;
static_assert(kReleaseListStyle == (WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS));
constexpr DWORD kReleaseListExStyle = LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER;
static_assert(kReleaseListExStyle == 0x14020);

constexpr DWORD kStaticStyle = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD kOwnerDrawnButtonStyle = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_OWNERDRAW;
constexpr DWORD kProgressStripStyle = WS_CHILD | SS_OWNERDRAW;  // hidden until an install runs

// Two lines: a failure shows its reason on the second one.
constexpr int kStatusHeight = 40;

constexpr UINT kAnimationPeriodMs = 30;
constexpr int kAnimationStep = 8;

constexpr UINT kWarningBox = MB_ICONWARNING | MB_OK;          // 48
constexpr UINT kInformationBox = MB_ICONINFORMATION | MB_OK;  // 64
constexpr UINT kErrorBox = MB_ICONERROR | MB_OK;              // 16

constexpr int kOfficialChannel = 0;
constexpr int kPreReleaseChannel = 1;
constexpr int kArchiveChannel = 2;

void fill_rect(HDC dc, const RECT& rect, COLORREF colour) {
  const UniqueBrush brush = make_solid_brush(colour);
  FillRect(dc, &rect, brush.get());
}

// "Recommended", "LTS", both joined by ", ", or "Standard".
std::wstring release_tags(const ReleaseInfo& release) {
  std::wstring tags;
  if (release.recommended) {
    tags = L"Recommended";
  }
  if (release.lts) {
    if (!tags.empty()) {
      tags += L", ";
    }
    tags += L"LTS";
  }
  return tags.empty() ? std::wstring(L"Standard") : tags;
}

void insert_column(HWND list, int index, const wchar_t* title, int width) {
  LVCOLUMNW column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  column.pszText = const_cast<wchar_t*>(title);
  column.cx = width;
  column.iSubItem = index;
  SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

void insert_row(HWND list, int row, const ReleaseInfo& release) {
  const std::wstring tags = release_tags(release);
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = const_cast<wchar_t*>(release.version.c_str());
  const int inserted =
      static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (inserted < 0) {
    return;
  }
  const std::wstring* texts[] = {&tags, &release.url};
  for (int column = 1; column <= 2; ++column) {
    LVITEMW sub_item = {};
    sub_item.iSubItem = column;
    sub_item.pszText = const_cast<wchar_t*>(texts[column - 1]->c_str());
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(inserted), reinterpret_cast<LPARAM>(&sub_item));
  }
}

// The list view receives its column header's notifications and does not
// pass the custom-draw ones on everywhere (Wine keeps them); the dialog draws
// the header, so they go on to it from here.
LRESULT CALLBACK forward_header_custom_draw(HWND list, UINT message, WPARAM wparam, LPARAM lparam,
                                            UINT_PTR subclass_id, DWORD_PTR) {
  if (message == WM_NOTIFY && lparam != 0) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header->code == NM_CUSTOMDRAW &&
        header->hwndFrom == reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0))) {
      return SendMessageW(GetParent(list), WM_NOTIFY, wparam, lparam);
    }
  }
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(list, forward_header_custom_draw, subclass_id);
  }
  return DefSubclassProc(list, message, wparam, lparam);
}

// One modal run of the install dialog. Lives on the GUI thread's stack; the
// worker never sees it, only the window handle inside its posting functions.
class ReleaseDialog {
 public:
  explicit ReleaseDialog(HubApp& app)
      : instance(app.instance),
        owner_window(app.main_window),
        hub_state(&app.state),
        app_icon(app.app_icon),
        background_brush(make_solid_brush(kBackgroundColour)),
        dialogs(&app.dialogs) {}
  ReleaseDialog(const ReleaseDialog&) = delete;
  ReleaseDialog& operator=(const ReleaseDialog&) = delete;

  void run();

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HINSTANCE instance = nullptr;
  HWND owner_window = nullptr;
  HWND window = nullptr;
  HWND title_label = nullptr;
  HWND subtitle_label = nullptr;
  HWND official_button = nullptr;
  HWND prerelease_button = nullptr;
  HWND archive_button = nullptr;
  HWND refresh_button = nullptr;
  HWND install_button = nullptr;
  HWND release_list = nullptr;
  HWND progress_strip = nullptr;
  HWND status_label = nullptr;
  HWND close_button = nullptr;
  HubState* hub_state = nullptr;
  HICON app_icon = nullptr;
  UniqueBrush background_brush;
  ReleaseChannels channels;
  std::wstring feed_error_text;
  int channel = kOfficialChannel;
  bool busy = false;
  int progress_percent = 0;
  bool progress_indeterminate = false;
  UINT_PTR animation_timer = 0;
  int animation_phase = 0;
  UiDialogs* dialogs = nullptr;

 private:
  bool _register_window_class(bool& registered_here);
  void _run_modal_loop();
  LRESULT _handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  HWND _create_child(const wchar_t* class_name, const wchar_t* text, DWORD style, int id, int x, int y,
                     int width, int height);
  void _create_dialog_controls();
  void _layout(int width, int height);
  void _reload_releases();
  void _fill_release_list();
  void _update_channel_texts();
  void _set_busy(bool value);
  void _on_install_selected();
  void _on_install_progress(std::unique_ptr<ReleaseInstallProgress> report);
  void _on_install_finished(std::unique_ptr<ReleaseInstallOutcome> outcome);
  bool _handle_command(WPARAM wparam);
  LRESULT _handle_notify(const NMHDR& header);
  LRESULT _draw_release_row(NMLVCUSTOMDRAW& draw) const;
  LRESULT _draw_header_item(NMCUSTOMDRAW& draw) const;
  void _draw_item(const DRAWITEMSTRUCT& item) const;
  void _draw_progress_strip(const DRAWITEMSTRUCT& item) const;
  void _paint();
  const std::vector<ReleaseInfo>& _shown_releases() const;
  int _selected_row() const;
  void _update_install_button();
  void _set_status(const std::wstring& text);
  void _show_message(const std::wstring& text, UINT type);
};

void ReleaseDialog::run() {
  bool registered_here = false;
  if (!_register_window_class(registered_here)) {
    return;
  }
  const HWND created = CreateWindowExW(kDialogExStyle, kReleaseDialogClassName, kReleaseDialogTitle,
                                       kDialogStyle, CW_USEDEFAULT, CW_USEDEFAULT, kDialogWidth,
                                       kDialogHeight, owner_window, nullptr, instance, this);
  if (created != nullptr) {
    if (!registered_here) {
      // A class left from an earlier opening would still name that
      // opening's deleted brush.
      SetClassLongPtrW(created, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(background_brush.get()));
    }
    EnableWindow(owner_window, FALSE);
    ShowWindow(created, SW_SHOW);
    UpdateWindow(created);
    _run_modal_loop();
    if (IsWindow(owner_window)) {
      EnableWindow(owner_window, TRUE);
      SetForegroundWindow(owner_window);
    }
  }
  if (registered_here) {
    // The class is registered per opening with this opening's brush, so the
    // brush can go with the dialog object.
    UnregisterClassW(kReleaseDialogClassName, instance);
  }
}

bool ReleaseDialog::_register_window_class(bool& registered_here) {
  return register_window_class(instance, kReleaseDialogClassName, &ReleaseDialog::window_procedure, app_icon,
                               background_brush.get(), registered_here);
}

void ReleaseDialog::_run_modal_loop() {
  MSG message = {};
  bool quit = false;
  WPARAM quit_code = 0;
  while (window != nullptr && IsWindow(window)) {
    const BOOL result = GetMessageW(&message, nullptr, 0, 0);
    if (result == 0) {
      quit = true;
      quit_code = message.wParam;
      break;
    }
    if (result < 0) {
      break;
    }
    if (window != nullptr && IsDialogMessageW(window, &message)) {
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (window != nullptr && IsWindow(window)) {
    // The loop ended with the dialog still open. This object is about to go,
    // so the window goes first, and the worker's records still queued for it
    // are freed here; a running worker's later posts fail and it frees those
    // records itself.
    const HWND leftover = window;
    MSG pending = {};
    while (PeekMessageW(&pending, leftover, kInstallProgressMessage, kInstallFinishedMessage, PM_REMOVE)) {
      if (pending.message == kInstallProgressMessage) {
        std::unique_ptr<ReleaseInstallProgress> dropped(
            reinterpret_cast<ReleaseInstallProgress*>(pending.lParam));
      } else if (pending.message == kInstallFinishedMessage) {
        std::unique_ptr<ReleaseInstallOutcome> dropped(
            reinterpret_cast<ReleaseInstallOutcome*>(pending.lParam));
      } else if (pending.message == WM_QUIT) {
        // Peeking returns a quit message whatever the filter says.
        quit = true;
        quit_code = pending.wParam;
      }
    }
    DestroyWindow(leftover);
  }
  if (quit) {
    // The quit message belongs to the main loop: hand it back.
    PostQuitMessage(static_cast<int>(quit_code));
  }
}

HWND ReleaseDialog::_create_child(const wchar_t* class_name, const wchar_t* text, DWORD style, int id, int x,
                                  int y, int width, int height) {
  return CreateWindowExW(0, class_name, text, style, x, y, width, height, window,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

void ReleaseDialog::_create_dialog_controls() {
  title_label = _create_child(L"STATIC", kReleaseDialogTitle, kStaticStyle, 0, 24, 20, 300, 28);
  subtitle_label = _create_child(L"STATIC", L"Choose a release from the configured API feed.", kStaticStyle,
                                 0, 24, 48, 640, 20);
  official_button = _create_child(L"BUTTON", L"Official releases", kOwnerDrawnButtonStyle, kOfficialChannelId,
                                  24, 88, 140, 32);
  prerelease_button = _create_child(L"BUTTON", L"Pre-releases", kOwnerDrawnButtonStyle, kPreReleaseChannelId,
                                    172, 88, 120, 32);
  archive_button =
      _create_child(L"BUTTON", L"Archive", kOwnerDrawnButtonStyle, kArchiveChannelId, 300, 88, 100, 32);
  refresh_button =
      _create_child(L"BUTTON", L"Refresh", kOwnerDrawnButtonStyle, kRefreshReleasesId, 620, 88, 90, 32);
  install_button =
      _create_child(L"BUTTON", L"Install", kOwnerDrawnButtonStyle, kInstallReleaseId, 718, 88, 90, 32);
  release_list = _create_child(WC_LISTVIEWW, L"", kReleaseListStyle, kReleaseListId, 25, 137, 782, 330);
  progress_strip = _create_child(L"STATIC", L"", kProgressStripStyle, kProgressStripId, 24, 442, 784, 4);
  status_label = _create_child(L"STATIC", L"", kStaticStyle, 0, 24, 480, 680, kStatusHeight);
  close_button = _create_child(L"BUTTON", L"Close", kOwnerDrawnButtonStyle, kCloseDialogId, 718, 474, 90, 32);

  SendMessageW(release_list, LVM_SETEXTENDEDLISTVIEWSTYLE, kReleaseListExStyle, kReleaseListExStyle);
  SendMessageW(release_list, LVM_SETBKCOLOR, 0, kPanelColour);
  SendMessageW(release_list, LVM_SETTEXTBKCOLOR, 0, kPanelColour);
  SendMessageW(release_list, LVM_SETTEXTCOLOR, 0, kTextColour);
  SetWindowTheme(release_list, L"", L"");
  // The column header is a window of its own: a themed one would paint over
  // the header colours drawn below.
  SetWindowTheme(reinterpret_cast<HWND>(SendMessageW(release_list, LVM_GETHEADER, 0, 0)), L"", L"");
  SetWindowSubclass(release_list, forward_header_custom_draw, 1, 0);

  ShowWindow(progress_strip, SW_HIDE);
  EnableWindow(install_button, FALSE);
  _update_channel_texts();
}

void ReleaseDialog::_layout(int width, int height) {
  const auto place = [](HWND control, int x, int y, int w, int h) { MoveWindow(control, x, y, w, h, TRUE); };
  place(refresh_button, width - 188, 88, 76, 32);
  place(install_button, width - 104, 88, 80, 32);
  place(release_list, 24, 136, width - 48, height - 246);
  place(progress_strip, 24, height - 97, width - 48, 4);
  place(status_label, 24, height - 56, width - 200, kStatusHeight);
  place(close_button, width - 104, height - 60, 80, 32);
}

const std::vector<ReleaseInfo>& ReleaseDialog::_shown_releases() const {
  switch (channel) {
    case kPreReleaseChannel:
      return channels.pre_releases;
    case kArchiveChannel:
      return channels.archive;
    default:
      return channels.releases;
  }
}

int ReleaseDialog::_selected_row() const {
  return static_cast<int>(
      SendMessageW(release_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void ReleaseDialog::_update_install_button() {
  EnableWindow(install_button, !busy && _selected_row() >= 0 ? TRUE : FALSE);
}

void ReleaseDialog::_set_status(const std::wstring& text) { SetWindowTextW(status_label, text.c_str()); }

void ReleaseDialog::_show_message(const std::wstring& text, UINT type) {
  dialogs->show_message({window, text, kReleaseDialogTitle, type});
}

void ReleaseDialog::_reload_releases() {
  feed_error_text.clear();
  channels = ReleaseChannels();
  if (hub_state->release_feed.fetch_release_channels(hub_state->api_base_url, channels, feed_error_text)) {
    _fill_release_list();
    return;
  }
  SendMessageW(release_list, LVM_DELETEALLITEMS, 0, 0);
  // No row is left to install.
  _update_install_button();
  _set_status(feed_error_text);
}

void ReleaseDialog::_fill_release_list() {
  SendMessageW(release_list, LVM_DELETEALLITEMS, 0, 0);
  while (SendMessageW(release_list, LVM_DELETECOLUMN, 0, 0) != FALSE) {
  }
  insert_column(release_list, 0, L"Version", 180);
  insert_column(release_list, 1, L"Tags", 180);
  insert_column(release_list, 2, L"Download URL", 380);

  const std::vector<ReleaseInfo>& releases = _shown_releases();
  for (std::size_t row = 0; row < releases.size(); ++row) {
    insert_row(release_list, static_cast<int>(row), releases[row]);
  }

  if (!releases.empty()) {
    _set_status(L"Loaded " + std::to_wstring(releases.size()) + L" releases from " + hub_state->api_base_url);
    LVITEMW state = {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(release_list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    EnableWindow(install_button, TRUE);
  } else {
    _set_status(L"No releases available in this channel.");
    EnableWindow(install_button, FALSE);
  }
}

void ReleaseDialog::_update_channel_texts() {
  SetWindowTextW(official_button, L"Official releases");
  SetWindowTextW(prerelease_button, L"Pre-releases");
  SetWindowTextW(archive_button, L"Archive");
  for (HWND button : {official_button, prerelease_button, archive_button}) {
    InvalidateRect(button, nullptr, TRUE);
  }
}

void ReleaseDialog::_set_busy(bool value) {
  busy = value;
  const BOOL idle = busy ? FALSE : TRUE;
  for (HWND control :
       {official_button, prerelease_button, archive_button, refresh_button, release_list, close_button}) {
    EnableWindow(control, idle);
  }
  _update_install_button();
  ShowWindow(progress_strip, busy ? SW_SHOW : SW_HIDE);

  progress_percent = 0;
  progress_indeterminate = false;
  if (animation_timer != 0) {
    KillTimer(window, animation_timer);
    animation_timer = 0;
  }
  animation_phase = 0;

  InvalidateRect(progress_strip, nullptr, FALSE);
  InvalidateRect(window, nullptr, TRUE);
  if (!busy && GetActiveWindow() == window) {
    // The disabled control that held the keyboard focus lost it.
    SetFocus(release_list);
  }
}

void ReleaseDialog::_on_install_selected() {
  const int row = _selected_row();
  if (row < 0) {
    _show_message(L"Select a release first.", kWarningBox);
    return;
  }
  const std::vector<ReleaseInfo>& releases = _shown_releases();
  if (static_cast<std::size_t>(row) >= releases.size()) {
    return;
  }
  std::wstring parent_folder;
  if (!dialogs->pick_folder({window, L"Select a parent folder for the editor installation",
                             BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE},
                            parent_folder) ||
      parent_folder.empty()) {
    _set_status(L"Installation canceled.");
    return;
  }

  const ReleaseInfo& release = releases[static_cast<std::size_t>(row)];
  const std::wstring install_dir =
      platform::join_path(parent_folder, release_install_folder_name(release.version));
  _set_status(L"Installing " + release.version + L" to " + install_dir + L"...");
  _set_busy(true);

  auto job = std::make_unique<ReleaseInstallJob>();
  job->release = release;
  job->install_dir = install_dir;
  job->installer = hub_state->release_installer;
  const HWND target = window;
  job->post_progress = [target](ReleaseInstallProgress* record) {
    return PostMessageW(target, kInstallProgressMessage, 0, reinterpret_cast<LPARAM>(record)) != FALSE;
  };
  job->post_outcome = [target](ReleaseInstallOutcome* record) {
    return PostMessageW(target, kInstallFinishedMessage, 0, reinterpret_cast<LPARAM>(record)) != FALSE;
  };
  std::wstring error;
  if (!start_release_install_worker(std::move(job), error)) {
    _set_busy(false);
    _set_status(error);
  }
}

void ReleaseDialog::_on_install_progress(std::unique_ptr<ReleaseInstallProgress> report) {
  progress_percent = report->percent;
  const bool was_indeterminate = progress_indeterminate;
  progress_indeterminate = report->indeterminate;
  if (progress_indeterminate) {
    if (!was_indeterminate && animation_timer == 0) {
      animation_phase = 0;
      animation_timer = SetTimer(window, kAnimationTimerId, kAnimationPeriodMs, nullptr);
    }
    _set_status(report->status_text);
  } else {
    if (was_indeterminate && animation_timer != 0) {
      KillTimer(window, animation_timer);
      animation_timer = 0;
    }
    _set_status(report->status_text + L" (" + std::to_wstring(progress_percent) + L"%)");
  }
  InvalidateRect(progress_strip, nullptr, FALSE);
}

void ReleaseDialog::_on_install_finished(std::unique_ptr<ReleaseInstallOutcome> outcome) {
  _set_busy(false);
  // The worker only installed: the editor is registered here, on the thread
  // that owns the catalogue, then the catalogue is refreshed once more.
  complete_release_install(*hub_state, *outcome);
  hub_state->refresh_catalogue();
  if (outcome->success) {
    _set_status(L"Release installed successfully.");
    _show_message(L"Installed " + outcome->version_text + L" to:\n" + outcome->install_dir, kInformationBox);
    DestroyWindow(window);
    return;
  }
  _set_status(L"Install failed. See Kestrune Hub.log for details.\n" + outcome->error_text);
  _show_message(outcome->error_text, kErrorBox);
}

bool ReleaseDialog::_handle_command(WPARAM wparam) {
  const int id = LOWORD(wparam);
  if (id < kOfficialChannelId || id > kCloseDialogId) {
    return false;
  }
  if (busy) {
    // Only the worker's end changes a busy dialog, whatever sent the command.
    return true;
  }
  switch (id) {
    case kOfficialChannelId:
    case kPreReleaseChannelId:
    case kArchiveChannelId:
      channel = id - kOfficialChannelId;
      _update_channel_texts();
      _fill_release_list();
      break;
    case kRefreshReleasesId:
      _reload_releases();
      break;
    case kInstallReleaseId:
      _on_install_selected();
      break;
    case kCloseDialogId:
      DestroyWindow(window);
      break;
    default:
      break;
  }
  return true;
}

LRESULT ReleaseDialog::_draw_release_row(NMLVCUSTOMDRAW& draw) const {
  if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
    return CDRF_NOTIFYITEMDRAW;
  }
  if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
    const auto row = static_cast<WPARAM>(draw.nmcd.dwItemSpec);
    const bool selected =
        (SendMessageW(release_list, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    draw.clrText = kTextColour;
    draw.clrTextBk = selected ? kSelectionColour : kPanelColour;
    // Otherwise the list paints a selected row in the system's highlight
    // colours instead of the ones just set.
    draw.nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
    return CDRF_NEWFONT;
  }
  return CDRF_DODEFAULT;
}

LRESULT ReleaseDialog::_draw_header_item(NMCUSTOMDRAW& draw) const {
  // The header is drawn here whole: left to itself it paints its items and
  // the part right of the last column in the system's face colour, over the
  // dark fill and under light text, which leaves the titles unreadable.
  const HWND header = draw.hdr.hwndFrom;
  switch (draw.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT: {
      fill_rect(draw.hdc, draw.rc, kHeaderColour);
      std::array<wchar_t, 64> title = {};
      HDITEMW column = {};
      column.mask = HDI_TEXT;
      column.pszText = title.data();
      column.cchTextMax = static_cast<int>(title.size());
      SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(draw.dwItemSpec),
                   reinterpret_cast<LPARAM>(&column));
      RECT text_rect = {draw.rc.left + 6, draw.rc.top, draw.rc.right - 6, draw.rc.bottom};
      SetTextColor(draw.hdc, kTextColour);
      SetBkMode(draw.hdc, TRANSPARENT);
      DrawTextW(draw.hdc, title.data(), -1, &text_rect,
                DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
      fill_rect(draw.hdc, {draw.rc.right - 1, draw.rc.top, draw.rc.right, draw.rc.bottom}, kBorderColour);
      return CDRF_SKIPDEFAULT;
    }
    case CDDS_POSTPAINT: {
      RECT rest = {};
      GetClientRect(header, &rest);
      const int count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
      RECT last = {};
      if (count > 0 && SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(count - 1),
                                    reinterpret_cast<LPARAM>(&last)) != FALSE) {
        rest.left = last.right;
      }
      if (rest.right > rest.left) {
        fill_rect(draw.hdc, rest, kHeaderColour);
      }
      return CDRF_DODEFAULT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

LRESULT ReleaseDialog::_handle_notify(const NMHDR& header) {
  if (header.hwndFrom == release_list) {
    switch (header.code) {
      case NM_DBLCLK:
        if (!busy) {
          _on_install_selected();
        }
        return 0;
      case LVN_ITEMCHANGED:
        _update_install_button();
        return 0;
      case NM_CUSTOMDRAW:
        return _draw_release_row(*reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&header)));
      default:
        break;
    }
  } else if (header.code == NM_CUSTOMDRAW && release_list != nullptr &&
             header.hwndFrom == reinterpret_cast<HWND>(SendMessageW(release_list, LVM_GETHEADER, 0, 0))) {
    return _draw_header_item(*reinterpret_cast<NMCUSTOMDRAW*>(const_cast<NMHDR*>(&header)));
  }
  return DefWindowProcW(window, WM_NOTIFY, static_cast<WPARAM>(header.idFrom),
                        reinterpret_cast<LPARAM>(&header));
}

void ReleaseDialog::_draw_progress_strip(const DRAWITEMSTRUCT& item) const {
  const RECT& rect = item.rcItem;
  fill_rect(item.hDC, rect, kPanelColour);
  const int width = rect.right - rect.left;
  if (width <= 0) {
    return;
  }
  if (progress_indeterminate) {
    // A block a quarter of the strip wide slides in at the left edge, crosses
    // and leaves at the right edge.
    const int block = width / 4;
    const int period = width + block;
    const int position = animation_phase % period;
    const LONG left = std::max<LONG>(rect.left + position - block, rect.left);
    const LONG right = std::min<LONG>(rect.left + position, rect.right);
    if (right > left) {
      fill_rect(item.hDC, {left, rect.top, right, rect.bottom}, kAccentColour);
    }
    return;
  }
  if (progress_percent < 1) {
    return;
  }
  const int filled = width * progress_percent / 100;
  if (filled >= 1) {
    fill_rect(item.hDC, {rect.left, rect.top, rect.left + filled, rect.bottom}, kAccentColour);
  }
}

void ReleaseDialog::_draw_item(const DRAWITEMSTRUCT& item) const {
  switch (item.CtlID) {
    case kProgressStripId:
      _draw_progress_strip(item);
      break;
    case kInstallReleaseId:
      draw_button(item, true);
      break;
    case kOfficialChannelId:
    case kPreReleaseChannelId:
    case kArchiveChannelId:
      draw_button(item, static_cast<int>(item.CtlID) - kOfficialChannelId == channel);
      break;
    default:
      draw_button(item, false);
      break;
  }
}

// The frame of a child control: its rectangle in dialog coordinates, grown by
// one pixel on every side.
RECT frame_around(HWND dialog, HWND control) {
  RECT rect = {};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  InflateRect(&rect, 1, 1);
  return rect;
}

void ReleaseDialog::_paint() {
  const PaintScope paint(window);
  draw_frame_rect(paint.dc(), frame_around(window, release_list), kBorderColour);
  if (IsWindowVisible(progress_strip)) {
    draw_frame_rect(paint.dc(), frame_around(window, progress_strip), kBorderColour);
  }
}

LRESULT ReleaseDialog::_handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      _create_dialog_controls();
      _reload_releases();
      return 0;
    case WM_DESTROY:
      if (animation_timer != 0) {
        KillTimer(window, animation_timer);
        animation_timer = 0;
      }
      return 0;
    case WM_CLOSE:
      if (!busy) {
        DestroyWindow(window);
      }
      return 0;
    case WM_SIZE:
      _layout(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
      return 0;
    case WM_PAINT:
      _paint();
      return 0;
    case WM_CTLCOLORSTATIC: {
      const HDC dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, kTextColour);
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, kBackgroundColour);
      return reinterpret_cast<LRESULT>(background_brush.get());
    }
    case WM_DRAWITEM:
      if (lparam != 0) {
        _draw_item(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      }
      return TRUE;
    case WM_COMMAND:
      if (_handle_command(wparam)) {
        return 0;
      }
      break;
    case WM_NOTIFY:
      if (lparam != 0) {
        return _handle_notify(*reinterpret_cast<const NMHDR*>(lparam));
      }
      break;
    case WM_TIMER:
      if (wparam == kAnimationTimerId && progress_indeterminate) {
        animation_phase += kAnimationStep;
        InvalidateRect(progress_strip, nullptr, FALSE);
      }
      return 0;
    case kInstallProgressMessage: {
      std::unique_ptr<ReleaseInstallProgress> report(reinterpret_cast<ReleaseInstallProgress*>(lparam));
      if (report) {
        _on_install_progress(std::move(report));
      }
      return 0;
    }
    case kInstallFinishedMessage: {
      std::unique_ptr<ReleaseInstallOutcome> outcome(reinterpret_cast<ReleaseInstallOutcome*>(lparam));
      if (outcome) {
        _on_install_finished(std::move(outcome));
      }
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK ReleaseDialog::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return dispatch_to_owner(window, message, wparam, lparam, &ReleaseDialog::window,
                           &ReleaseDialog::_handle_message);
}

}  // namespace

void run_release_dialog(HubApp& app) {
  ReleaseDialog dialog(app);
  dialog.run();
}

}  // namespace kst::ui
