#pragma once

#include <QtGui/qwindowdefs.h>

// The calling convention of a library's exported form functions: stdcall where the platform has
// one.
#if defined(Q_OS_WIN)
#define DECLSEEK_STDCALL __stdcall
#else
#define DECLSEEK_STDCALL
#endif

// A library function that shows a form, looked up by name and called on the host's
// user-interface thread with the native handle of the host's application window.
using TShowDllFormProc = void(DECLSEEK_STDCALL *)(WId AppHandle);
