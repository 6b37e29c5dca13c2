// The main window's commands: its buttons and the "Open with" menu.
// clang-format off
#include "ui/hub_app.h"  // first: it brings windows.h, which the headers below need
// clang-format on

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <iterator>
#include <optional>
#include <vector>

#include "hub/entry_lookup.h"
#include "hub/install_folder_rules.h"
#include "hub/install_request.h"
#include "hub/open_plan.h"
#include "hub/release_feed_job.h"
#include "hub/taken_path.h"
#include "platform/activity_log.h"
#include "platform/paths.h"
#include "ui/gdi_objects.h"
#include "ui/gui_thread_post.h"
#include "ui/owner_drawn_menu.h"
#include "ui/release_dialog.h"
#include "ui/window_controls.h"
#include "ui/window_messages.h"

namespace kst::ui {
namespace {

// Description and pattern pairs; the literal's own terminator ends the list.
constexpr wchar_t kExecutableFilter[] = L"Executable Files\0*.exe\0All Files\0*.*\0";
constexpr wchar_t kZipArchiveFilter[] = L"Zip Archives\0*.zip\0All Files\0*.*\0";

}  // namespace

// "Open" and a double-clicked card open the selected project with whatever _chosen_engine gives as
// the editor.
void HubApp::open_selected_project() { _open_project(selected_project(), _chosen_engine()); }

// The core's plan decides what happens. Refused shows its text and stops; confirm asks the user
// first; anything else, or the open button, hands plan.editor to the catalogue. engine may be
// empty, as open_project_file passes it.
void HubApp::_open_project(std::size_t project_index, std::optional<std::size_t> engine) {
  // The feed fetched in the background, once it has arrived; until then the plan is made without
  // one.
  const ReleaseChannels* feed = release_feed_cache ? &*release_feed_cache : nullptr;
  const OpenPlan plan = plan_open(state, project_index, engine, feed);
  if (plan.verdict == OpenVerdict::refused) {
    _show_error(plan.text);
    return;
  }
  if (plan.verdict == OpenVerdict::confirm) {
    // The buttons say what they do: install the release that fits and open
    // with it, or open with this editor anyway.
    const OpenQuestion question = open_question(state, plan);
    ChoiceRequest ask{main_window, kMainWindowTitle, question.instruction, question.text, {}};
    // The install button is added first and only when the plan carries an offer. So choice 0 means
    // install only then; without an offer, choice 0 is the open button.
    if (plan.offer) {
      ask.choices.push_back(question.install_label);
    }
    ask.choices.push_back(question.open_label);
    const int choice = dialogs.choose(ask);
    // Closing the question without choosing opens nothing.
    if (choice == kNoChoice) {
      return;
    }
    // Installing goes through the release dialog instead. _install_offered_editor opens the
    // project itself afterwards, but only when an editor was installed.
    if (plan.offer && choice == 0) {
      _install_offered_editor(*plan.offer);
      return;
    }
  }
  std::wstring error;
  // Reached when the plan was simply to open, or when the user picked the open button over the
  // install one.
  if (!state.open_project(project_index, plan.editor, error)) {
    _show_error(error);
    return;
  }
  // The card says when it was opened, and a list by last opened moves it up.
  refresh_lists();
}

// Builds a popup with one item per registered editor and the current one marked, shows it under
// the selector, and applies the picked editor. With no editors, or no menu, nothing is shown.
void HubApp::choose_engine_from_menu() {
  if (state.engines.empty()) {
    return;
  }
  const UniqueMenu menu(CreatePopupMenu());
  if (!menu) {
    return;
  }
  // Drawn in the palette (see _handle_draw_item); the brush paints the margins.
  const Palette colours = current_palette();
  const UniqueBrush menu_face = make_solid_brush(colours.button_face);
  set_menu_background(menu.get(), menu_face.get(), colours);
  // Each item's id is kEngineMenuFirstId plus its index, and its item data is the index itself.
  // _handle_draw_item and _handle_measure_item read that data to find the label.
  for (std::size_t i = 0; i < state.engines.size(); ++i) {
    append_menu_item(menu.get(), static_cast<UINT>(kEngineMenuFirstId + i), engine_label(i),
                     static_cast<int>(i) == selected_engine_index, i, colours);
  }
  RECT selector = {};
  GetWindowRect(engine_selector_button, &selector);
  // The menu drops from the selector's bottom-left corner. TPM_RETURNCMD asks for the chosen id as
  // the result rather than as a WM_COMMAND.
  const int command = dialogs.track_popup_menu(
      {main_window, menu.get(), selector.left, selector.bottom, TPM_RETURNCMD | TPM_NONOTIFY});
  const int count = static_cast<int>(state.engines.size());
  // Only ids inside the editors' range count. With 3 editors, kEngineMenuFirstId to
  // kEngineMenuFirstId + 2 pass; a dismissed menu's result falls outside and changes nothing.
  if (command >= kEngineMenuFirstId && command < kEngineMenuFirstId + count) {
    _choose_engine(static_cast<std::size_t>(command - kEngineMenuFirstId));
  }
}

// The choice is kept as the editor's executable path, not as its index; the selector button is
// then repainted.
void HubApp::_choose_engine(std::size_t index) {
  selected_engine_path = state.engines[index].editor_exe_path;
  _update_engine_selector();
  InvalidateRect(engine_selector_button, nullptr, TRUE);
}

void HubApp::add_project_from_folder() {
  std::wstring folder;
  // A cancelled dialog or an empty folder adds nothing.
  if (!dialogs.pick_folder({main_window, L"Select a Kestrune project folder",
                            BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, std::wstring()},
                           folder) ||
      folder.empty()) {
    return;
  }
  std::wstring error;
  if (!state.register_project(folder, error)) {
    _show_error(error);
    return;
  }
  refresh_lists();
}

void HubApp::add_engine_from_file() {
  OpenFileRequest request;
  request.owner = main_window;
  // std::size counts the literal's own terminator too, so the string ends in the two nulls the
  // filter list needs.
  request.filter = std::wstring(kExecutableFilter, std::size(kExecutableFilter));
  request.filter_index = 1;
  request.title = L"Select kestrune.editor.exe";
  request.default_extension = L"exe";
  request.flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  // 260 characters, the classic MAX_PATH length.
  request.buffer_units = 260;
  std::wstring path;
  if (!dialogs.pick_open_file(request, path) || path.empty()) {
    return;
  }
  std::wstring error;
  if (!state.register_engine(path, error)) {
    _show_error(error);
    return;
  }
  refresh_lists();
}

void HubApp::remove_selected() {
  // Asked first, naming the entry; with nothing selected the catalogue's
  // own error follows.
  const bool projects_page = current_page == kProjectsPage;
  // On the Installs page the index is the engine list's selection.
  const std::size_t index = projects_page ? selected_project() : selected_index(engine_list);
  const std::wstring* name = nullptr;
  // An index past the end, as with nothing selected, leaves name null: no question is asked, and
  // the remove call below reports the error.
  if (projects_page && index < state.projects.size()) {
    name = &state.projects[index].name;
  } else if (!projects_page && index < state.engines.size()) {
    name = &state.engines[index].display_name;
  }
  if (name != nullptr) {
    const ChoiceRequest ask{main_window,
                            kMainWindowTitle,
                            L"Remove \"" + *name + L"\" from the list?",
                            L"Its files are not touched.",
                            {L"Remove from the list"},
                            L"Cancel",
                            0,
                            false};
    // Choice 0 is the single remove button; Cancel or closing keeps the entry.
    if (dialogs.choose(ask) != 0) {
      return;
    }
  }
  std::wstring error;
  // The page decides which list loses the entry, reading its selection again.
  const bool removed = current_page != kProjectsPage ? state.remove_engine(selected_index(engine_list), error)
                                                     : state.remove_project(selected_project(), error);
  if (!removed) {
    _show_error(error);
    return;
  }
  refresh_lists();
}

void HubApp::update_uninstall_button() {
  // The button is enabled only for an editor whose plan says the Hub installed it.
  const bool enabled = state.plan_uninstall(selected_index(engine_list), false).installed_by_hub;
  const bool had_keyboard = GetFocus() == uninstall_engine_button;
  EnableWindow(uninstall_engine_button, enabled ? TRUE : FALSE);
  if (had_keyboard && !enabled) {
    // A grey button drops the keyboard: the list, where the next editor is
    // chosen, takes it.
    SetFocus(engine_list);
  }
}

void HubApp::uninstall_selected_engine() {
  const std::size_t index = selected_index(engine_list);
  const UninstallPlan plan = state.plan_uninstall(index, true);
  // If the selected editor is not one the Hub installed, only the button is brought in line;
  // nothing is asked.
  if (!plan.installed_by_hub) {
    update_uninstall_button();
    return;
  }
  // A problem the plan found stops everything before any question.
  if (!plan.problem.empty()) {
    _show_error(plan.problem);
    return;
  }
  const ChoiceRequest ask{main_window,
                          kMainWindowTitle,
                          L"Uninstall " + plan.version + L"?",
                          uninstall_details(plan, state.engines),
                          {uninstall_button_label(plan)}};
  if (dialogs.choose(ask) != 0) {
    return;
  }
  std::wstring error;
  const bool uninstalled = state.uninstall_engine(index, error);
  // Lists are refreshed before the error is shown, so the page reflects the catalogue as it now
  // stands, success or not.
  refresh_lists();
  if (!uninstalled) {
    _show_error(error);
  }
}

void HubApp::refresh_catalogue_and_lists() {
  state.refresh_catalogue();
  refresh_lists();
}

void HubApp::create_project_with_selected_engine() {
  std::wstring error;
  // Only a failure is reported here.
  if (!state.create_project(_chosen_engine(), error)) {
    _show_error(error);
  }
}

void HubApp::open_install_dialog() {
  // Whatever happens inside the dialog, the Installs page is shown
  // afterwards with fresh lists.
  run_release_dialog(*this);
  show_page(kInstallsPage);
  refresh_lists();
}

// Opens the release dialog on the offered version and channel. Afterwards it selects whatever
// editor was installed and opens the project as Open does.
void HubApp::_install_offered_editor(const EditorOffer& offer) {
  ReleaseDialogStart start;
  start.select_version = offer.release.version;
  start.select_channel = static_cast<int>(offer.channel);
  const std::optional<std::wstring> installed = run_release_dialog(*this, start);
  // The lists keep the project selected, wherever the new editor went.
  refresh_lists();
  if (!installed) {
    return;
  }
  // "Open with" takes the new editor, and the project opens as Open opens it.
  if (const std::optional<std::size_t> editor = find_registered_editor(state.engines, *installed)) {
    _choose_engine(*editor);
  }
  open_selected_project();
}

// Starts a background fetch of the release feed. Any fetch still running is asked to cancel, and
// the generation number rises. The kReleaseFeedCachedMessage handler keeps only a result carrying
// the latest generation.
void HubApp::prefetch_release_feed() {
  if (release_feed_cancel) {
    release_feed_cancel->request();
  }
  auto job = std::make_unique<ReleaseFeedJob>();
  job->origin = state.feed;
  job->generation = ++release_feed_generation;
  release_feed_cancel = std::make_shared<platform::CancelToken>();
  job->cancel = release_feed_cancel;
  const HWND target = main_window;
  // The worker's result arrives at the main window as kReleaseFeedCachedMessage.
  job->post_result = window_poster<ReleaseFeedResult>(target, kReleaseFeedCachedMessage);
  std::wstring error;
  if (!start_release_feed_worker(std::move(job), error)) {
    // A fetch that cannot start is only logged; plans are then made without a feed.
    write_log_line(L"Failed to start the release feed fetch: " + error);
  }
}

void HubApp::install_from_file() {
  OpenFileRequest request;
  request.owner = main_window;
  request.filter = std::wstring(kZipArchiveFilter, std::size(kZipArchiveFilter));
  request.filter_index = 1;
  request.title = L"Select an editor release archive";
  request.default_extension = L"zip";
  request.flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  // Room for paths longer than 260 characters.
  request.buffer_units = 32768;
  std::wstring archive;
  if (!dialogs.pick_open_file(request, archive) || archive.empty()) {
    return;
  }
  // An archive the user gave up describing, or one refused, ends the command here.
  const std::optional<LocalArchive> described = _describe_archive(archive);
  if (!described) {
    return;
  }
  std::wstring parent_folder;
  // The folder dialog starts in the parent folder last used for an install.
  if (!dialogs.pick_folder({main_window, L"Select a parent folder for the editor installation",
                            BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, state.last_install_parent()},
                           parent_folder) ||
      parent_folder.empty()) {
    return;
  }
  ReleaseDialogStart start;
  // The install folder comes from the chosen parent and the version the user confirmed.
  start.install_dir = install_dir_for(parent_folder, described->version);
  start.local_archive = described;
  run_release_dialog(*this, start);
  show_page(kInstallsPage);
  refresh_lists();
}

// Asks for the archive's version and SHA-256 until a plan is ready or the user cancels. Each round
// starts from what the user last entered.
std::optional<LocalArchive> HubApp::_describe_archive(const std::wstring& archive) {
  // The digest proposed is the checksum file's beside the archive, if any;
  // a checksum file that names none is refused as it is on the command line.
  const ArchiveInstallPlan proposed = plan_archive_install(archive, version_from_archive_name(archive), {});
  if (proposed.verdict == ArchiveInstallPlan::Verdict::bad_file_beside) {
    _show_error(proposed.problem);
    return std::nullopt;
  }
  ArchiveDetailsRequest ask{main_window, archive, {proposed.archive.version, proposed.archive.sha256}};
  for (;;) {
    ArchiveDetails details;
    // Cancelling the details dialog gives up on the archive.
    if (!dialogs.ask_archive_details(ask, details)) {
      return std::nullopt;
    }
    ask.proposed = details;
    // The field was filled from the file beside the archive: what it holds
    // now is the user's word, and an empty one asks for theirs.
    DigestChoice choice;
    choice.read_file_beside = false;
    // A digest made only of whitespace counts as none, so the plan can ask about installing
    // unverified.
    if (details.sha256.find_first_not_of(L" \t\r\n") != std::wstring::npos) {
      choice.typed = details.sha256;
    }
    ArchiveInstallPlan plan = plan_archive_install(archive, details.version, choice);
    if (plan.verdict == ArchiveInstallPlan::Verdict::ask_user) {
      if (dialogs.choose({main_window,
                          kMainWindowTitle,
                          L"Install without verifying?",
                          plan.problem +
                              L" Anyone who could change the file could change the editor you run. "
                              L"Enter its SHA-256 to have it checked.",
                          {L"Install without verifying"}}) != 0) {
        // Declining goes back to the details dialog with the entries kept.
        continue;
      }
      // Planned once more, now with the user's consent.
      choice.install_unverified = true;
      plan = plan_archive_install(archive, details.version, choice);
    }
    if (plan.verdict == ArchiveInstallPlan::Verdict::ready) {
      return plan.archive;
    }
    // A malformed digest gets a fixed message, and any other verdict its plan's problem text; then
    // the loop asks again.
    _show_error(plan.verdict == ArchiveInstallPlan::Verdict::bad_digest
                    ? std::wstring(L"The SHA-256 must be 64 hexadecimal digits.")
                    : plan.problem);
  }
}

}  // namespace kst::ui
