/*
 * Runs the install dialog as a modal window over the owner. `run` registers the class, creates the
 * window (WM_CREATE builds the controls and either shows the local archive as the one row or
 * starts a feed fetch on a worker) and spins a modal loop until the window is destroyed. Worker
 * results come back as posted messages; each fetch carries a generation, so only the newest one is
 * shown. The channel buttons choose which of the loaded lists fills the release list. While an
 * install runs (`busy`) only Close, relabelled Cancel, acts, and an outcome that arrives during
 * the cancel question is held until the question closes.
 */
#include "ui/release_dialog.h"

#include <commctrl.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "feed/feed_trust.h"
#include "feed/release_info.h"
#include "hub/hub_state.h"
#include "hub/release_feed_job.h"
#include "hub/release_install_job.h"
#include "platform/activity_log.h"
#include "platform/http.h"
#include "platform/paths.h"
#include "ui/accessible_control.h"
#include "ui/attached_window.h"
#include "ui/dpi_scale.h"
#include "ui/gdi_objects.h"
#include "ui/gui_thread_post.h"
#include "ui/hub_app.h"
#include "ui/modal_dialog_loop.h"
#include "ui/painted_controls.h"
#include "ui/progress_strip.h"
#include "ui/release_dialog_layout.h"
#include "ui/release_dialog_window.h"
#include "ui/release_list_view.h"
#include "ui/ui_dialogs.h"
#include "ui/window_controls.h"
#include "ui/window_messages.h"
#include "ui/window_theme.h"

namespace kst::ui {

// Returns only after the window is gone and the modal loop has ended. The class is unregistered
// only by the call that registered it.
void ReleaseDialog::run() {
  bool registered_here = false;
  // When registration fails nothing is created. `registered_here` is false when the class already
  // existed.
  if (!_register_window_class(registered_here)) {
    return;
  }
  // The keyboard goes back where it was when the dialog is gone.
  const HWND focus_before = GetFocus();
  // WM_CREATE arrives inside this call, so the controls and the first fetch or archive row exist
  // before it returns.
  const HWND created = CreateWindowExW(kDialogExStyle, kReleaseDialogClassName, kReleaseDialogTitle,
                                       kDialogStyle, CW_USEDEFAULT, CW_USEDEFAULT, kReleaseDialogWidth,
                                       kReleaseDialogHeight, owner_window, nullptr, instance, this);
  if (created != nullptr) {
    if (!registered_here) {
      // A class left from an earlier opening would still name that
      // opening's deleted brush.
      SetClassLongPtrW(created, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(background_brush.get()));
    }
    apply_window_frame(created, current_palette());
    // The size constants are for kDefaultDpi. The window is resized before centring so that
    // centring uses its final size.
    if (dpi != kDefaultDpi) {
      SetWindowPos(created, nullptr, 0, 0, scale_to_dpi(kReleaseDialogWidth, dpi),
                   scale_to_dpi(kReleaseDialogHeight, dpi), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    center_over_owner(created, owner_window);
    // Disabling the owner makes the dialog modal. It is enabled again below only if the owner
    // still exists after the loop.
    EnableWindow(owner_window, FALSE);
    ShowWindow(created, SW_SHOW);
    UpdateWindow(created);
    // The window class is no dialog's: nothing gives the first control the
    // keyboard but this. The list is what the user came for.
    SetFocus(release_list.window());
    // A dialog opened on an archive starts the install at once, with the single row
    // `_show_archive` made.
    if (from_disk_) {
      _start_install(archive_release_.front(), start_.local_archive, start_.install_dir);
    }
    run_modal_dialog_loop(window);
    if (IsWindow(owner_window)) {
      EnableWindow(owner_window, TRUE);
      // The owner is enabled before it is made foreground and given focus, because a disabled
      // window takes neither activation nor keyboard focus.
      SetForegroundWindow(owner_window);
      // The earlier focus is restored only when that control still exists and can take it;
      // otherwise focus stays where activation left it.
      if (IsWindow(focus_before) && IsWindowVisible(focus_before) && IsWindowEnabled(focus_before)) {
        SetFocus(focus_before);
      }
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

// The subtitle names the archive's file when installing from disk, and the feed otherwise.
void ReleaseDialog::_create_dialog_controls() {
  title_label = create_label(window, kReleaseDialogTitle);
  const std::wstring subtitle = from_disk_
                                    ? L"Installing from " + platform::file_name(start_.local_archive->path)
                                    : std::wstring(L"Choose a release from the configured API feed.");
  subtitle_label = create_label(window, subtitle.c_str());
  official_button = create_button(window, L"Official releases", kOfficialChannelId);
  prerelease_button = create_button(window, L"Pre-releases", kPreReleaseChannelId);
  archive_button = create_button(window, L"Archive", kArchiveChannelId);
  refresh_button = create_button(window, L"Refresh", kRefreshReleasesId);
  install_button = create_button(window, L"Install", kInstallReleaseId);
  release_list.create(window, kReleaseListId);
  progress_strip.create(window, kProgressStripId, kAnimationTimerId);
  status_label = create_label(window, L"");
  close_button = create_button(window, L"Close", kCloseDialogId);
  _make_controls_accessible();

  // `_apply_dpi` makes the fonts and lays the controls out at the window's real dpi. Install
  // starts disabled because no row is selected yet.
  _apply_dpi(window_dpi(window));
  EnableWindow(install_button, FALSE);
  _update_channel_texts();
}

// Every child gets the regular font first and the title the bold one after, so the bulk call does
// not overwrite the title's font.
void ReleaseDialog::_apply_dpi(int new_dpi) {
  dpi = new_dpi;
  fonts = create_ui_fonts(dpi);
  set_font_of_children(window, fonts.regular.get());
  SendMessageW(title_label, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.bold.get()), TRUE);
  release_list.set_dpi(dpi);
  RECT client = {};
  GetClientRect(window, &client);
  // The layout uses the client size as it is now. After a dpi change, `move_to_suggested_rect`
  // resizes the window and WM_SIZE lays it out again.
  _layout(client.right, client.bottom);
  InvalidateRect(window, nullptr, TRUE);
}

void ReleaseDialog::_apply_palette() {
  const Palette colours = current_palette();
  UniqueBrush background = make_solid_brush(colours.background);
  // The class paints with the brush: it names the new one before the old goes.
  SetClassLongPtrW(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(background.get()));
  background_brush = std::move(background);
  release_list.apply_palette(colours);
  apply_window_frame(window, colours);
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Every rectangle comes from `release_dialog_layout` for this client size and dpi; the controls
// are only moved here.
void ReleaseDialog::_layout(int width, int height) {
  const ReleaseDialogLayout at = release_dialog_layout(width, height, dpi);
  place_control(title_label, at.title);
  place_control(subtitle_label, at.subtitle);
  place_control(official_button, at.official_channel);
  place_control(prerelease_button, at.prerelease_channel);
  place_control(archive_button, at.archive_channel);
  place_control(refresh_button, at.refresh);
  place_control(install_button, at.install);
  place_control(release_list.window(), at.release_list);
  place_control(progress_strip.window(), at.progress_strip);
  place_control(status_label, at.status);
  place_control(close_button, at.close);
}

// An archive dialog always shows its one archive row. Any channel value other than pre-release or
// archive shows the official list.
const std::vector<ReleaseInfo>& ReleaseDialog::_shown_releases() const {
  if (from_disk_) {
    return archive_release_;
  }
  switch (channel) {
    case kPreReleaseChannel:
      return channels.pre_releases;
    case kArchiveChannel:
      return channels.archive;
    default:
      return channels.releases;
  }
}

// Install is usable only when no install runs and a row is selected (`selected_row() >= 0`).
void ReleaseDialog::_update_install_button() {
  EnableWindow(install_button, !busy && release_list.selected_row() >= 0 ? TRUE : FALSE);
}

void ReleaseDialog::_set_status(const std::wstring& text) { SetWindowTextW(status_label, text.c_str()); }

void ReleaseDialog::_show_message(const std::wstring& text, UINT type) {
  dialogs->show_message({window, text, kReleaseDialogTitle, type});
}

// Each reload cancels the previous fetch's token and bumps `feed_generation`, so
// `_on_releases_loaded` drops any older result. The channels are emptied, and `loading` keeps
// `_fill_release_list` from replacing the placeholder.
void ReleaseDialog::_reload_releases() {
  if (feed_cancel) {
    feed_cancel->request();  // nobody waits for the older fetch any more
  }
  feed_cancel = std::make_shared<platform::CancelToken>();
  ++feed_generation;
  loading = true;
  feed_error_text.clear();
  channels = ReleaseChannels();
  release_list.show_placeholder(kLoadingText);
  _update_install_button();
  _set_status(kLoadingText);

  auto job = std::make_unique<ReleaseFeedJob>();
  job->origin = hub_state->feed;
  job->generation = feed_generation;
  job->cancel = feed_cancel;
  const HWND target = window;
  // The worker posts its result to this window as kReleasesLoadedMessage, and WM_NOTIFY-free
  // message handling takes it back with `take_posted`.
  job->post_result = window_poster<ReleaseFeedResult>(target, kReleasesLoadedMessage);
  std::wstring error;
  // When no worker starts, no message will ever come, so loading ends here and the error is shown
  // in the status line.
  if (!start_release_feed_worker(std::move(job), error)) {
    loading = false;
    release_list.clear();
    _set_status(error);
  }
}

// The single archive row is built from the local archive's version and path. `_set_busy(false)`
// still keeps the feed buttons disabled because `from_disk_` is set.
void ReleaseDialog::_show_archive() {
  ReleaseInfo release;
  release.version = start_.local_archive->version;
  archive_release_ = {release};
  release_list.set_source_title(L"Archive");
  release_list.fill({{release.version, L"Archive on disk", start_.local_archive->path}});
  release_list.select_first_row();
  _set_busy(false);
}

void ReleaseDialog::_on_releases_loaded(std::unique_ptr<ReleaseFeedResult> result) {
  // A result whose generation is older than the newest fetch, or one arriving when no fetch is
  // pending, is ignored.
  if (result->generation != feed_generation || !loading) {
    return;  // an older fetch, abandoned
  }
  loading = false;
  if (result->success) {
    channels = std::move(result->channels);
    // The start's version and channel apply only to the first successful load; later refreshes
    // keep the user's channel. `_select_version` runs after the fill, so it replaces the first-row
    // selection that the fill makes.
    if (!start_.select_version.empty() && !start_selection_done_) {
      start_selection_done_ = true;
      channel = start_.select_channel;
      _update_channel_texts();
      _fill_release_list();
      _select_version(start_.select_version);
      return;
    }
    _fill_release_list();
    return;
  }
  // What failed, then where and why.
  feed_error_text = result->error_text;
  if (!result->error_detail.empty()) {
    feed_error_text += L"\n" + result->error_detail;
  }
  release_list.clear();
  // No row is left to install.
  _update_install_button();
  _set_status(feed_error_text);
}

// The match is on the exact version string. When no release matches, the first-row selection made
// by `_fill_release_list` stays.
void ReleaseDialog::_select_version(const std::wstring& version) {
  const std::vector<ReleaseInfo>& releases = _shown_releases();
  for (std::size_t row = 0; row < releases.size(); ++row) {
    if (releases[row].version == version) {
      release_list.select_row(static_cast<int>(row));
      SetFocus(release_list.window());
      return;
    }
  }
}

// Each row is marked installed when `find_installed_version` finds its version among the engines
// and install records.
void ReleaseDialog::_fill_release_list() {
  if (loading) {
    return;  // the placeholder stays until the fetch ends
  }
  const std::vector<ReleaseInfo>& releases = _shown_releases();
  const std::vector<InstallRecord> records = hub_state->install_records();
  std::vector<ReleaseRow> rows;
  rows.reserve(releases.size());
  for (const ReleaseInfo& release : releases) {
    rows.push_back(feed_release_row(
        release, find_installed_version(hub_state->engines, records, release.version).has_value()));
  }
  release_list.fill(rows);
  if (!releases.empty()) {
    // For 3 releases the status reads "Loaded 3 releases from " followed by the redacted feed
    // address and the signer in brackets. For 1 release it reads "release".
    _set_status(L"Loaded " + std::to_wstring(releases.size()) +
                (releases.size() == 1 ? L" release" : L" releases") + L" from " +
                platform::redacted_url(hub_state->feed.api_base_url) + L" (" +
                feed_signer_text(channels.signing_key_id) + L")");
    release_list.select_first_row();
    EnableWindow(install_button, TRUE);
  } else {
    // After a failed fetch every channel is empty: the failure is what to read.
    _set_status(feed_error_text.empty() ? std::wstring(L"No releases available in this channel.")
                                        : feed_error_text);
    EnableWindow(install_button, FALSE);
  }
}

// The texts do not change. Invalidating the buttons redraws which channel looks selected (see
// `_draw_item`), and the announcement makes screen readers reread it.
void ReleaseDialog::_update_channel_texts() {
  SetWindowTextW(official_button, L"Official releases");
  SetWindowTextW(prerelease_button, L"Pre-releases");
  SetWindowTextW(archive_button, L"Archive");
  for (HWND button : {official_button, prerelease_button, archive_button}) {
    InvalidateRect(button, nullptr, TRUE);
    announce_state_change(button);  // which channel is shown
  }
}

void ReleaseDialog::_set_busy(bool value) {
  busy = value;
  const BOOL idle = busy ? FALSE : TRUE;
  // An archive's dialog has no feed to switch or fetch, busy or not.
  const BOOL feed_idle = busy || from_disk_ ? FALSE : TRUE;
  for (HWND control : {official_button, prerelease_button, archive_button, refresh_button}) {
    EnableWindow(control, feed_idle);
  }
  EnableWindow(release_list.window(), idle);
  // While an install runs, Close is the way to stop it.
  SetWindowTextW(close_button, busy ? L"Cancel" : L"Close");
  // Close stays enabled in both states, because it is the only way to cancel a running install.
  EnableWindow(close_button, TRUE);
  InvalidateRect(close_button, nullptr, TRUE);
  _update_install_button();
  progress_strip.set_visible(busy);
  InvalidateRect(window, nullptr, TRUE);
  // Focus is moved only while this dialog is active, so another window's focus is never taken.
  if (GetActiveWindow() == window) {
    // The disabled control that held the keyboard focus lost it: while the
    // install runs Cancel has it, afterwards the list.
    SetFocus(busy ? close_button : release_list.window());
  }
}

void ReleaseDialog::_request_close() {
  if (!busy) {
    DestroyWindow(window);
    return;
  }
  // Once a cancel has been requested, closing again asks nothing; the worker's end will come.
  if (install_cancel && install_cancel->requested()) {
    return;
  }
  // While `asking_` is set, a finished install is held in `held_outcome_` and the question box is
  // closed (see kInstallFinishedMessage).
  asking_ = true;
  const int choice = dialogs->choose({window,
                                      kReleaseDialogTitle,
                                      L"An installation is running. Do you want to cancel it?",
                                      L"",
                                      {L"Cancel the installation"},
                                      L"Keep installing",
                                      kNoChoice,
                                      false});
  asking_ = false;
  if (held_outcome_) {
    // The install ended while the question was up: it was closed, and the
    // end is shown now, alone.
    _on_install_finished(std::move(held_outcome_));
    return;
  }
  // Choice 0 is the first listed option, "Cancel the installation". Keeping the install, or
  // closing the box, gives another value.
  if (choice == 0) {
    _request_cancel();
  }
}

void ReleaseDialog::_press_default_button() {
  // The buttons are drawn here, so the dialog keyboard does not know them as
  // push buttons and sends every Enter as IDOK: Enter presses the button that
  // has the keyboard, and Install from anywhere else.
  HWND pressed = install_button;
  const HWND focus = GetFocus();
  // When no button has focus, `pressed` stays Install.
  for (HWND button :
       {official_button, prerelease_button, archive_button, refresh_button, install_button, close_button}) {
    if (focus == button) {
      pressed = button;
    }
  }
  // A disabled button does nothing, so Enter cannot install while busy or with no row selected.
  if (IsWindowEnabled(pressed)) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(pressed), BN_CLICKED),
                 reinterpret_cast<LPARAM>(pressed));
  }
}

bool ReleaseDialog::_handle_command(WPARAM wparam) {
  const int id = LOWORD(wparam);
  if (id == IDCANCEL) {
    _request_close();  // Escape
    return true;
  }
  if (id == IDOK) {
    _press_default_button();  // Enter
    return true;
  }
  // Ids outside kOfficialChannelId..kCloseDialogId (2002..2007) go to the default procedure. This
  // includes the list (2001) and the progress strip (2008).
  if (id < kOfficialChannelId || id > kCloseDialogId) {
    return false;
  }
  if (busy) {
    // Only Cancel and the worker's end change a busy dialog, whatever sent
    // the command.
    if (id == kCloseDialogId) {
      _request_cancel();
    }
    return true;
  }
  // Ids 2002..2005 are the three channels and Refresh.
  if (from_disk_ && id >= kOfficialChannelId && id <= kRefreshReleasesId) {
    return true;  // no feed here, whatever sent the command
  }
  switch (id) {
    case kOfficialChannelId:
    case kPreReleaseChannelId:
    case kArchiveChannelId:
      // The ids follow the button order, so for example kArchiveChannelId 2004 minus 2002 gives
      // channel 2.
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

LRESULT ReleaseDialog::_handle_notify(const NMHDR& header) {
  if (header.hwndFrom == release_list.window()) {
    switch (header.code) {
      // A double click installs the selected row as the Install button does.
      case NM_DBLCLK:
        // The placeholder row ("Loading releases...") is not a release.
        if (!busy && !release_list.showing_placeholder()) {
          _on_install_selected();
        }
        return 0;
      case LVN_ITEMCHANGED:
        _update_install_button();
        return 0;
      case NM_CUSTOMDRAW:
        // Custom draw of the rows belongs to the list view's own drawing, and its return value
        // tells the list what to do next.
        return release_list.draw_row(*reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&header)));
      default:
        break;
    }
  } else if (header.code == NM_CUSTOMDRAW && header.hwndFrom != nullptr &&
             header.hwndFrom == release_list.header()) {
    return ReleaseListView::draw_header_item(*reinterpret_cast<NMCUSTOMDRAW*>(const_cast<NMHDR*>(&header)));
  }
  // Every other notification takes the default handling.
  return DefWindowProcW(window, WM_NOTIFY, static_cast<WPARAM>(header.idFrom),
                        reinterpret_cast<LPARAM>(&header));
}

void ReleaseDialog::_draw_item(const DRAWITEMSTRUCT& item) const {
  switch (item.CtlID) {
    case kProgressStripId:
      progress_strip.draw(item);
      break;
    case kInstallReleaseId:
      draw_button(item, true);
      break;
    case kOfficialChannelId:
    case kPreReleaseChannelId:
    case kArchiveChannelId:
      // A channel button is drawn as chosen when its offset from kOfficialChannelId equals
      // `channel`, for example Pre-releases at 2003 - 2002 = 1.
      draw_button(item, static_cast<int>(item.CtlID) - kOfficialChannelId == channel);
      break;
    default:
      draw_button(item, false);
      break;
  }
}

// The frame of a child control: its rectangle in dialog coordinates, grown by
// one pixel on every side.
static RECT frame_around(HWND dialog, HWND control) {
  RECT rect = {};
  GetWindowRect(control, &rect);
  // Passing 2 points converts the RECT's two corners from screen to dialog client coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  InflateRect(&rect, 1, 1);
  return rect;
}

// The background is erased by the class brush, so painting only adds borders: one around the list,
// and one around the progress strip while it shows.
void ReleaseDialog::_paint() {
  const PaintScope paint(window);
  const COLORREF border = current_palette().border;
  draw_frame_rect(paint.dc(), frame_around(window, release_list.window()), border);
  if (IsWindowVisible(progress_strip.window())) {
    draw_frame_rect(paint.dc(), frame_around(window, progress_strip.window()), border);
  }
}

LRESULT ReleaseDialog::_handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      _create_dialog_controls();
      if (from_disk_) {
        _show_archive();
      } else {
        _reload_releases();
      }
      return 0;
    case WM_DESTROY:
      progress_strip.stop_animation();
      // A fetch still running is abandoned; its result, posted to a window
      // that is gone, is freed by its worker.
      if (feed_cancel) {
        feed_cancel->request();
      }
      // Only a quit ends the dialog while it installs: the install stops too.
      if (install_cancel) {
        install_cancel->request();
      }
      return 0;
    case WM_CLOSE:
      _request_close();
      return 0;
    case WM_SIZE:
      // The width and height are read from the low and high words of `lparam`.
      _layout(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
      return 0;
    case kDpiChangedMessage: {
      // The high word of `wparam` is the new dpi. Fonts and layout are set first, then the window
      // takes the suggested rectangle.
      _apply_dpi(HIWORD(wparam));
      move_to_suggested_rect(window, lparam);
      return 0;
    }
    case WM_PAINT:
      _paint();
      return 0;
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
      // WM_SYSCOLORCHANGE reaches only top-level windows, so it is passed on to the list view.
      // Both messages then rebuild the palette.
      if (message == WM_SYSCOLORCHANGE) {
        SendMessageW(release_list.window(), WM_SYSCOLORCHANGE, 0, 0);
      }
      _apply_palette();
      return 0;
    case WM_CTLCOLORSTATIC: {
      const HDC dc = reinterpret_cast<HDC>(wparam);
      const Palette colours = current_palette();
      SetTextColor(dc, colours.text);
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, colours.background);
      // Static labels paint in the palette's text colour over the same brush that erases the
      // dialog, so they match its background.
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
      if (wparam == kAnimationTimerId) {
        progress_strip.advance();
      }
      return 0;
    case kInstallProgressMessage:
      // `take_posted` takes ownership of the posted payload. A missing payload is ignored.
      if (auto report = take_posted<ReleaseInstallProgress>(lparam)) {
        _on_install_progress(std::move(report));
      }
      return 0;
    case kInstallFinishedMessage:
      if (auto outcome = take_posted<ReleaseInstallOutcome>(lparam)) {
        if (asking_) {
          held_outcome_ = std::move(outcome);
          // Closing the owned boxes makes `choose` return inside `_request_close`, which then
          // shows the held outcome alone.
          close_owned_boxes(window);
        } else {
          _on_install_finished(std::move(outcome));
        }
      }
      return 0;
    case kReleasesLoadedMessage:
      if (auto result = take_posted<ReleaseFeedResult>(lparam)) {
        _on_releases_loaded(std::move(result));
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Messages reach the owning ReleaseDialog's `_handle_message` through `dispatch_to_owner`.
LRESULT CALLBACK ReleaseDialog::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return dispatch_to_owner(window, message, wparam, lparam, &ReleaseDialog::window,
                           &ReleaseDialog::_handle_message);
}

std::optional<std::wstring> run_release_dialog(HubApp& app, const ReleaseDialogStart& start) {
  ReleaseDialog dialog(app, start);
  dialog.run();
  // An empty executable path means nothing was installed, so the result is no value.
  if (dialog.installed_editor().empty()) {
    return std::nullopt;
  }
  return dialog.installed_editor();
}

}  // namespace kst::ui
