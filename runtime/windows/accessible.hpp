// Form1's client area as a screen reader reads it on Windows: an accessible object of its own,
// named by the caption and described by what the drawing shows.
#pragma once

#include <string>

#include "windows.hpp"

namespace rt::os {

// The answer to WM_GETOBJECT(w, l) for window's client area: its object, made on the first ask,
// named and described so; 0 where the system's own answer is to be given (another object asked
// for, or oleacc missing).
LRESULT client_object(HWND window, WPARAM w, LPARAM l, const std::wstring& name, const std::wstring& description);

// The window is being destroyed: the object, which a reader may still hold, answers nothing more
// about it.
void client_object_gone();

}  // namespace rt::os
