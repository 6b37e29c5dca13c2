#pragma once

#include "platform/win32/windows_api.h"

// The messages the Hub's windows post to themselves, all in the WM_APP range
// so that no system or control message can be taken for one. Each carries in
// its long parameter a record that a worker made and the receiving window
// frees (see gui_thread_post.h for both ends).
namespace kst::ui {

// To the install dialog: a ReleaseInstallProgress while an install runs, the
// ReleaseInstallOutcome when it ends, and the ReleaseFeedResult of a fetch of
// the release feed.
inline constexpr UINT kInstallProgressMessage = WM_APP + 1;
inline constexpr UINT kInstallFinishedMessage = WM_APP + 2;
inline constexpr UINT kReleasesLoadedMessage = WM_APP + 3;

// To the main window: the ReleaseFeedResult of the fetch made in the
// background at start-up, kept for the offer of a missing editor.
inline constexpr UINT kReleaseFeedCachedMessage = WM_APP + 10;
// To the main window: the EditorSizesResult of the sizes measured for the
// Installs page.
inline constexpr UINT kEditorSizesMessage = WM_APP + 11;

// The first and the last of the messages above, for a window that must free
// what is still queued for it before it goes.
inline constexpr UINT kFirstRecordMessage = kInstallProgressMessage;
inline constexpr UINT kLastRecordMessage = kEditorSizesMessage;

}  // namespace kst::ui
