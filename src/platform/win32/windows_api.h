#pragma once

// The one header of the Hub that includes <windows.h>. Only files under
// platform/win32 and ui/ include it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
