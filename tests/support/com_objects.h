#pragma once

// What the window tests and the accessibility probe need to hold COM objects
// (Windows only).
#include "platform/win32/windows_api.h"
// After windows.h: COM and the accessibility interfaces.
// clang-format off
#include <ole2.h>
#include <oleacc.h>
// clang-format on

namespace kst::testing {

// {618736E0-3C3D-11CF-810C-00AA00389B71}, spelled out: MinGW's import
// library gives IID_IAccessible as a thunk, and every query with it fails.
inline constexpr GUID kAccessibleId = {
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The thread in a single-threaded apartment while it lives.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) {
      CoUninitialize();
    }
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

// Releases the interface it holds.
template <typename Interface>
class ComPointer {
 public:
  ComPointer() = default;
  ~ComPointer() {
    if (pointer_ != nullptr) {
      pointer_->Release();
    }
  }
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  Interface* get() const { return pointer_; }
  void** out() { return reinterpret_cast<void**>(&pointer_); }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace kst::testing
