#include "ui/status_line.h"

#include "platform/http.h"
#include "ui/window_controls.h"

namespace kst::ui {

void StatusLine::create(HWND window, int id) {
  label_ = create_child_control(window, L"STATIC", L"", kStaticStyle, id);
}

void StatusLine::show(const HubState& state) { SetWindowTextW(label_, status_line_text(state).c_str()); }

std::wstring status_line_text(const HubState& state) {
  return L"Projects: " + std::to_wstring(state.projects.size()) + L"  |  Installs: " +
         std::to_wstring(state.engines.size()) + L"  |  API: " +
         platform::redacted_url(state.feed.api_base_url);
}

}  // namespace kst::ui
