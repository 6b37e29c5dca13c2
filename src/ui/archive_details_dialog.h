#pragma once

#include "ui/ui_dialogs.h"

// The small modal window that asks for the version and the SHA-256 of a
// release archive picked from the disk.
namespace kst::ui {

inline constexpr wchar_t kArchiveDetailsClassName[] = L"KestruneHubArchiveDetails";
inline constexpr wchar_t kArchiveDetailsTitle[] = L"Install from File";

enum ArchiveDetailsId : int {
  kArchiveVersionEditId = 3001,
  kArchiveDigestEditId = 3002,
};

// Shows the window over request.owner until Install or Cancel; true with the
// fields' texts when Install was pressed.
bool ask_archive_details_in_window(const ArchiveDetailsRequest& request, ArchiveDetails& details);

}  // namespace kst::ui
