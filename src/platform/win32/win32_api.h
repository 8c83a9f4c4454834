// The system's own headers, for the units of this backend only. The macros they define under
// the names of our own calls and constants (which keep the system's values) are taken back, so
// that our headers read the same before and after this one; the system's calls are named with
// their "A" forms.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

#undef BI_RGB
#undef BI_BITFIELDS
#undef DIB_RGB_COLORS
#undef STRETCH_COLORONCOLOR
#undef STRETCH_HALFTONE
#undef SRCCOPY
#undef BLACKNESS
#undef CLR_INVALID
#undef BITSPIXEL
#undef PLANES
#undef SM_CXSCREEN
#undef SM_CYSCREEN
#undef SM_CXCURSOR
#undef SM_CYCURSOR
#undef SM_MOUSEPRESENT
#undef DM_BITSPERPEL
#undef DM_PELSWIDTH
#undef DM_PELSHEIGHT
#undef CDS_FULLSCREEN
#undef DISP_CHANGE_SUCCESSFUL
#undef DISP_CHANGE_FAILED
#undef DISP_CHANGE_BADMODE
#undef CreateWindow
#undef MessageBox
#undef ShellExecute
#undef PostMessage
#undef PeekMessage
#undef DispatchMessage
#undef SendMessage
#undef LoadLibrary
#undef GetProfileString
#undef WriteProfileString
#undef ChangeDisplaySettings
#undef RegisterClass
#undef GetObject
