/*
 * Gives typed wrappers over system functions that are found at run time instead of linked. Each
 * wrapper resolves its function on its first call into a function-local static, which C++
 * initialises once even across threads. It does so through find_function, which reuses a module
 * already in the process or loads it from the system folder. A null result is remembered as well,
 * so a missing library or export is never looked up again, and every later call returns that
 * wrapper's failure value at once. Nothing here frees a loaded library.
 */
#include "ui/system_libraries.h"

namespace kst::ui::system {
namespace {

constexpr wchar_t kDialogs[] = L"comdlg32.dll";
constexpr wchar_t kShell[] = L"shell32.dll";
constexpr wchar_t kCom[] = L"ole32.dll";
constexpr wchar_t kAutomation[] = L"oleaut32.dll";
constexpr wchar_t kAccessibility[] = L"oleacc.dll";
constexpr wchar_t kGdiplus[] = L"gdiplus.dll";

// The function of this name in the library, loaded now when no one loaded
// it yet; none when either cannot be had. Function is the declared type of
// the system's own function, so a call through it is checked as a direct
// call would be.
template <typename Function>
Function find_function(const wchar_t* library, const char* name) {
  // GetModuleHandleW adds no reference, so a module found this way stays only as long as whoever
  // loaded it keeps it.
  HMODULE module = GetModuleHandleW(library);
  if (module == nullptr) {
    // The search is limited to the system folder, so a same-named DLL beside the executable or on
    // the path is not picked up. The reference taken here is never released.
    module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  if (module == nullptr) {
    return nullptr;
  }
  // The documented way to reach an export by name; the type is the call's own.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

BOOL get_open_file_name(OPENFILENAMEW* request) {
  // The same pattern follows in every wrapper: resolve once, then call through the pointer, or
  // return the failure value when it is null.
  static const auto call = find_function<decltype(&::GetOpenFileNameW)>(kDialogs, "GetOpenFileNameW");
  return call != nullptr ? call(request) : FALSE;
}

PIDLIST_ABSOLUTE browse_for_folder(BROWSEINFOW* request) {
  static const auto call = find_function<decltype(&::SHBrowseForFolderW)>(kShell, "SHBrowseForFolderW");
  return call != nullptr ? call(request) : nullptr;
}

BOOL path_from_id_list(PCIDLIST_ABSOLUTE list, PWSTR path, DWORD path_units, GPFIDL_FLAGS options) {
  static const auto call = find_function<decltype(&::SHGetPathFromIDListEx)>(kShell, "SHGetPathFromIDListEx");
  return call != nullptr ? call(list, path, path_units, options) : FALSE;
}

UINT drag_query_file(HDROP drop, UINT index, PWSTR path, UINT path_units) {
  static const auto call = find_function<decltype(&::DragQueryFileW)>(kShell, "DragQueryFileW");
  return call != nullptr ? call(drop, index, path, path_units) : 0;
}

void drag_finish(HDROP drop) {
  static const auto call = find_function<decltype(&::DragFinish)>(kShell, "DragFinish");
  if (call != nullptr) {
    call(drop);
  }
}

HRESULT co_initialize_ex(void* reserved, DWORD apartment) {
  static const auto call = find_function<decltype(&::CoInitializeEx)>(kCom, "CoInitializeEx");
  // A caller pairing this with co_uninitialize must check SUCCEEDED first, since E_FAIL here means
  // COM was never started.
  return call != nullptr ? call(reserved, apartment) : E_FAIL;
}

void co_uninitialize() {
  static const auto call = find_function<decltype(&::CoUninitialize)>(kCom, "CoUninitialize");
  if (call != nullptr) {
    call();
  }
}

void co_task_mem_free(void* memory) {
  static const auto call = find_function<decltype(&::CoTaskMemFree)>(kCom, "CoTaskMemFree");
  if (call != nullptr) {
    call(memory);
  }
}

HRESULT co_disconnect_object(IUnknown* object, DWORD reserved) {
  static const auto call = find_function<decltype(&::CoDisconnectObject)>(kCom, "CoDisconnectObject");
  return call != nullptr ? call(object, reserved) : E_FAIL;
}

BSTR sys_alloc_string_len(const OLECHAR* text, UINT length) {
  static const auto call = find_function<decltype(&::SysAllocStringLen)>(kAutomation, "SysAllocStringLen");
  return call != nullptr ? call(text, length) : nullptr;
}

void variant_init(VARIANT* variant) {
  static const auto call = find_function<decltype(&::VariantInit)>(kAutomation, "VariantInit");
  // When oleaut32 is missing, the variant is still left zeroed and marked VT_EMPTY, so callers can
  // rely on an empty variant either way.
  if (call != nullptr) {
    call(variant);
  } else {
    // What VariantInit does: an empty variant.
    *variant = VARIANT{};
    variant->vt = VT_EMPTY;
  }
}

LRESULT lresult_from_object(REFIID interface_id, WPARAM flags, IUnknown* object) {
  static const auto call = find_function<decltype(&::LresultFromObject)>(kAccessibility, "LresultFromObject");
  // E_FAIL is cast to LRESULT, which keeps its negative value, the form in which LresultFromObject
  // reports a failure.
  return call != nullptr ? call(interface_id, flags, object) : static_cast<LRESULT>(E_FAIL);
}

HRESULT accessible_object_from_window(HWND window, DWORD object_id, REFIID interface_id, void** object) {
  static const auto call =
      find_function<decltype(&::AccessibleObjectFromWindow)>(kAccessibility, "AccessibleObjectFromWindow");
  return call != nullptr ? call(window, object_id, interface_id, object) : E_FAIL;
}

Gdiplus::Status gdiplus_startup(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input) {
  static const auto call = find_function<decltype(&Gdiplus::GdiplusStartup)>(kGdiplus, "GdiplusStartup");
  // No startup output is passed, so GDI+ is started with its own background thread; each gdip_
  // call below needs a successful start first.
  return call != nullptr ? call(token, input, nullptr) : Gdiplus::GdiplusNotInitialized;
}

void gdiplus_shutdown(ULONG_PTR token) {
  static const auto call = find_function<decltype(&Gdiplus::GdiplusShutdown)>(kGdiplus, "GdiplusShutdown");
  if (call != nullptr) {
    // The token is passed back as gdiplus_startup gave it. When the library was never found, the
    // call does nothing, matching a start that could not have succeeded.
    call(token);
  }
}

Gdiplus::Status gdip_load_image_from_file(const wchar_t* path, Gdiplus::GpImage** image) {
  static const auto call =
      find_function<decltype(&Gdiplus::DllExports::GdipLoadImageFromFile)>(kGdiplus, "GdipLoadImageFromFile");
  // GdiplusNotInitialized here stands for gdiplus.dll or its export not being available, not for a
  // start that was skipped.
  return call != nullptr ? call(path, image) : Gdiplus::GdiplusNotInitialized;
}

Gdiplus::Status gdip_dispose_image(Gdiplus::GpImage* image) {
  static const auto call =
      find_function<decltype(&Gdiplus::DllExports::GdipDisposeImage)>(kGdiplus, "GdipDisposeImage");
  return call != nullptr ? call(image) : Gdiplus::GdiplusNotInitialized;
}

Gdiplus::Status gdip_create_from_hdc(HDC dc, Gdiplus::GpGraphics** graphics) {
  static const auto call =
      find_function<decltype(&Gdiplus::DllExports::GdipCreateFromHDC)>(kGdiplus, "GdipCreateFromHDC");
  return call != nullptr ? call(dc, graphics) : Gdiplus::GdiplusNotInitialized;
}

Gdiplus::Status gdip_delete_graphics(Gdiplus::GpGraphics* graphics) {
  static const auto call =
      find_function<decltype(&Gdiplus::DllExports::GdipDeleteGraphics)>(kGdiplus, "GdipDeleteGraphics");
  return call != nullptr ? call(graphics) : Gdiplus::GdiplusNotInitialized;
}

Gdiplus::Status gdip_set_interpolation_mode(Gdiplus::GpGraphics* graphics, Gdiplus::InterpolationMode mode) {
  static const auto call = find_function<decltype(&Gdiplus::DllExports::GdipSetInterpolationMode)>(
      kGdiplus, "GdipSetInterpolationMode");
  return call != nullptr ? call(graphics, mode) : Gdiplus::GdiplusNotInitialized;
}

Gdiplus::Status gdip_draw_image_rect(Gdiplus::GpGraphics* graphics, Gdiplus::GpImage* image, INT left,
                                     INT top, INT width, INT height) {
  static const auto call =
      find_function<decltype(&Gdiplus::DllExports::GdipDrawImageRectI)>(kGdiplus, "GdipDrawImageRectI");
  return call != nullptr ? call(graphics, image, left, top, width, height) : Gdiplus::GdiplusNotInitialized;
}

}  // namespace kst::ui::system
