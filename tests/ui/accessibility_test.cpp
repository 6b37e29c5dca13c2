// The Hub's windows as a screen reader hears them: accessibility_probe.exe
// reads every control from another process, as a screen reader does, and
// prints what it heard (the lines show in the test's output); a WinEvent
// hook hears the focus move.
#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"
// After windows.h: COM and the accessibility interfaces, the header's notification.
// clang-format off
#include <commctrl.h>
#include <ole2.h>
#include <oleacc.h>
// clang-format on

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win32/windows_handles.h"
#include "support/com_objects.h"
#include "support/editor_record.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "ui/hub_app.h"
#include "ui/release_dialog.h"
#include "ui_test_support.h"

namespace kst::testing {
namespace {

using ui::HubApp;

// One line of the probe: a control ("1101") or one of its items ("1101.2").
struct Heard {
  // The probe's first field, as id_of builds it: a control id alone, or a control id, a dot and a
  // 1-based item number.
  std::string id;
  std::string role;
  std::string name;
  std::string value;
  std::string description;
  std::vector<std::string> states;
  std::string shortcut;

  // A plain linear search over the state names the probe printed, so a state is matched only by
  // its whole name, such as "selected" or "has popup".
  bool has(const std::string& state) const {
    for (const std::string& own : states) {
      if (own == state) {
        return true;
      }
    }
    return false;
  }
};

// Splits on every occurrence of the separator and keeps empty pieces, so split("a\t\tb", "\t")
// gives {"a", "", "b"} and split("", "\t") gives one empty string.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Each search resumes just past the previous separator, so a separator is never counted twice.
  for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  // The text after the last separator, or the whole text if none was found, is always added, so
  // the result is never empty.
  parts.push_back(text.substr(start));
  return parts;
}

// Turns the probe's output, one control per line, into records in the order the probe printed
// them.
std::vector<Heard> parse_heard(const std::string& text) {
  std::vector<Heard> heard;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // fields[0] is always safe to read, since split returns at least one piece.
    const std::vector<std::string> fields = split(line, "\t");
    Heard control;
    control.id = fields[0];
    // A full answer has exactly seven tab-separated fields, in the order the probe's header line
    // in hear names them.
    if (fields.size() == 7) {
      control.role = fields[1];
      control.name = fields[2];
      control.value = fields[3];
      control.description = fields[4];
      // An empty states field gives no states; splitting it would give one empty state instead.
      if (!fields[5].empty()) {
        control.states = split(fields[5], ", ");
      }
      control.shortcut = fields[6];
    } else {
      // The id stays whatever came before the first tab, so a line like this is found by id only
      // if it began with one.
      control.role = line;  // what the probe said instead of an answer
    }
    heard.push_back(control);
  }
  return heard;
}

// id_of(1101) gives "1101" and id_of(1101, 2) gives "1101.2"; an item of zero or less leaves the
// suffix off.
std::string id_of(int control, int item = 0) {
  return std::to_string(control) + (item > 0 ? "." + std::to_string(item) : "");
}

// Reads the window through the probe, which runs in its own process.
std::vector<Heard> hear(HWND window, const TempDir& temp, const char* what) {
  // The probe writes its lines to this file in the test's temporary folder, and the file is read
  // once the probe has exited.
  const std::wstring output = temp / L"heard.txt";
  const std::wstring probe = platform::join_path(platform::executable_folder(), L"accessibility_probe.exe");
  // Both paths are quoted so spaces survive, and the window handle goes in as a decimal number the
  // probe reads from its command line.
  std::wstring command =
      L"\"" + probe + L"\" " + std::to_wstring(reinterpret_cast<INT_PTR>(window)) + L" \"" + output + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started = {};
  // command.data() hands over a writable buffer, which CreateProcessW needs because it may change
  // the command line in place.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &started)) {
    ADD_FAILURE() << "the probe did not start: " << GetLastError();
    return {};
  }
  // Both handles are owned from here on, so every return below closes them.
  const platform::UniqueKernelHandle process(started.hProcess);
  const platform::UniqueKernelHandle thread(started.hThread);
  // The probe's questions arrive as messages of this thread, which answers
  // them while it waits.
  const bool ended =
      pump_until([&] { return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0; }, 120000);
  // After two minutes the probe is stopped with exit code 3 and the test gets no controls, so
  // every later lookup fails.
  if (!ended) {
    TerminateProcess(process.get(), 3);
    ADD_FAILURE() << "the probe did not finish";
    return {};
  }
  DWORD exit_code = 0;
  // A nonzero exit code fails the test, but the text is still printed and parsed, so whatever the
  // probe did hear stays visible in the output.
  GetExitCodeProcess(process.get(), &exit_code);
  const std::string text = read_file(output);
  std::cout << "--- what a screen reader hears of " << what
            << " (id, role, name, value, description, states, shortcut; tabs apart)\n"
            << text;
  EXPECT_EQ(0u, exit_code) << "a control gave no accessible object";
  return parse_heard(text);
}

// Returns a pointer into heard, valid only while that vector lives; the first control with the id
// wins, and nullptr means the probe never printed it.
const Heard* find(const std::vector<Heard>& heard, const std::string& id) {
  for (const Heard& control : heard) {
    if (control.id == id) {
      return &control;
    }
  }
  return nullptr;
}

// A control: its role and name as expected, and whether it shows.
struct Expected {
  int id;
  const char* role;
  const char* name;
  bool visible;
};

// For each row, checks role, name and visibility, where visible means the probe did not report the
// "invisible" state.
void expect_controls(const std::vector<Heard>& heard, const std::vector<Expected>& table) {
  for (const Expected& expected : table) {
    const Heard* control = find(heard, id_of(expected.id));
    // A failed ASSERT leaves only this helper, so the remaining rows go unchecked while the test
    // itself carries on.
    ASSERT_NE(nullptr, control) << "control " << expected.id << " was not heard";
    EXPECT_EQ(expected.role, control->role) << "control " << expected.id;
    EXPECT_EQ(expected.name, control->name) << "control " << expected.id;
    EXPECT_EQ(!expected.visible, control->has("invisible")) << "control " << expected.id;
  }
}

// The items of control id, in order.
std::vector<Heard> items_of(const std::vector<Heard>& heard, int id) {
  // Items come back in the probe's order, which the tests take as the order the control shows
  // them.
  std::vector<Heard> items;
  const std::string prefix = id_of(id) + ".";
  for (const Heard& control : heard) {
    // rfind with position 0 is a starts-with test; the trailing dot in the prefix keeps control
    // 1101 from matching 11010.
    if (control.id.rfind(prefix, 0) == 0) {
      items.push_back(control);
    }
  }
  return items;
}

std::string narrow(const std::wstring& text) { return platform::wide_to_utf8(text); }

class AccessibilityTest : public ::testing::Test {
 protected:
  // temp_ is declared before appdata_, so it already exists when APPDATA is pointed at its AppData
  // folder; members are destroyed in reverse, so APPDATA is restored before the folder is removed.
  AccessibilityTest() : appdata_(L"APPDATA", temp_ / L"AppData") {}

  void SetUp() override {
    // The dialogs are set before the main window is created, so every file, folder, message and
    // menu the Hub asks for is answered by script_ instead of a real dialog.
    app_ = std::make_unique<HubApp>(GetModuleHandleW(nullptr));
    app_->dialogs = script_.dialogs();
    ASSERT_TRUE(app_->create_main_window(SW_SHOWNORMAL));
    pump_messages();
  }

  void TearDown() override {
    // The Hub is destroyed first and its pending messages drained while script_ and the temporary
    // folder still exist.
    app_.reset();
    pump_messages();
  }

  HWND window() const { return app_->main_window; }
  HWND control(int id) const { return app_->control(id); }

  // The staged editor is queued as the script's next file answer, and the Add existing command
  // then takes it.
  void add_engine(const std::wstring& folder_name) {
    script_.files.push_back(stage_editor_copy(temp_ / (L"Editors/" + folder_name)));
    send_command(window(), ui::kAddExistingId);
  }

  // Same pattern for projects: the folder is queued as the next folder answer before Add project
  // is sent.
  std::wstring add_project(const std::string& name, const std::string& version) {
    const std::wstring folder = temp_ / (L"Projects/" + platform::utf8_to_wide(name));
    write_project(folder, name, version);
    script_.folders.push_back(folder);
    send_command(window(), ui::kAddProjectId);
    return folder;
  }

  // Member order matters: script_ outlives app_, which keeps a copy of its dialogs.
  TempDir temp_;
  ScopedEnvironmentVariable appdata_;
  DialogScript script_;
  std::unique_ptr<HubApp> app_;
};

// Two projects on different versions and one 4.3 editor give the Projects page two cards, which
// the page's default selection and focus checks build on.
TEST_F(AccessibilityTest, EveryControlOfBothPagesIsHeardWithItsNameRoleAndState) {
  add_engine(L"kestrune-4.3-stable");
  const std::wstring caves = add_project("Caves", "4.3");
  const std::wstring dunes = add_project("Dunes", "4.2");
  // The list gets the keyboard, so the selected card must report "focused" as well as "selected".
  SetFocus(app_->projects().list());
  pump_messages();

  const std::vector<Heard> projects = hear(window(), temp_, "the Projects page");
  // The status label's expected name is read from the label itself; the pointer from c_str stays
  // valid because the temporary string lives until this whole call ends.
  expect_controls(projects, {
                                {ui::kProjectsNavId, "page tab", "Projects", true},
                                {ui::kInstallsNavId, "page tab", "Installs", true},
                                {ui::kEngineSelectorId, "combo box", "Open with", true},
                                {ui::kCreateProjectId, "push button", "Create project", true},
                                {ui::kAddProjectId, "push button", "Add project", true},
                                {ui::kOpenId, "push button", "Open", true},
                                {ui::kRemoveProjectId, "push button", "Remove", true},
                                {ui::kRefreshProjectsId, "push button", "Refresh", true},
                                // Wine's name of the editable text's role.
                                {ui::kSearchEditId, "text", "Search projects", true},
                                {ui::kProjectHeaderId, "list", "Sort projects by", true},
                                {ui::kProjectListId, "list", "Projects", true},
                                {ui::kPageTitleId, "static text", "Projects", true},
                                {ui::kStatusLabelId, "static text",
                                 narrow(window_text(control(ui::kStatusLabelId))).c_str(), true},
                                {ui::kAddExistingId, "push button", "Add existing", false},
                                {ui::kUninstallEngineId, "push button", "Uninstall", false},
                                {ui::kEngineListId, "list", "Installs", false},
                            });
  EXPECT_TRUE(find(projects, id_of(ui::kProjectsNavId))->has("selected"));
  EXPECT_FALSE(find(projects, id_of(ui::kInstallsNavId))->has("selected"));
  // "Open with" tells the editor chosen, and that it opens a menu.
  const Heard* selector = find(projects, id_of(ui::kEngineSelectorId));
  // The value the combo box reports must match its window text exactly, and since only a 4.3
  // editor was added, that text names 4.3.
  EXPECT_EQ(narrow(window_text(app_->control(ui::kEngineSelectorId))), selector->value);
  EXPECT_NE(std::string::npos, selector->value.find("4.3")) << selector->value;
  EXPECT_TRUE(selector->has("has popup"));
  // The buttons name the Alt key that presses them.
  EXPECT_EQ("Alt+O", find(projects, id_of(ui::kOpenId))->shortcut);
  EXPECT_EQ("Alt+E", find(projects, id_of(ui::kRefreshProjectsId))->shortcut);

  // The column headers, and which one sorts the list.
  const std::vector<Heard> columns = items_of(projects, ui::kProjectHeaderId);
  // The header has four columns, checked in display order against the titles below.
  ASSERT_EQ(4u, columns.size());
  const char* titles[] = {"Name", "Version", "Path", "Last opened"};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ("column header", columns[i].role);
    EXPECT_EQ(titles[i], columns[i].name);
  }

  // The cards in the order the list shows them, the selected one selected
  // and focused: the list has the keyboard.
  const std::vector<Heard> cards = items_of(projects, ui::kProjectListId);
  ASSERT_EQ(2u, cards.size());
  // LB_GETCURSEL gives the selected row in display order, or a negative value when nothing is
  // selected, hence the ASSERT_GE.
  const LRESULT selected = SendMessageW(app_->projects().list(), LB_GETCURSEL, 0, 0);
  ASSERT_GE(selected, 0);
  for (std::size_t row = 0; row < cards.size(); ++row) {
    // rows() maps a display row to an index into state.projects, so each card is compared with the
    // project actually shown in that row.
    const ProjectEntry& project = app_->state.projects[app_->projects().rows()[row]];
    EXPECT_EQ("list item", cards[row].role);
    EXPECT_EQ(narrow(project.name), cards[row].name);
    EXPECT_NE(std::string::npos, cards[row].description.find(narrow(project.project_root_path)))
        << cards[row].description;
    EXPECT_TRUE(cards[row].has("selectable"));
    // Only the row LB_GETCURSEL returned may be selected and focused; every other card must report
    // neither.
    const bool is_selected = static_cast<LRESULT>(row) == selected;
    EXPECT_EQ(is_selected, cards[row].has("selected")) << cards[row].name;
    EXPECT_EQ(is_selected, cards[row].has("focused")) << cards[row].name;
  }
  // The Dunes card is picked by name, since this test does not fix the default order of the cards.
  const Heard& dunes_card = cards[0].name == "Dunes" ? cards[0] : cards[1];
  EXPECT_NE(std::string::npos, dunes_card.description.find("Version 4.2")) << dunes_card.description;
  EXPECT_TRUE(columns[0].description.empty()) << "no column sorts the list yet";

  // A click on "Name" sorts by it, the other way with a second: the header
  // says so, and the cards follow.
  for (const char* order : {"sorted ascending", "sorted descending"}) {
    // This builds the notification a click on the header's first column ("Name") would send, and
    // sends it straight to the main window.
    NMHEADERW click = {};
    click.hdr.hwndFrom = app_->projects().header();
    click.hdr.idFrom = ui::kProjectHeaderId;
    click.hdr.code = HDN_ITEMCLICKW;
    click.iItem = 0;
    SendMessageW(window(), WM_NOTIFY, ui::kProjectHeaderId, reinterpret_cast<LPARAM>(&click));
    const std::vector<Heard> sorted = hear(window(), temp_, order);
    const std::vector<Heard> headers = items_of(sorted, ui::kProjectHeaderId);
    ASSERT_EQ(4u, headers.size());
    // The header's visible title may carry an arrow for the order; the accessible name must stay
    // "Name", with the order in the description.
    EXPECT_EQ("Name", headers[0].name) << "the title without the order's arrow";
    EXPECT_EQ(order, headers[0].description);
    EXPECT_EQ("", headers[1].description);
    const std::vector<Heard> sorted_cards = items_of(sorted, ui::kProjectListId);
    ASSERT_EQ(2u, sorted_cards.size());
    // Ascending by name puts Caves first, descending puts Dunes first.
    EXPECT_EQ(std::string(order) == "sorted ascending" ? "Caves" : "Dunes", sorted_cards[0].name);
  }

  // The Installs page: its tab is the selected one now, and the editor that
  // the Hub did not install cannot be uninstalled.
  send_command(window(), ui::kInstallsNavId);
  const std::vector<Heard> installs = hear(window(), temp_, "the Installs page");
  expect_controls(installs, {
                                {ui::kAddExistingId, "push button", "Add existing", true},
                                {ui::kInstallEditorId, "push button", "Install editor", true},
                                {ui::kInstallFromFileId, "push button", "Install from file...", true},
                                {ui::kRemoveEngineId, "push button", "Remove", true},
                                {ui::kUninstallEngineId, "push button", "Uninstall", true},
                                {ui::kRefreshEnginesId, "push button", "Refresh", true},
                                {ui::kEngineListId, "list", "Installs", true},
                                {ui::kCleanUpId, "push button", "Clean up...", true},
                                {ui::kProjectListId, "list", "Projects", false},
                                {ui::kPageTitleId, "static text", "Installs", true},
                            });
  EXPECT_TRUE(find(installs, id_of(ui::kInstallsNavId))->has("selected"));
  EXPECT_FALSE(find(installs, id_of(ui::kProjectsNavId))->has("selected"));
  // The one editor came from Add existing rather than an install by the Hub, so Uninstall is
  // unavailable while Remove stays available.
  EXPECT_TRUE(find(installs, id_of(ui::kUninstallEngineId))->has("unavailable"));
  EXPECT_FALSE(find(installs, id_of(ui::kRemoveEngineId))->has("unavailable"));
  const std::vector<Heard> editors = items_of(installs, ui::kEngineListId);
  ASSERT_EQ(1u, editors.size());
  EXPECT_EQ("list item", editors[0].role);
  EXPECT_EQ(narrow(app_->state.engines[0].display_name), editors[0].name);
  EXPECT_NE(std::string::npos, editors[0].description.find("Version 4.3")) << editors[0].description;
  EXPECT_TRUE(editors[0].has("selected"));
}

// What a WinEvent hook of this process hears of the focus.
struct FocusEvent {
  HWND window;
  LONG object;
  LONG child;
};
// The WinEvent callback has no user pointer, so events reach the test through this global, which
// FocusHook sets and clears.
std::vector<FocusEvent>* heard_focus = nullptr;

// Keeps only focus events; when no FocusHook is alive, the pointer is null and events are dropped.
void CALLBACK hear_focus(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  if (heard_focus != nullptr && event == EVENT_OBJECT_FOCUS) {
    heard_focus->push_back({window, object, child});
  }
}

class FocusHook {
 public:
  // The hook covers every thread of this process, and being out of context, its callback runs on
  // this thread only while messages are pumped.
  explicit FocusHook(std::vector<FocusEvent>& events)
      : hook_(SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, hear_focus,
                              GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT)) {
    heard_focus = &events;
  }
  // Clears the global after unhooking, so a late callback cannot write into a vector that is gone;
  // there is one global, so only one FocusHook can be live at a time.
  ~FocusHook() {
    if (hook_ != nullptr) {
      UnhookWinEvent(hook_);
    }
    heard_focus = nullptr;
  }
  // Copies are deleted so the hook is removed exactly once.
  FocusHook(const FocusHook&) = delete;
  FocusHook& operator=(const FocusHook&) = delete;
  bool hooked() const { return hook_ != nullptr; }

 private:
  HWINEVENTHOOK hook_;
};

// Counts only events on the window's client object; child 0 (CHILDID_SELF) is the window itself
// and list items are 1-based, so row 1 is child 2.
bool heard(const std::vector<FocusEvent>& events, HWND window, LONG child) {
  for (const FocusEvent& event : events) {
    if (event.window == window && event.object == OBJID_CLIENT && event.child == child) {
      return true;
    }
  }
  return false;
}

// A screen reader follows the focus: to a button, into a list (onto its
// selected card) and from card to card.
TEST_F(AccessibilityTest, EachMoveOfTheFocusIsAnnouncedWithTheCardItReaches) {
  add_project("Caves", "4.3");
  add_project("Dunes", "4.3");
  add_project("Fjords", "4.3");
  const HWND list = app_->projects().list();
  // Row index 1 is the second card, which the focus events below should report as child 2.
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  std::vector<FocusEvent> events;
  const FocusHook hook(events);
  ASSERT_TRUE(hook.hooked());

  SetFocus(control(ui::kOpenId));
  pump_messages();
  EXPECT_TRUE(heard(events, control(ui::kOpenId), CHILDID_SELF));

  SetFocus(list);
  pump_messages();
  EXPECT_TRUE(heard(events, list, 2)) << "the focus reached the list's selected card, the second";

  // Cleared so the Down key's event cannot be confused with the one the focus move into the list
  // already produced.
  events.clear();
  SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
  pump_messages();
  // Down moves the selection from index 1 to 2, so the focus event must name child 3.
  ASSERT_EQ(2, SendMessageW(list, LB_GETCURSEL, 0, 0));
  EXPECT_TRUE(heard(events, list, 3)) << "Down moved the focus onto the third card";

  // A change of the selection the keyboard did not make is announced too
  // while the list has the focus, and not at all when it has not.
  events.clear();
  // rows()[0] is the project shown first, so its card is child 1 of the list.
  app_->select_project(app_->projects().rows()[0]);
  pump_messages();
  EXPECT_TRUE(heard(events, list, 1));
  // The focus leaves first and the events are cleared afterwards, so only the selection change
  // below could produce a list event.
  SetFocus(control(ui::kOpenId));
  events.clear();
  app_->select_project(app_->projects().rows()[2]);
  pump_messages();
  EXPECT_FALSE(heard(events, list, 3));
}

// What a WinEvent hook of this process hears of changes shown without a
// move of the focus.
struct ChangeEvent {
  // Only the event and the window are kept, since hear_change already keeps only the client object
  // itself.
  DWORD event;
  HWND window;
};
// Same role as heard_focus, but set and cleared by hand in the test that uses it.
std::vector<ChangeEvent>* heard_changes = nullptr;

void CALLBACK hear_change(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  if (heard_changes != nullptr && object == OBJID_CLIENT && child == CHILDID_SELF) {
    heard_changes->push_back({event, window});
  }
}

bool heard_change(const std::vector<ChangeEvent>& events, DWORD event, HWND window) {
  return std::any_of(events.begin(), events.end(), [&](const ChangeEvent& heard) {
    return heard.event == event && heard.window == window;
  });
}

// The page shown and the editor chosen under "Open with" change what a
// screen reader would say of those controls: it is told.
TEST_F(AccessibilityTest, AChangedPageOrEditorIsAnnounced) {
  std::vector<ChangeEvent> events;
  heard_changes = &events;
  // The hooked range runs from the state change to the value change, so location, name and
  // description changes arrive too; heard_change picks out the one each check asks for.
  const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr,
                                             hear_change, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(nullptr, hook);
  add_engine(L"Kestrune 4.3");
  add_engine(L"Kestrune 4.4");
  // Cleared so that events from adding the engines do not count toward the page switch.
  events.clear();

  send_command(app_->main_window, ui::kInstallsNavId);
  pump_messages();
  // Switching pages changes the selected state of both tabs, so both must be announced.
  EXPECT_TRUE(heard_change(events, EVENT_OBJECT_STATECHANGE, control(ui::kProjectsNavId)));
  EXPECT_TRUE(heard_change(events, EVENT_OBJECT_STATECHANGE, control(ui::kInstallsNavId)));

  send_command(app_->main_window, ui::kProjectsNavId);
  // Cleared after switching back, so only the editor choice below is counted.
  events.clear();
  // The scripted menu answers with the entry one past the first editor menu id, so the chosen
  // editor changes.
  script_.menu_answers = {ui::kEngineMenuFirstId + 1};
  send_command(app_->main_window, ui::kEngineSelectorId);
  pump_messages();
  EXPECT_TRUE(heard_change(events, EVENT_OBJECT_VALUECHANGE, control(ui::kEngineSelectorId)));
  UnhookWinEvent(hook);
  heard_changes = nullptr;
}

// A screen reader may keep the object after the window went: it is told the
// control is gone, and nothing of the window is touched.
TEST_F(AccessibilityTest, AnObjectKeptAfterItsControlIsGoneSaysSo) {
  // The apartment is kept for the whole test, since the COM object below is still called after the
  // Hub is gone.
  const ComApartment apartment;
  ComPointer<IAccessible> object;
  ASSERT_EQ(S_OK, AccessibleObjectFromWindow(control(ui::kOpenId), static_cast<DWORD>(OBJID_CLIENT),
                                             kAccessibleId, object.out()));
  // A VT_I4 VARIANT holding CHILDID_SELF asks about the button itself rather than a child of it.
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  EXPECT_EQ(S_OK, object.get()->get_accName(self, &name));
  EXPECT_EQ(L"Open", std::wstring(name != nullptr ? name : L""));
  // The name is a BSTR the caller owns; SysFreeString accepts a null BSTR when no name was
  // returned.
  SysFreeString(name);

  // Destroying the Hub destroys its windows while this process still holds the accessible object.
  app_.reset();
  pump_messages();
  // Reset first, so the check below proves a failed call left no name behind.
  name = nullptr;
  EXPECT_TRUE(FAILED(object.get()->get_accName(self, &name)));
  EXPECT_EQ(nullptr, name);
  VARIANT role;
  VariantInit(&role);
  EXPECT_TRUE(FAILED(object.get()->get_accRole(self, &role)));
  // Starts at -1 so that any value written is visible when the test output is read.
  long children = -1;
  EXPECT_TRUE(FAILED(object.get()->get_accChildCount(&children)));
}

// The install dialog: its channels as tabs, the releases of the shown one,
// its buttons and status line.
TEST_F(AccessibilityTest, TheInstallDialogIsHeardWithItsChannelsReleasesAndButtons) {
  // The release feed comes from the shared local test server; both zip URLs in the manifest point
  // at it, and their sha256 fields are empty.
  ASSERT_TRUE(TestServer::shared().running());
  const std::wstring origin = TestServer::shared().http_origin();
  const std::string manifest = "{\"releases\":[{\"version\":\"4.3-stable\",\"url\":\"" + narrow(origin) +
                               "/files/a.zip\",\"sha256\":\"\",\"recommended\":true,\"lts\":true},"
                               "{\"version\":\"4.2-stable\",\"url\":\"" +
                               narrow(origin) +
                               "/files/b.zip\",\"sha256\":\"\",\"recommended\":false,\"lts\":false}],\n"
                               "\"pre_releases\":[],\n\"archive\":[]}\n";
  // A folder name unique to this run keeps this manifest apart from anything else published on the
  // same server.
  const std::wstring folder = unique_test_file_name(L"-feed");
  ASSERT_TRUE(TestServer::shared().publish(folder + L"/api/hub/releases", manifest));
  // The feed's base is the published folder under /files/, the same prefix the zip URLs in the
  // manifest use.
  app_->state.feed.api_base_url = origin + L"/files/" + folder;

  // The first callback opens the install dialog; the second runs with the dialog's handle while it
  // is open.
  ASSERT_TRUE(run_in_release_dialog(
      [this] { send_command(window(), ui::kInstallEditorId); },
      [&](HWND dialog) {
        // Install becomes enabled only once releases are loaded, which the following checks depend
        // on; the wait gives up after two minutes.
        ASSERT_TRUE(pump_until(
            [dialog] { return IsWindowEnabled(GetDlgItem(dialog, ui::kInstallReleaseId)) != FALSE; },
            120000));
        // With the release list focused, the selected release must read as both selected and
        // focused.
        SetFocus(GetDlgItem(dialog, ui::kReleaseListId));
        const std::vector<Heard> official = hear(dialog, temp_, "the install dialog");
        expect_controls(official, {
                                      {ui::kOfficialChannelId, "page tab", "Official releases", true},
                                      {ui::kPreReleaseChannelId, "page tab", "Pre-releases", true},
                                      {ui::kArchiveChannelId, "page tab", "Archive", true},
                                      {ui::kRefreshReleasesId, "push button", "Refresh", true},
                                      {ui::kInstallReleaseId, "push button", "Install", true},
                                      {ui::kCloseDialogId, "push button", "Close", true},
                                      {ui::kReleaseListId, "list", "Releases", true},
                                  });
        EXPECT_TRUE(find(official, id_of(ui::kOfficialChannelId))->has("selected"));
        EXPECT_FALSE(find(official, id_of(ui::kArchiveChannelId))->has("selected"));
        EXPECT_FALSE(find(official, id_of(ui::kInstallReleaseId))->has("unavailable"));
        const std::vector<Heard> releases = items_of(official, ui::kReleaseListId);
        ASSERT_EQ(2u, releases.size());
        EXPECT_EQ("list item", releases[0].role);
        EXPECT_EQ("4.3-stable", releases[0].name);
        // The description lists the release's flags, then a semicolon, then its download URL.
        EXPECT_EQ("Recommended, LTS; " + narrow(origin) + "/files/a.zip", releases[0].description);
        EXPECT_TRUE(releases[0].has("selected"));
        EXPECT_TRUE(releases[0].has("focused"));
        EXPECT_EQ("4.2-stable", releases[1].name);
        EXPECT_FALSE(releases[1].has("selected"));
        // The status line, a static text without an id.
        bool status_heard = false;
        for (const Heard& control : official) {
          // The status line has no id of its own, so it is found by role and by a name starting
          // with "Loaded 2 releases".
          status_heard = status_heard ||
                         (control.role == "static text" && control.name.rfind("Loaded 2 releases", 0) == 0);
        }
        EXPECT_TRUE(status_heard);

        // An empty channel leaves nothing to install.
        send_command(dialog, ui::kArchiveChannelId);
        const std::vector<Heard> archive = hear(dialog, temp_, "the install dialog's empty archive");
        EXPECT_TRUE(find(archive, id_of(ui::kArchiveChannelId))->has("selected"));
        EXPECT_FALSE(find(archive, id_of(ui::kOfficialChannelId))->has("selected"));
        EXPECT_TRUE(find(archive, id_of(ui::kInstallReleaseId))->has("unavailable"));
        EXPECT_TRUE(items_of(archive, ui::kReleaseListId).empty());
        // Closing the dialog lets run_in_release_dialog return.
        send_command(dialog, ui::kCloseDialogId);
      }));
}

}  // namespace
}  // namespace kst::testing
