#pragma once

// The Projects page's "Open project files with Kestrune Hub" check box.
namespace kst::ui {

// Its id: apart from the toolbar's ranges (main_window_toolbar.h).
inline constexpr int kFileAssociationBoxId = 1190;
inline constexpr wchar_t kFileAssociationBoxText[] = L"Open project files with Kestrune Hub";

}  // namespace kst::ui
