/*
 * Fills a static control with a one-line summary of the catalogue's counts and the feed's address,
 * rebuilt whenever show is called.
 */
#include "ui/status_line.h"

#include "platform/http.h"
#include "ui/window_controls.h"

namespace kst::ui {

void StatusLine::create(HWND window, int id) {
  label_ = create_child_control(window, L"STATIC", L"", kStaticStyle, id);
}

void StatusLine::show(const HubState& state, std::size_t projects_shown) {
  SetWindowTextW(label_, status_line_text(state, projects_shown).c_str());
}

// With 3 projects and a search showing 1, the count reads "1 of 3". When projects_shown is 3 or
// more, it reads just "3".
std::wstring status_line_text(const HubState& state, std::size_t projects_shown) {
  // While a search hides some, the count says how many are shown of all.
  const std::wstring projects =
      projects_shown < state.projects.size()
          ? std::to_wstring(projects_shown) + L" of " + std::to_wstring(state.projects.size())
          : std::to_wstring(state.projects.size());
  // The feed's URL goes through platform::redacted_url before it is displayed.
  return L"Projects: " + projects + L"  |  Installs: " + std::to_wstring(state.engines.size()) +
         L"  |  API: " + platform::redacted_url(state.feed.api_base_url);
}

}  // namespace kst::ui
