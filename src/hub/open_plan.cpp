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

const wchar_t* editor_choice_problem(const std::vector<EngineEntry>& engines,
                                     std::optional<std::size_t> index) {
  if (engines.empty()) {
    return L"No engines are registered.";
  }
  if (index.value_or(0) >= engines.size()) {
    return L"Select a valid engine.";
  }
  return nullptr;
}

std::wstring open_check(const std::vector<ProjectEntry>& projects, const std::vector<EngineEntry>& engines,
                        std::size_t project_index, std::optional<std::size_t> engine_index, bool& blocking) {
  blocking = true;
  if (project_index >= projects.size()) {
    return L"Select a project to open.";
  }
  if (const wchar_t* problem = editor_choice_problem(engines, engine_index)) {
    return problem;
  }
  const ProjectEntry& project = projects[project_index];
  const EngineEntry& engine = engines[engine_index.value_or(0)];
  if (!project.available) {
    return L"Selected project is unavailable.";
  }
  if (!engine.available) {
    return L"Selected engine is unavailable.";
  }
  blocking = false;
  const std::wstring expected = engine_version_display_text(project.expected_engine_version);
  if (!project.expected_engine_version.valid) {
    return L"Project version is unknown.\n\nOpen the project with the selected engine anyway?";
  }
  if (!engine.engine_version.valid) {
    return L"Selected engine version is unknown.\n\nProject expects " + expected +
           L".\nOpen with the selected engine anyway?";
  }
  if (engine_versions_compatible(project.expected_engine_version, engine.engine_version)) {
    return {};
  }
  return L"Version mismatch detected.\n\nProject expects: " + expected + L"\nSelected engine: " +
         engine_version_display_text(engine.engine_version) + L"\n\nOpen with this engine anyway?";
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
