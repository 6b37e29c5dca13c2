// Project files opened through the Hub: the Projects page's check box that
// makes .godot files open with this program, and the project a
// double-clicked project.godot opens.
// clang-format off
#include "ui/hub_app.h"  // first: it brings windows.h, which the headers below need
// clang-format on

#include <uxtheme.h>

#include <optional>
#include <string>
#include <utility>

#include "hub/entry_lookup.h"
#include "hub/file_association.h"
#include "hub/taken_path.h"
#include "platform/classes_registry.h"
#include "platform/paths.h"
#include "ui/accessible_control.h"
#include "ui/file_association_box.h"
#include "ui/window_controls.h"

namespace kst::ui {

void HubApp::open_project_file(const std::wstring& path) {
  const std::wstring problem = open_request_problem(path);
  if (!problem.empty()) {
    _show_error(problem);
    return;
  }
  const std::wstring folder = project_folder_of(path);
  std::optional<std::size_t> index = find_registered_project(state.projects, folder);
  if (!index) {
    std::wstring error;
    if (!state.register_project(folder, error)) {
      _show_error(error);
      return;
    }
    refresh_lists();
    // The new entry is the last one of the list.
    index = state.projects.size() - 1;
  }
  show_page(kProjectsPage);
  select_project(*index);
  _open_project(*index, std::nullopt);
}

void HubApp::_create_file_association_box() {
  file_association_box =
      create_child_control(main_window, L"BUTTON", kFileAssociationBoxText,
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, kFileAssociationBoxId);
  // Themed, a check box draws its text in the theme's colour whatever the
  // page's (black on the dark page); unthemed it takes the page's colours
  // (WM_CTLCOLORSTATIC), in high contrast too.
  SetWindowTheme(file_association_box, L"", L"");
  // Screen readers hear a check box, checked or not (Wine's own answer for
  // the control says "client" alone).
  AccessibleParts parts;
  parts.role = AccessibleRole::check_button;
  parts.control = [box = file_association_box] {
    const bool checked = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return AccessibleText{.name = kFileAssociationBoxText, .state = checked ? kStateChecked : 0};
  };
  make_accessible(file_association_box, std::move(parts));
}

void HubApp::_show_file_association() {
  const platform::UserClasses classes = platform::open_user_classes();
  AssociationState association = AssociationState::not_ours;
  std::wstring error;
  const bool known = classes.registry &&
                     read_association(*classes.registry, platform::executable_path(), association, error);
  const WPARAM check = association == AssociationState::ours ? BST_CHECKED : BST_UNCHECKED;
  if (static_cast<WPARAM>(SendMessageW(file_association_box, BM_GETCHECK, 0, 0)) != check) {
    SendMessageW(file_association_box, BM_SETCHECK, check, 0);
    announce_state_change(file_association_box);
  }
  // A registry that cannot be read offers nothing to change.
  EnableWindow(file_association_box, known ? TRUE : FALSE);
}

void HubApp::_toggle_file_association() {
  // The box checked itself on the click: its state now is the one asked for.
  const bool wanted = SendMessageW(file_association_box, BM_GETCHECK, 0, 0) == BST_CHECKED;
  const platform::UserClasses classes = platform::open_user_classes();
  if (!classes.registry) {
    _show_error(classes.problem);
  } else {
    const AssociationOutcome outcome =
        wanted ? associate_project_files(*classes.registry, platform::executable_path())
               : remove_project_file_association(*classes.registry);
    if (!outcome.done) {
      _show_error(outcome.text);
    }
  }
  // What the registry says now, whatever was asked.
  _show_file_association();
  announce_state_change(file_association_box);
}

}  // namespace kst::ui
