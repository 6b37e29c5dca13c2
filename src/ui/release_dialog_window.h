#pragma once

// The install dialog's window, shared by the files that implement it
// (release_dialog.cpp: the window, its list and channels; and
// release_dialog_install.cpp: the install it runs). Everyone else goes
// through run_release_dialog in release_dialog.h.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "feed/release_info.h"
#include "hub/release_feed_job.h"
#include "hub/release_install_job.h"
#include "platform/cancel_token.h"
#include "platform/win32/windows_api.h"
#include "ui/dpi_scale.h"
#include "ui/gdi_objects.h"
#include "ui/hub_app.h"
#include "ui/painted_controls.h"
#include "ui/progress_strip.h"
#include "ui/release_dialog.h"
#include "ui/release_list_view.h"
#include "ui/ui_dialogs.h"
#include "ui/window_messages.h"

namespace kst::ui {

// Caption and system menu: no sizing frame, no minimise or maximise box.
inline constexpr DWORD kDialogStyle = WS_CAPTION | WS_SYSMENU;
static_assert(kDialogStyle == 0xC80000);
inline constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME;

inline constexpr UINT kWarningBox = MB_ICONWARNING | MB_OK;          // 48
inline constexpr UINT kInformationBox = MB_ICONINFORMATION | MB_OK;  // 64
inline constexpr UINT kErrorBox = MB_ICONERROR | MB_OK;              // 16

inline constexpr wchar_t kLoadingText[] = L"Loading releases...";

inline constexpr int kOfficialChannel = 0;
inline constexpr int kPreReleaseChannel = 1;
inline constexpr int kArchiveChannel = 2;

// One modal run of the install dialog. Lives on the GUI thread's stack; the
// worker never sees it, only the window handle inside its posting functions.
class ReleaseDialog {
 public:
  ReleaseDialog(HubApp& app, const ReleaseDialogStart& start)
      : start_(start),
        from_disk_(start.local_archive.has_value()),
        instance(app.instance),
        owner_window(app.main_window),
        hub_state(&app.state),
        app_icon(app.app_icon),
        background_brush(make_solid_brush(current_palette().background)),
        dialogs(&app.dialogs) {}
  ReleaseDialog(const ReleaseDialog&) = delete;
  ReleaseDialog& operator=(const ReleaseDialog&) = delete;

  void run();
  // The executable of the editor installed and registered; empty when none.
  const std::wstring& installed_editor() const { return installed_editor_; }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  const ReleaseDialogStart& start_;
  bool start_selection_done_ = false;
  // Started for an archive on the disk: the list holds its one row, the
  // feed is neither fetched nor shown, and Install tries the archive again.
  bool from_disk_ = false;
  std::vector<ReleaseInfo> archive_release_;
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
  ReleaseListView release_list;
  ProgressStrip progress_strip;
  HWND status_label = nullptr;
  HWND close_button = nullptr;
  HubState* hub_state = nullptr;
  HICON app_icon = nullptr;
  UniqueBrush background_brush;
  ReleaseChannels channels;
  std::wstring feed_error_text;
  int channel = kOfficialChannel;
  bool busy = false;
  UiDialogs* dialogs = nullptr;
  // The fetch of the feed in progress, if any: a newer one (or closing)
  // cancels it, and the result of any but the newest is dropped.
  std::shared_ptr<platform::CancelToken> feed_cancel;
  unsigned feed_generation = 0;
  bool loading = false;
  // The install in progress, shared with its worker.
  std::shared_ptr<platform::CancelToken> install_cancel;
  // While the dialog asks whether to cancel, an install that ends is held
  // here and the question is closed: its answer no longer matters.
  bool asking_ = false;
  std::unique_ptr<ReleaseInstallOutcome> held_outcome_;
  std::wstring installed_editor_;
  // The window's DPI, and the fonts made for it.
  int dpi = kDefaultDpi;
  UiFonts fonts;

  void _apply_dpi(int new_dpi);
  // Takes the current palette when high contrast or the system's colours change.
  void _apply_palette();
  bool _register_window_class(bool& registered_here);
  LRESULT _handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  void _create_dialog_controls();
  // Screen readers hear every control (release_dialog_accessibility.cpp).
  void _make_controls_accessible();
  void _layout(int width, int height);
  void _reload_releases();
  // The archive's row in place of the feed (from_disk_).
  void _show_archive();
  void _fill_release_list();
  void _update_channel_texts();
  void _set_busy(bool value);
  void _on_install_selected();
  // Whether to go on installing a release a registered editor already has:
  // the user is told where it is and may install it again elsewhere.
  bool _install_again_confirmed(const ReleaseInfo& release);
  void _select_version(const std::wstring& version);
  void _start_install(const ReleaseInfo& release, const std::optional<LocalArchive>& local_archive,
                      const std::wstring& install_dir);
  void _on_install_progress(std::unique_ptr<ReleaseInstallProgress> report);
  void _on_install_finished(std::unique_ptr<ReleaseInstallOutcome> outcome);
  void _on_releases_loaded(std::unique_ptr<ReleaseFeedResult> result);
  void _request_close();
  void _request_cancel();
  bool _handle_command(WPARAM wparam);
  void _press_default_button();
  LRESULT _handle_notify(const NMHDR& header);
  void _draw_item(const DRAWITEMSTRUCT& item) const;
  void _paint();
  const std::vector<ReleaseInfo>& _shown_releases() const;
  void _update_install_button();
  void _set_status(const std::wstring& text);
  void _show_message(const std::wstring& text, UINT type);
};

}  // namespace kst::ui
