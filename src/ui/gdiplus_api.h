#pragma once

// GDI+ for the sidebar logo. Its headers use min and max unqualified, which
// NOMINMAX removes from <windows.h>; they get the standard ones instead.
#include <algorithm>

#include "platform/win32/windows_api.h"

namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus

// clang-format off
#include <objidl.h>  // IStream, which the GDI+ headers use without including it
#include <gdiplus.h>
// clang-format on
