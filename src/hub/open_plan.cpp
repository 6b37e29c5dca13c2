#include "hub/open_plan.h"

#include "hub/hub_state.h"
#include "platform/text.h"

namespace kst {

namespace {

// Better of two fitting editors: a release over a pre-release, then the
// higher patch; the one listed first on a tie.
bool fits_better(const EngineVersion& candidate, const EngineVersion& best) {
  if (is_pre_release(candidate) != is_pre_release(best)) {
    return !is_pre_release(candidate);
  }
  return candidate.patch > best.patch;
}

}  // namespace

bool is_pre_release(const EngineVersion& version) {
  const std::size_t dash = version.text.find(L'-');
  return dash != std::wstring::npos && platform::lowercase_text(version.text.substr(dash + 1)) != L"stable";
}

std::optional<std::size_t> default_editor(const std::vector<EngineEntry>& engines,
                                          const EngineVersion& expected) {
  std::optional<std::size_t> best;
  std::optional<std::size_t> first_available;
  for (std::size_t i = 0; i < engines.size(); ++i) {
    const EngineEntry& engine = engines[i];
    if (!engine.available) {
      continue;
    }
    if (!first_available) {
      first_available = i;
    }
    if (engine_versions_compatible(engine.engine_version, expected) &&
        (!best || fits_better(engine.engine_version, engines[*best].engine_version))) {
      best = i;
    }
  }
  if (best) {
    return best;
  }
  if (first_available) {
    return first_available;
  }
  return engines.empty() ? std::nullopt : std::optional<std::size_t>(0);
}

OpenPlan plan_open(const HubState& state, std::size_t project_index, std::optional<std::size_t> chosen,
                   const ReleaseChannels* feed) {
  OpenPlan plan;
  plan.project = project_index;
  if (project_index < state.projects.size() && !chosen) {
    chosen = default_editor(state.engines, state.projects[project_index].expected_engine_version);
  }
  plan.editor = chosen.value_or(0);
  bool blocking = true;
  plan.text = state.check_project_open(project_index, chosen, blocking);
  if (blocking) {
    return plan;
  }
  plan.verdict = plan.text.empty() ? OpenVerdict::open : OpenVerdict::confirm;
  const EngineVersion& expected = state.projects[project_index].expected_engine_version;
  plan.no_editor_fits = expected.valid && !state.has_compatible_engine(expected);
  if (plan.no_editor_fits && feed != nullptr) {
    plan.offer = find_editor_offer(*feed, expected);
  }
  return plan;
}

std::wstring editor_offer_text(const std::wstring& warning, const std::wstring& version) {
  return warning + L"\n\nKestrune " + version +
         L" can be installed from the releases feed.\n\nYes: install " + version +
         L".\nNo: open with the selected engine anyway.\nCancel: do nothing.";
}

}  // namespace kst
