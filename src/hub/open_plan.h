#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_entries.h"
#include "catalogue/engine_version.h"
#include "feed/release_info.h"
#include "hub/editor_offer.h"

// Opening a project: which editor, and whether to open at once, ask first,
// offer the release that fits, or refuse. Both front ends ask here, so the
// window and the command line open a project with the same editor.
namespace kst {

class HubState;

// Whether a version names a pre-release: any status other than "stable"
// (4.3-beta2, 4.4-dev1). A version without a status is a release.
bool is_pre_release(const EngineVersion& version);

// The editor a project opens with when the user names none: among the
// available editors of the project's major.minor, releases before
// pre-releases, then the highest patch, then the first listed. When none
// fits, the first available editor (opening it then warns why it does not
// fit), else the first editor. None only when no editor is registered.
std::optional<std::size_t> default_editor(const std::vector<EngineEntry>& engines,
                                          const EngineVersion& expected);

// The editor a project opens with when the user names none: the editor it
// was last opened with while that one is registered (as written then) and
// available, else default_editor for its version.
std::optional<std::size_t> project_editor(const std::vector<EngineEntry>& engines,
                                          const ProjectEntry& project);

// "No engines are registered." or "Select a valid engine." when the choice
// (none: the first editor) names no editor; nullptr when it does.
const wchar_t* editor_choice_problem(const std::vector<EngineEntry>& engines,
                                     std::optional<std::size_t> index);

// Whether the project at project_index may be opened with the editor at
// engine_index (none: the first): empty when it fits; else the question to
// ask (blocking false: the versions differ or one is unknown) or why it
// cannot be opened (blocking true).
std::wstring open_check(const std::vector<ProjectEntry>& projects, const std::vector<EngineEntry>& engines,
                        std::size_t project_index, std::optional<std::size_t> engine_index, bool& blocking);

// The question asked before opening a project with an editor that may not
// fit, in parts: the window shows them in a task dialog whose buttons say
// what they do; the command line prints them joined (open_check).
struct OpenWarning {
  std::wstring headline;  // "Version mismatch detected."; empty: the editor fits
  std::wstring details;   // what the project expects and the editor is; may be empty
  std::wstring question;  // "Open with this engine anyway?"
  // Between details and question: a line, or an empty line after a table.
  bool question_after_blank_line = false;
};

// The warning of opening the project with the editor (both exist and are
// available); an empty headline when the versions fit.
OpenWarning open_warning(const ProjectEntry& project, const EngineEntry& engine);

// The warning as one text: headline, blank line, details, question.
std::wstring open_warning_text(const OpenWarning& warning);

enum class OpenVerdict {
  open,     // the editor fits: open without asking
  confirm,  // ask first (text): the versions differ or one is unknown
  refused,  // text says why it cannot be opened
};

struct OpenPlan {
  OpenVerdict verdict = OpenVerdict::refused;
  std::size_t project = 0;
  std::size_t editor = 0;  // the chosen editor, or the default one
  std::wstring text;       // the question (confirm) or the reason (refused)
  OpenWarning warning;     // the question in parts (confirm)
  // No registered, available editor fits the project's version: the feed
  // may have one (see offer).
  bool no_editor_fits = false;
  // The feed's release that fits, when no_editor_fits and a feed was given.
  std::optional<EditorOffer> offer;
};

// What opening the project at project_index with the chosen editor (none:
// default_editor) would do. feed, when known, is searched for an offer.
[[nodiscard]] OpenPlan plan_open(const HubState& state, std::size_t project_index,
                                 std::optional<std::size_t> chosen, const ReleaseChannels* feed);

// The window's question when opening needs a confirmation (plan.verdict is
// confirm): what it says, and the words on the buttons. Cancel is always
// there besides, and is the default.
struct OpenQuestion {
  std::wstring instruction;  // in large type
  std::wstring text;         // the details, and what the feed offers
  // "Install 4.1.3-stable and open"; empty when the feed offers nothing.
  std::wstring install_label;
  // "Open with 4.3-stable anyway".
  std::wstring open_label;
};
OpenQuestion open_question(const HubState& state, const OpenPlan& plan);

}  // namespace kst
