#pragma once

#include "platform/win32/windows_api.h"
// After windows.h: the declarations of the calls below.
// clang-format off
#include <ole2.h>
#include <oleacc.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include "ui/gdiplus_api.h"

// The system libraries the window needs only for what follows its first
// paint: file and folder pickers, dropped files, screen readers and the
// sidebar logo. Linking them would load every one of them (and what they
// load) before the program starts, which under Wine more than doubled the
// time to the first paint. Each is loaded instead the first time one of its
// functions is called, from the system folder only, and stays loaded for the
// program's life. A call whose library or function cannot be had fails as
// the function itself fails (the value each one says).
namespace kst::ui::system {

// comdlg32: FALSE.
BOOL get_open_file_name(OPENFILENAMEW* request);

// shell32: none, FALSE and 0.
PIDLIST_ABSOLUTE browse_for_folder(BROWSEINFOW* request);
BOOL path_from_id_list(PCIDLIST_ABSOLUTE list, PWSTR path, DWORD path_units, GPFIDL_FLAGS options);
UINT drag_query_file(HDROP drop, UINT index, PWSTR path, UINT path_units);
void drag_finish(HDROP drop);

// ole32: E_FAIL (COM is then not up, and nothing is to be undone).
HRESULT co_initialize_ex(void* reserved, DWORD apartment);
void co_uninitialize();
void co_task_mem_free(void* memory);
HRESULT co_disconnect_object(IUnknown* object, DWORD reserved);

// oleaut32: none (out of memory). variant_init always empties the variant.
BSTR sys_alloc_string_len(const OLECHAR* text, UINT length);
void variant_init(VARIANT* variant);

// oleacc: E_FAIL.
LRESULT lresult_from_object(REFIID interface_id, WPARAM flags, IUnknown* object);
HRESULT accessible_object_from_window(HWND window, DWORD object_id, REFIID interface_id, void** object);

// gdiplus: Gdiplus::GdiplusNotInitialized.
Gdiplus::Status gdiplus_startup(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input);
void gdiplus_shutdown(ULONG_PTR token);
Gdiplus::Status gdip_load_image_from_file(const wchar_t* path, Gdiplus::GpImage** image);
Gdiplus::Status gdip_dispose_image(Gdiplus::GpImage* image);
Gdiplus::Status gdip_create_from_hdc(HDC dc, Gdiplus::GpGraphics** graphics);
Gdiplus::Status gdip_delete_graphics(Gdiplus::GpGraphics* graphics);
Gdiplus::Status gdip_set_interpolation_mode(Gdiplus::GpGraphics* graphics, Gdiplus::InterpolationMode mode);
Gdiplus::Status gdip_draw_image_rect(Gdiplus::GpGraphics* graphics, Gdiplus::GpImage* image, INT left,
                                     INT top, INT width, INT height);

}  // namespace kst::ui::system
