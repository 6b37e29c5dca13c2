/*
 * Gives Win32 controls an IAccessible object that screen readers query. make_accessible creates a
 * reference-counted AccessibleControl and installs a window subclass that holds it. The subclass
 * procedure answers WM_GETOBJECT for the client area with the object, raises focus events when
 * focus arrives or a list's caret moves, and on WM_NCDESTROY removes itself, disconnects the
 * object and drops the window's reference. The object asks the AccessibleParts callbacks and the
 * window for every answer at the moment it is queried. Child ids are item indices plus one;
 * CHILDID_SELF is the control itself.
 */
#include "ui/accessible_control.h"

// After windows.h: COM and the accessibility interfaces.
// clang-format off
#include <ole2.h>
#include <oleacc.h>
#include <commctrl.h>
// clang-format on

#include <utility>

#include "ui/system_libraries.h"
#include "ui/window_controls.h"

namespace kst::ui {
namespace {

// The interface ids, spelled out: MinGW's oleacc import library gives
// IID_IAccessible as an import thunk rather than the GUID, and every
// QueryInterface compared with it fails.
constexpr GUID kAccessibleId = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kDispatchId = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kUnknownId = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The header's own state and role constants must equal the system's, because callbacks return them
// and they are handed to readers unchanged.
static_assert(kStateSelected == STATE_SYSTEM_SELECTED && kStateFocused == STATE_SYSTEM_FOCUSED &&
              kStatePressed == STATE_SYSTEM_PRESSED && kStateReadOnly == STATE_SYSTEM_READONLY &&
              kStateHasPopup == STATE_SYSTEM_HASPOPUP && kStateSelectable == STATE_SYSTEM_SELECTABLE &&
              kStateFocusable == STATE_SYSTEM_FOCUSABLE);
static_assert(static_cast<long>(AccessibleRole::push_button) == ROLE_SYSTEM_PUSHBUTTON &&
              static_cast<long>(AccessibleRole::page_tab) == ROLE_SYSTEM_PAGETAB &&
              static_cast<long>(AccessibleRole::combo_box) == ROLE_SYSTEM_COMBOBOX &&
              static_cast<long>(AccessibleRole::editable_text) == ROLE_SYSTEM_TEXT &&
              static_cast<long>(AccessibleRole::list) == ROLE_SYSTEM_LIST &&
              static_cast<long>(AccessibleRole::list_item) == ROLE_SYSTEM_LISTITEM &&
              static_cast<long>(AccessibleRole::column_header) == ROLE_SYSTEM_COLUMNHEADER &&
              static_cast<long>(AccessibleRole::static_text) == ROLE_SYSTEM_STATICTEXT &&
              static_cast<long>(AccessibleRole::progress_bar) == ROLE_SYSTEM_PROGRESSBAR);

// Both are negative, so index >= 0 tests for an item: kNoItem means the control itself, kNotAChild
// an id outside the range.
constexpr long kNoItem = -1;
constexpr long kNotAChild = -2;

// Handing the object to a screen reader marshals it, which needs COM on the
// window's thread. The thread joins a single-threaded apartment the first
// time it is asked and stays in it: the reader's calls arrive through the
// apartment's messages for as long as the windows live, and the thread's
// own COM users (the folder picker) then find it already joined.
void join_apartment() {
  // thread_local: CoInitializeEx runs once per thread, on the first call, and is never undone, so
  // the apartment stays joined.
  thread_local const HRESULT joined =
      system::co_initialize_ex(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  (void)joined;
}

// Empty text answers S_FALSE with a null BSTR, the COM way of saying "no such property". Otherwise
// a BSTR of exact length is allocated for the caller to free; a failed allocation gives
// E_OUTOFMEMORY.
HRESULT text_answer(const std::wstring& text, BSTR* out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = text.empty() ? nullptr : system::sys_alloc_string_len(text.data(), static_cast<UINT>(text.size()));
  if (text.empty()) {
    return S_FALSE;
  }
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The VARIANT is cleared to VT_EMPTY first, then typed as a 4-byte integer.
HRESULT number_answer(long number, VARIANT* out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  system::variant_init(out);
  out->vt = VT_I4;
  out->lVal = number;
  return S_OK;
}

// VT_EMPTY with S_FALSE says "none", for example no focus or no selection.
HRESULT no_answer(VARIANT* out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  system::variant_init(out);
  return S_FALSE;
}

// What the window itself says of the control, whatever the callbacks say.
long window_state(HWND control) {
  // ORed into the callbacks' state by _control_state. A disabled control is never reported
  // focusable; an enabled one is only with WS_TABSTOP.
  long state = 0;
  if (!IsWindowVisible(control)) {
    state |= STATE_SYSTEM_INVISIBLE;
  }
  if (!IsWindowEnabled(control)) {
    state |= STATE_SYSTEM_UNAVAILABLE;
  } else if ((GetWindowLongPtrW(control, GWL_STYLE) & WS_TABSTOP) != 0) {
    state |= STATE_SYSTEM_FOCUSABLE;
  }
  if (GetFocus() == control) {
    state |= STATE_SYSTEM_FOCUSED;
  }
  return state;
}

// What a click on the control does, as readers offer it; none for the
// controls a click does not press.
const wchar_t* default_action(AccessibleRole role) {
  // The empty string marks "no action"; accDoDefaultAction tests its first character.
  switch (role) {
    case AccessibleRole::push_button:
      return L"Press";
    case AccessibleRole::page_tab:
      return L"Switch";
    case AccessibleRole::combo_box:
      return L"Open";
    default:
      return L"";
  }
}

// One control's answer to screen readers. The window holds one reference
// and the screen readers theirs; when the control goes, the object forgets
// it and its callbacks and answers every later question with "not
// connected".
class AccessibleControl final : public IAccessible {
 public:
  // references_ starts at 1: that is the window's reference, released at WM_NCDESTROY.
  AccessibleControl(HWND control, AccessibleParts parts) : control_(control), parts_(std::move(parts)) {}
  AccessibleControl(const AccessibleControl&) = delete;
  AccessibleControl& operator=(const AccessibleControl&) = delete;

  // Called for each WM_GETOBJECT; its result is what the window procedure must return for the
  // reader to obtain the interface.
  LRESULT answer(WPARAM flags) {
    join_apartment();
    return system::lresult_from_object(kAccessibleId, flags, static_cast<IAccessible*>(this));
  }

  // The control is being destroyed.
  void disconnect() {
    // After this, _alive is false and every question answers CO_E_OBJNOTCONNECTED. Clearing parts_
    // destroys the callbacks and whatever they captured.
    control_ = nullptr;
    parts_ = AccessibleParts{};
    // The stubs of remote readers hold references: they let go now.
    system::co_disconnect_object(static_cast<IAccessible*>(this), 0);
  }

  // A set focused_item callback is also what marks a control whose caret is tracked.
  long focused_item() const { return parts_.focused_item ? parts_.focused_item() : kNoItem; }
  bool follows_caret() const { return static_cast<bool>(parts_.focused_item); }

  void announce_focus() const {
    const long item = focused_item();
    // Item index 0 is child id 1; with no item (-1) the event names the control itself.
    NotifyWinEvent(EVENT_OBJECT_FOCUS, control_, OBJID_CLIENT, item >= 0 ? item + 1 : CHILDID_SELF);
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    // IAccessible derives from IDispatch, which derives from IUnknown, so one pointer serves all
    // three ids.
    if (IsEqualGUID(id, kAccessibleId) || IsEqualGUID(id, kDispatchId) || IsEqualGUID(id, kUnknownId)) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    // The destructor is private, so the last Release is the only way the object is destroyed.
    if (left == 0) {
      delete this;
    }
    return static_cast<ULONG>(left);
  }

  // IDispatch: readers call IAccessible directly; nothing is scripted.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) {
      return E_POINTER;
    }
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (parent == nullptr) {
      return E_POINTER;
    }
    *parent = nullptr;
    // The output is cleared before the liveness check, so a caller never reads an unset pointer.
    if (!_alive()) {
      return CO_E_OBJNOTCONNECTED;
    }
    // The client area's parent is the control's window, which the system describes.
    return system::accessible_object_from_window(control_, static_cast<DWORD>(OBJID_WINDOW), kDispatchId,
                                                 reinterpret_cast<void**>(parent));
  }

  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (count == nullptr) {
      return E_POINTER;
    }
    *count = 0;
    if (!_alive()) {
      return CO_E_OBJNOTCONNECTED;
    }
    *count = _item_count();
    return S_OK;
  }

  // S_FALSE with a null pointer says the item is a simple element with no object of its own.
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** dispatch) override {
    if (dispatch == nullptr) {
      return E_POINTER;
    }
    *dispatch = nullptr;
    if (!_alive()) {
      return CO_E_OBJNOTCONNECTED;
    }
    // The items are simple elements: the reader asks this object about them.
    return _index(child) >= 0 ? S_FALSE : E_INVALIDARG;
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    return _text_of(child, name, &AccessibleText::name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return _text_of(child, value, &AccessibleText::value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return _text_of(child, description, &AccessibleText::description);
  }

  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!_alive()) {
      return CO_E_OBJNOTCONNECTED;
    }
    const long index = _index(child);
    if (index == kNotAChild) {
      return E_INVALIDARG;
    }
    // The control answers with its role, every item with the single item role.
    return number_answer(static_cast<long>(index == kNoItem ? parts_.role : parts_.item_role), role);
  }

  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!_alive()) {
      return CO_E_OBJNOTCONNECTED;
    }
    const long index = _index(child);
    if (index == kNotAChild) {
      return E_INVALIDARG;
    }
    // The control's state merges callback and window; an item's merges its callback with
    // visibility and caret focus.
    return number_answer(index == kNoItem ? _control_state() : _item_state(index), state);
  }

  // No help text: an empty string gives S_FALSE.
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override { return text_answer({}, help); }
  // Both outputs are cleared when given; S_FALSE says there is no help topic.
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    if (file != nullptr) {
      *file = nullptr;
    }
    if (topic != nullptr) {
      *topic = 0;
    }
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return _text_of(child, shortcut, &AccessibleText::shortcut);
  }

  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (!_alive()) {
      return CO_E_OBJNOTCONNECTED;
    }
    // Focus elsewhere gives VT_EMPTY, meaning neither the control nor an item has it.
    if (GetFocus() != control_) {
      return no_answer(focus);
    }
    const long item = focused_item();
    return number_answer(item >= 0 ? item + 1 : CHILDID_SELF, focus);
  }

  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (!_alive()) {
      return CO_E_OBJNOTCONNECTED;
    }
    // The Hub's lists select one item at most.
    const long count = _item_count();
    // The first item whose state has STATE_SYSTEM_SELECTED is reported, as child id index + 1.
    for (long index = 0; index < count; ++index) {
      if ((parts_.item(index).state & STATE_SYSTEM_SELECTED) != 0) {
        return number_answer(index + 1, selection);
      }
    }
    return no_answer(selection);
  }

  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (!_alive()) {
      return CO_E_OBJNOTCONNECTED;
    }
    // Only the control itself can have an action; an item, or an invalid id, gets the empty string
    // and S_FALSE.
    return text_answer(_index(child) == kNoItem ? default_action(parts_.role) : L"", action);
  }

  // Selecting through the reader is not supported.
  HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }

  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
      return E_POINTER;
    }
    if (!_alive()) {
      return CO_E_OBJNOTCONNECTED;
    }
    const long index = _index(child);
    if (index == kNotAChild) {
      return E_INVALIDARG;
    }
    RECT rect = {};
    // The whole control, in screen coordinates. An item rectangle comes in client coordinates and
    // is mapped as two points: item (0,20,100,40) in a control whose client origin is at screen
    // (300,200) becomes (300,220,400,240), so width 100, height 20. Without item_rect an item
    // reports the control's rectangle.
    GetWindowRect(control_, &rect);
    if (index >= 0 && parts_.item_rect) {
      rect = parts_.item_rect(index);
      MapWindowPoints(control_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    }
    *left = rect.left;
    *top = rect.top;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return S_OK;
  }

  // Navigation is not supported; the output is still cleared to VT_EMPTY.
  HRESULT STDMETHODCALLTYPE accNavigate(long, VARIANT, VARIANT* end) override {
    if (end != nullptr) {
      system::variant_init(end);
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  // x and y are screen coordinates. A point outside the window gives VT_EMPTY. Inside, item
  // rectangles are tested in client coordinates and the first hit gives its child id; a point on
  // no item gives CHILDID_SELF.
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    if (!_alive()) {
      return CO_E_OBJNOTCONNECTED;
    }
    const POINT screen = {x, y};
    RECT rect = {};
    GetWindowRect(control_, &rect);
    if (!PtInRect(&rect, screen)) {
      return no_answer(child);
    }
    POINT inside = screen;
    ScreenToClient(control_, &inside);
    const long count = parts_.item_rect ? _item_count() : 0;
    for (long index = 0; index < count; ++index) {
      const RECT item = parts_.item_rect(index);
      if (PtInRect(&item, inside)) {
        return number_answer(index + 1, child);
      }
    }
    return number_answer(CHILDID_SELF, child);
  }

  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (!_alive()) {
      return CO_E_OBJNOTCONNECTED;
    }
    // Acts only for the control itself, only for roles with an action, and only while it is
    // enabled.
    if (_index(child) != kNoItem || *default_action(parts_.role) == L'\0' || !IsWindowEnabled(control_)) {
      return DISP_E_MEMBERNOTFOUND;
    }
    // Posted: the reader's call returns before the command opens a dialog.
    PostMessageW(control_, BM_CLICK, 0, 0);
    return S_OK;
  }

  // Names and values cannot be set through the reader.
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  ~AccessibleControl() = default;

  // The object counts as gone once disconnect has cleared the handle or the handle no longer names
  // a window.
  bool _alive() const { return control_ != nullptr && IsWindow(control_); }

  long _item_count() const { return parts_.item_count ? parts_.item_count() : 0; }

  // CHILDID_SELF gives kNoItem, an item's id its index from 0, anything
  // else kNotAChild.
  long _index(const VARIANT& child) const {
    // With 5 items, VT_I4 3 gives index 2, 6 gives kNotAChild, and CHILDID_SELF gives kNoItem.
    // Without an item callback, every id but CHILDID_SELF is kNotAChild.
    if (child.vt != VT_I4) {
      return kNotAChild;
    }
    if (child.lVal == CHILDID_SELF) {
      return kNoItem;
    }
    return child.lVal >= 1 && child.lVal <= _item_count() && parts_.item ? child.lVal - 1 : kNotAChild;
  }

  // The control callback is optional and gives empty text when unset; the item callback is called
  // without a check because _index yields item indices only when it is set.
  AccessibleText _describe(long index) const {
    if (index == kNoItem) {
      return parts_.control ? parts_.control() : AccessibleText{};
    }
    return parts_.item(index);
  }

  // The member pointer selects name, value, description or shortcut, so those four getters share
  // the pointer, liveness and id checks.
  HRESULT _text_of(const VARIANT& child, BSTR* out, std::wstring AccessibleText::*field) const {
    if (out == nullptr) {
      return E_POINTER;
    }
    *out = nullptr;
    if (!_alive()) {
      return CO_E_OBJNOTCONNECTED;
    }
    const long index = _index(child);
    if (index == kNotAChild) {
      return E_INVALIDARG;
    }
    return text_answer(_describe(index).*field, out);
  }

  long _control_state() const { return _describe(kNoItem).state | window_state(control_); }

  // An item takes its callback's state, plus invisible from the window and focused only while the
  // control has focus and its caret is on this item.
  long _item_state(long index) const {
    long state = parts_.item(index).state;
    if (!IsWindowVisible(control_)) {
      state |= STATE_SYSTEM_INVISIBLE;
    }
    if (GetFocus() == control_ && focused_item() == index) {
      state |= STATE_SYSTEM_FOCUSED;
    }
    return state;
  }

  // Starts at 1 for the window's reference.
  LONG references_ = 1;
  HWND control_ = nullptr;
  AccessibleParts parts_;
};

// The messages after which a list's caret may stand on another item.
bool may_move_caret(UINT message) {
  // Only these messages trigger the before-and-after caret comparison in the subclass procedure.
  switch (message) {
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case LB_SETCURSEL:
    case LB_SETCARETINDEX:
    case LVM_SETITEMSTATE:
      return true;
    default:
      return false;
  }
}

// data is the object pointer given to SetWindowSubclass. Only the client object is answered; other
// object ids fall through to the default handling. lparam is compared as a DWORD because
// OBJID_CLIENT is a negative LONG.
LRESULT CALLBACK answer_screen_readers(HWND control, UINT message, WPARAM wparam, LPARAM lparam,
                                       UINT_PTR subclass_id, DWORD_PTR data) {
  auto* object = reinterpret_cast<AccessibleControl*>(data);
  if (message == WM_GETOBJECT && static_cast<DWORD>(lparam) == static_cast<DWORD>(OBJID_CLIENT)) {
    return object->answer(wparam);
  }
  // The order matters: the subclass goes first so no later message reaches the object, disconnect
  // then tells readers still holding it that it is gone, and Release drops the window's reference,
  // which may delete the object.
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(control, answer_screen_readers, subclass_id);
    object->disconnect();
    object->Release();
    return DefSubclassProc(control, message, wparam, lparam);
  }
  // The caret is read before the default handling so the value after it can be compared.
  const bool watch_caret = object->follows_caret() && may_move_caret(message);
  const long caret_before = watch_caret ? object->focused_item() : kNoItem;
  const LRESULT result = DefSubclassProc(control, message, wparam, lparam);
  // Readers follow the focus: they hear of it reaching the control, and of
  // each move of the caret while the control has it.
  if (message == WM_SETFOCUS ||
      (watch_caret && GetFocus() == control && object->focused_item() != caret_before)) {
    object->announce_focus();
  }
  return result;
}

constexpr UINT_PTR kAccessibleSubclassId = 0x4B11;

}  // namespace

bool make_accessible(HWND control, AccessibleParts parts) {
  if (control == nullptr) {
    return false;
  }
  // The new object's one reference passes to the subclass; when installing fails it is released,
  // which deletes the object.
  auto* object = new AccessibleControl(control, std::move(parts));
  if (!SetWindowSubclass(control, answer_screen_readers, kAccessibleSubclassId,
                         reinterpret_cast<DWORD_PTR>(object))) {
    object->Release();
    return false;
  }
  return true;
}

bool make_accessible_button(HWND button) {
  AccessibleParts parts;
  parts.role = AccessibleRole::push_button;
  // The caption is read at each query, up to 256 units, so a renamed button is read with its
  // current text.
  parts.control = [button] { return AccessibleText{.name = control_text(button, 256)}; };
  return make_accessible(button, std::move(parts));
}

bool make_accessible_text(HWND label) {
  AccessibleParts parts;
  parts.role = AccessibleRole::static_text;
  parts.control = [label] {
    // Labels are always reported read-only, on top of what the window adds.
    return AccessibleText{.name = control_text(label, 1024), .state = STATE_SYSTEM_READONLY};
  };
  return make_accessible(label, std::move(parts));
}

// LB_GETCURSEL gives -1 with no selection, which never equals an index from 0, so only the
// selected item is marked; every item is selectable and focusable.
long list_box_item_state(HWND list, long index) {
  const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
  return STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE | (selected == index ? STATE_SYSTEM_SELECTED : 0);
}

// LB_GETITEMRECT gives client coordinates, as accLocation and accHitTest expect; on failure the
// rectangle stays all zero.
RECT list_box_item_rect(HWND list, long index) {
  RECT rect = {};
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
  return rect;
}

// Both events name the client object of the control itself, so readers ask again for the changed
// value or state.
void announce_value_change(HWND control) {
  NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}

void announce_state_change(HWND control) {
  NotifyWinEvent(EVENT_OBJECT_STATECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace kst::ui
