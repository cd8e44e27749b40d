#ifndef TABLELOG_DETAIL_PLATFORM_WINDOWS_INCLUDE_H_
#define TABLELOG_DETAIL_PLATFORM_WINDOWS_INCLUDE_H_

// <windows.h> without the parts and macros the library does not use. Only
// the Windows source files of detail/ include it; no header that reaches a
// user does.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif  // TABLELOG_DETAIL_PLATFORM_WINDOWS_INCLUDE_H_
