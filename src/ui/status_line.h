#pragma once

#include <cstddef>
#include <string>

#include "hub/hub_state.h"
#include "platform/win32/windows_api.h"

namespace kst::ui {

// The main window's bottom line: how many projects and editors the catalogue
// holds, and the releases feed it asks.
class StatusLine {
 public:
  void create(HWND window, int id);
  HWND label() const { return label_; }
  // The counts, with how many projects the search shows.
  void show(const HubState& state, std::size_t projects_shown);

 private:
  HWND label_ = nullptr;
};

// "Projects: 3  |  Installs: 2  |  API: <origin>"; "Projects: 1 of 3" while
// a search shows one of three.
std::wstring status_line_text(const HubState& state, std::size_t projects_shown);

}  // namespace kst::ui
