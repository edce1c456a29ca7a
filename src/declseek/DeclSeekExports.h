#pragma once

#include "platform/gui/DllForm.h"

// The library's two exports, "ShowDllModalForm" and "ShowDllForm", are of type TShowDllFormProc.
