/*
 * Chooses the editor a project opens with and what the user must confirm first, if anything.
 * default_editor and project_editor pick an index, open_check and open_warning judge the project
 * and editor together, and plan_open combines these with an offer from the releases feed when no
 * registered editor fits. open_question turns such a plan into the window's question and button
 * labels.
 */
#include "hub/open_plan.h"

#include "catalogue/path_equality.h"
#include "hub/hub_state.h"
#include "platform/text.h"

namespace kst {

namespace {

// Better of two fitting editors: a release over a pre-release, then the
// higher patch; the one listed first on a tie.
bool fits_better(const EngineVersion& candidate, const EngineVersion& best) {
  // A release beats a pre-release whatever the patch: 4.3.1-stable beats 4.3.2-beta. Between two
  // of the same kind only a strictly higher patch wins, so the one listed first keeps a tie.
  if (is_pre_release(candidate) != is_pre_release(best)) {
    return !is_pre_release(candidate);
  }
  return candidate.patch > best.patch;
}

}  // namespace

bool is_pre_release(const EngineVersion& version) {
  // Any text after the first dash other than "stable", in any case, marks a pre-release. "4.3" and
  // "4.3-Stable" are releases; "4.3-rc1" is not.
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
      // The first available editor is the fallback when none is compatible.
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
  // With no editor available, index 0 is still given while any editor is registered, so the open
  // check reports it as unavailable rather than as no engines.
  return engines.empty() ? std::nullopt : std::optional<std::size_t>(0);
}

std::optional<std::size_t> project_editor(const std::vector<EngineEntry>& engines,
                                          const ProjectEntry& project) {
  // A pinned editor wins only while it is available and its path matches as written; otherwise the
  // choice by version applies.
  if (!project.pinned_editor_exe_path.empty()) {
    for (std::size_t i = 0; i < engines.size(); ++i) {
      if (engines[i].available &&
          paths_lexically_equal(engines[i].editor_exe_path, project.pinned_editor_exe_path)) {
        return i;
      }
    }
  }
  return default_editor(engines, project.expected_engine_version);
}

const wchar_t* editor_choice_problem(const std::vector<EngineEntry>& engines,
                                     std::optional<std::size_t> index) {
  if (engines.empty()) {
    return L"No engines are registered.";
  }
  // An absent index means the first engine, so only an index past the end is rejected.
  if (index.value_or(0) >= engines.size()) {
    return L"Select a valid engine.";
  }
  return nullptr;
}

std::wstring open_check(const std::vector<ProjectEntry>& projects, const std::vector<EngineEntry>& engines,
                        std::size_t project_index, std::optional<std::size_t> engine_index, bool& blocking) {
  // blocking stays true on every early return; only a pair that may open, maybe after confirming,
  // clears it.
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
  // An empty warning text means open without asking.
  return open_warning_text(open_warning(project, engine));
}

OpenWarning open_warning(const ProjectEntry& project, const EngineEntry& engine) {
  OpenWarning warning;
  const std::wstring expected = engine_version_display_text(project.expected_engine_version);
  // The checks run in this order: unknown project version, unknown engine version, incompatible
  // versions. Known, compatible versions leave every field empty.
  if (!project.expected_engine_version.valid) {
    warning.headline = L"Project version is unknown.";
    warning.question = L"Open the project with the selected engine anyway?";
  } else if (!engine.engine_version.valid) {
    warning.headline = L"Selected engine version is unknown.";
    warning.details = L"Project expects " + expected + L".";
    warning.question = L"Open with the selected engine anyway?";
  } else if (!engine_versions_compatible(project.expected_engine_version, engine.engine_version)) {
    warning.headline = L"Version mismatch detected.";
    warning.details = L"Project expects: " + expected + L"\nSelected engine: " +
                      engine_version_display_text(engine.engine_version);
    warning.question = L"Open with this engine anyway?";
    warning.question_after_blank_line = true;
  }
  return warning;
}

std::wstring open_warning_text(const OpenWarning& warning) {
  if (warning.headline.empty()) {
    return {};
  }
  std::wstring text = warning.headline + L"\n\n";
  if (!warning.details.empty()) {
    // A mismatch puts a blank line between its details and the question; the other warnings use a
    // single line break.
    text += warning.details + (warning.question_after_blank_line ? L"\n\n" : L"\n");
  }
  return text + warning.question;
}

OpenPlan plan_open(const HubState& state, std::size_t project_index, std::optional<std::size_t> chosen,
                   const ReleaseChannels* feed) {
  OpenPlan plan;
  plan.project = project_index;
  // With no editor given, the project's pinned or default editor is chosen. An out-of-range
  // project index is left for check_project_open to report.
  if (project_index < state.projects.size() && !chosen) {
    chosen = project_editor(state.engines, state.projects[project_index]);
  }
  // Nothing chosen means index 0, the same engine that check_project_open takes.
  plan.editor = chosen.value_or(0);
  bool blocking = true;
  plan.text = state.check_project_open(project_index, chosen, blocking);
  if (blocking) {
    return plan;
  }
  plan.verdict = plan.text.empty() ? OpenVerdict::open : OpenVerdict::confirm;
  if (plan.verdict == OpenVerdict::confirm) {
    plan.warning = open_warning(state.projects[project_index], state.engines[plan.editor]);
  }
  const EngineVersion& expected = state.projects[project_index].expected_engine_version;
  // no_editor_fits asks whether any registered editor fits, not only the chosen one, so a mismatch
  // with one editor offers no install while another editor fits.
  plan.no_editor_fits = expected.valid && !state.has_compatible_engine(expected);
  if (plan.no_editor_fits && feed != nullptr) {
    plan.offer = find_editor_offer(*feed, expected);
  }
  return plan;
}

OpenQuestion open_question(const HubState& state, const OpenPlan& plan) {
  OpenQuestion question;
  question.instruction = plan.warning.headline;
  question.text = plan.warning.details;
  if (plan.offer) {
    const std::wstring& version = plan.offer->release.version;
    // The offer is set off from any details by a blank line.
    question.text += (question.text.empty() ? L"" : L"\n\n") + std::wstring(L"Kestrune ") + version +
                     L" can be installed from the releases feed.";
    question.install_label = L"Install " + version + L" and open";
  }
  std::wstring editor;
  if (plan.editor < state.engines.size()) {
    const EngineEntry& engine = state.engines[plan.editor];
    // The editor is named by its version when that is valid, else by its display name in quotes;
    // an out-of-range index leaves the name empty.
    editor = engine.engine_version.valid ? engine_version_display_text(engine.engine_version)
                                         : L"\"" + engine.display_name + L"\"";
  }
  question.open_label = L"Open with " + editor + L" anyway";
  return question;
}

}  // namespace kst
