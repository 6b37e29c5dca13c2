#pragma once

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
  void show(const HubState& state);

 private:
  HWND label_ = nullptr;
};

std::wstring status_line_text(const HubState& state);

}  // namespace kst::ui
