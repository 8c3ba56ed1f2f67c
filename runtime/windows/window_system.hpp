// The window system's functions that the display calls, each looked up in user32 or gdi32 as loaded
// from the system's folder when something is first to be shown; and what the window and the box
// share.
#pragma once

#include <string>

#include "display.hpp"
#include "windows.hpp"

namespace rt::os {

// user32, loaded when something is to be shown: a program that shows nothing (photo, any run that
// fails early) does not pay for the window system's start-up, which under Wine is most of a run.
struct User32 {
    HMODULE dll = load_from_system(L"user32.dll");
    int missing = 0;
    template <class F>
    F* get(const char* name, bool needed = true) {
        F* f = dll ? reinterpret_cast<F*>(reinterpret_cast<void*>(::GetProcAddress(dll, name))) : nullptr;
        missing += needed && f == nullptr;
        return f;
    }
    decltype(&::MessageBoxW) MessageBoxW = get<decltype(::MessageBoxW)>("MessageBoxW");
    decltype(&::RegisterClassW) RegisterClassW = get<decltype(::RegisterClassW)>("RegisterClassW");
    decltype(&::AdjustWindowRectEx) AdjustWindowRectEx = get<decltype(::AdjustWindowRectEx)>("AdjustWindowRectEx");
    decltype(&::CreateWindowExW) CreateWindowExW = get<decltype(::CreateWindowExW)>("CreateWindowExW");
    decltype(&::ShowWindow) ShowWindow = get<decltype(::ShowWindow)>("ShowWindow");
    decltype(&::UpdateWindow) UpdateWindow = get<decltype(::UpdateWindow)>("UpdateWindow");
    decltype(&::GetMessageW) GetMessageW = get<decltype(::GetMessageW)>("GetMessageW");
    decltype(&::TranslateMessage) TranslateMessage = get<decltype(::TranslateMessage)>("TranslateMessage");
    decltype(&::DispatchMessageW) DispatchMessageW = get<decltype(::DispatchMessageW)>("DispatchMessageW");
    decltype(&::DefWindowProcW) DefWindowProcW = get<decltype(::DefWindowProcW)>("DefWindowProcW");
    decltype(&::PostQuitMessage) PostQuitMessage = get<decltype(::PostQuitMessage)>("PostQuitMessage");
    decltype(&::LoadCursorW) LoadCursorW = get<decltype(::LoadCursorW)>("LoadCursorW");
    decltype(&::SetWindowPos) SetWindowPos = get<decltype(::SetWindowPos)>("SetWindowPos");
    decltype(&::GetDC) GetDC = get<decltype(::GetDC)>("GetDC");
    decltype(&::ReleaseDC) ReleaseDC = get<decltype(::ReleaseDC)>("ReleaseDC");
    decltype(&::BeginPaint) BeginPaint = get<decltype(::BeginPaint)>("BeginPaint");
    decltype(&::EndPaint) EndPaint = get<decltype(::EndPaint)>("EndPaint");
    decltype(&::GetClientRect) GetClientRect = get<decltype(::GetClientRect)>("GetClientRect");
    decltype(&::GetWindowRect) GetWindowRect = get<decltype(::GetWindowRect)>("GetWindowRect");
    decltype(&::MapWindowPoints) MapWindowPoints = get<decltype(::MapWindowPoints)>("MapWindowPoints");
    decltype(&::MonitorFromRect) MonitorFromRect = get<decltype(::MonitorFromRect)>("MonitorFromRect");
    decltype(&::GetMonitorInfoW) GetMonitorInfoW = get<decltype(::GetMonitorInfoW)>("GetMonitorInfoW");
    decltype(&::SetWindowsHookExW) SetWindowsHookExW = get<decltype(::SetWindowsHookExW)>("SetWindowsHookExW");
    decltype(&::UnhookWindowsHookEx) UnhookWindowsHookEx = get<decltype(::UnhookWindowsHookEx)>("UnhookWindowsHookEx");
    decltype(&::CallNextHookEx) CallNextHookEx = get<decltype(::CallNextHookEx)>("CallNextHookEx");
    decltype(&::GetClassNameW) GetClassNameW = get<decltype(::GetClassNameW)>("GetClassNameW");
    decltype(&::GetDlgItem) GetDlgItem = get<decltype(::GetDlgItem)>("GetDlgItem");
    decltype(&::GetWindowTextW) GetWindowTextW = get<decltype(::GetWindowTextW)>("GetWindowTextW");
    decltype(&::GetWindowLongW) GetWindowLongW = get<decltype(::GetWindowLongW)>("GetWindowLongW");
    decltype(&::SetWindowLongW) SetWindowLongW = get<decltype(::SetWindowLongW)>("SetWindowLongW");
    decltype(&::SendMessageW) SendMessageW = get<decltype(::SendMessageW)>("SendMessageW");
    decltype(&::DrawTextW) DrawTextW = get<decltype(::DrawTextW)>("DrawTextW");
    // Windows 10 (1607) on: each window's own DPI. Before, one DPI for the whole desktop.
    using DpiForWindow = UINT WINAPI(HWND);
    using AdjustForDpi = BOOL WINAPI(LPRECT, DWORD, BOOL, DWORD, UINT);
    DpiForWindow* GetDpiForWindow = get<DpiForWindow>("GetDpiForWindow", false);
    AdjustForDpi* AdjustWindowRectExForDpi = get<AdjustForDpi>("AdjustWindowRectExForDpi", false);
    bool loaded() const { return missing == 0; }
};

// gdi32, which draws the window's client area, loaded with user32 (which needs it).
struct Gdi32 {
    HMODULE dll = load_from_system(L"gdi32.dll");
    template <class F>
    F* get(const char* name) {
        return dll ? reinterpret_cast<F*>(reinterpret_cast<void*>(::GetProcAddress(dll, name))) : nullptr;
    }
    decltype(&::CreatePen) CreatePen = get<decltype(::CreatePen)>("CreatePen");
    decltype(&::CreateSolidBrush) CreateSolidBrush = get<decltype(::CreateSolidBrush)>("CreateSolidBrush");
    decltype(&::CreateFontW) CreateFontW = get<decltype(::CreateFontW)>("CreateFontW");
    decltype(&::SelectObject) SelectObject = get<decltype(::SelectObject)>("SelectObject");
    decltype(&::DeleteObject) DeleteObject = get<decltype(::DeleteObject)>("DeleteObject");
    decltype(&::MoveToEx) MoveToEx = get<decltype(::MoveToEx)>("MoveToEx");
    decltype(&::LineTo) LineTo = get<decltype(::LineTo)>("LineTo");
    decltype(&::Ellipse) Ellipse = get<decltype(::Ellipse)>("Ellipse");
    decltype(&::SetBkMode) SetBkMode = get<decltype(::SetBkMode)>("SetBkMode");
    decltype(&::SetTextColor) SetTextColor = get<decltype(::SetTextColor)>("SetTextColor");
    decltype(&::TextOutW) TextOutW = get<decltype(::TextOutW)>("TextOutW");
    decltype(&::GetTextExtentPoint32W) GetTextExtentPoint32W =
        get<decltype(::GetTextExtentPoint32W)>("GetTextExtentPoint32W");
    bool loaded() const {
        return CreatePen && CreateSolidBrush && CreateFontW && SelectObject && DeleteObject && MoveToEx && LineTo &&
               Ellipse && SetBkMode && SetTextColor && TextOutW && GetTextExtentPoint32W;
    }
};

const User32& user32();
const Gdi32& gdi32();

// A window's rectangle moved onto the work area (the screen less the taskbar) of the monitor that
// holds most of it: left or up just enough where it would pass the right or bottom edge; where it
// is larger than the work area, its top-left corner on it.
RECT on_work_area(RECT r);

// The box: see DisplayModule::message_box.
int message_box(const char* title, const char* prompt, BoxLook look, int status_if_lost);

}  // namespace rt::os
