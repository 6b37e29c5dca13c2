#pragma once

#include <optional>
#include <string>

#include "hub/install_request.h"
#include "platform/win32/windows_api.h"

// The install dialog: browse the release feed's three channels and install an
// editor, with the install pipeline running on a worker thread.
namespace kst::ui {

class HubApp;

inline constexpr wchar_t kReleaseDialogClassName[] = L"KestruneHubInstallDialog";
// The dialog's title and the caption of its message boxes.
inline constexpr wchar_t kReleaseDialogTitle[] = L"Install Editor";

// Control and command ids of the dialog.
enum ReleaseDialogId : int {
  kReleaseListId = 2001,
  kOfficialChannelId = 2002,
  kPreReleaseChannelId = 2003,
  kArchiveChannelId = 2004,
  kRefreshReleasesId = 2005,
  kInstallReleaseId = 2006,
  kCloseDialogId = 2007,
  kProgressStripId = 2008,
};

// Moves the block of the indeterminate progress strip.
inline constexpr UINT_PTR kAnimationTimerId = 1;

// What the dialog does as soon as it opens: nothing (the user picks a
// release, or install a local archive into a folder already chosen), and
// which release to select once the feed is loaded.
struct ReleaseDialogStart {
  std::optional<LocalArchive> local_archive;
  std::wstring install_dir;
  // The version to select, and its channel (0 official, 1 pre-release, 2
  // archive); none when empty.
  std::wstring select_version;
  int select_channel = 0;
};

// Runs the install dialog modally over the main window; returns when the
// dialog window is gone, with the executable of the editor it installed and
// registered (none when nothing was installed).
std::optional<std::wstring> run_release_dialog(HubApp& app, const ReleaseDialogStart& start = {});

}  // namespace kst::ui
