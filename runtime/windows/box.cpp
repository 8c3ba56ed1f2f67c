// The message box on Windows: the system's own, with one OK button, kept wholly on the screen
// whatever its text.
#include <algorithm>
#include <string>

#include "window_system.hpp"

namespace rt::os {

namespace {

// The work area (the screen less the taskbar) of the monitor that holds most of a rectangle, or
// of the nearest.
bool work_area(const RECT& r, RECT& work) {
    const User32& u = user32();
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!u.GetMonitorInfoW(u.MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) return false;
    work = info.rcWork;
    return true;
}

}  // namespace

RECT on_work_area(RECT r) {
    RECT work{};
    if (!work_area(r, work)) return r;
    LONG dx = kept_on(r.left, r.right - r.left, work.left, work.right - work.left) - r.left;
    LONG dy = kept_on(r.top, r.bottom - r.top, work.top, work.bottom - work.top) - r.top;
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

namespace {

// A control of the box moved by dx, dy within it and made dw wider and dh higher.
void shift(HWND box, HWND control, LONG dx, LONG dy, LONG dw, LONG dh) {
    const User32& u = user32();
    RECT r{};
    if (!control || !u.GetWindowRect(control, &r)) return;
    u.MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
    u.SetWindowPos(control, nullptr, r.left + dx, r.top + dy, r.right - r.left + dw, r.bottom - r.top + dh,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

// The box's text (the control both Windows and Wine number 0xFFFF), and the hook that sees the box
// laid out.
struct Fitting {
    const std::wstring* text = nullptr;
    HHOOK hook = nullptr;
} fitting;

// The box laid out anew where the system made it larger than the work area (a report naming a
// long path): as wide as the work area, its text broken wherever a line must end, within a long
// name too, and as high as that takes, up to the work area (a text higher still is cut short on
// the screen, never for a screen reader); its button and icon moved with the text. Then it is
// placed wholly on the work area, its button with it.
void fit_box(HWND box) {
    const User32& u = user32();
    RECT frame{}, work{}, was{};
    HWND text = u.GetDlgItem(box, 0xFFFF);
    if (!u.GetWindowRect(box, &frame) || !work_area(frame, work) || !text || !u.GetWindowRect(text, &was)) return;
    LONG grow = (work.right - work.left) - (frame.right - frame.left);
    if (grow < 0 || frame.bottom - frame.top > work.bottom - work.top) {
        HDC dc = u.GetDC(text);
        HGDIOBJ before = gdi32().SelectObject(dc, reinterpret_cast<HGDIOBJ>(u.SendMessageW(text, WM_GETFONT, 0, 0)));
        RECT need{0, 0, was.right - was.left + grow, 0};
        UINT how = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL;
        u.DrawTextW(dc, fitting.text->c_str(), static_cast<int>(fitting.text->size()), &need, how);
        gdi32().SelectObject(dc, before);
        u.ReleaseDC(text, dc);
        LONG high = was.bottom - was.top, rest = frame.bottom - frame.top - high;
        LONG taller = std::min(need.bottom, work.bottom - work.top - rest) - high;
        // Broken as measured: the way an edit control breaks its lines, a long word too.
        u.SetWindowLongW(text, GWL_STYLE, u.GetWindowLongW(text, GWL_STYLE) | SS_EDITCONTROL);
        shift(box, text, 0, 0, grow, taller);
        RECT button{}, client{};
        HWND ok = u.GetDlgItem(box, IDOK);
        u.GetClientRect(box, &client);
        if (ok && u.GetWindowRect(ok, &button)) {  // centred, or at the right, it stays so
            u.MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&button), 2);
            bool centred = 3 * (button.left + button.right) < 4 * client.right;
            shift(box, ok, centred ? grow / 2 : grow, taller, 0, 0);
        }
        for (int icon : {20, 1088}) {  // Windows' number for it, and Wine's: it keeps its place beside the text
            RECT i{};
            if (HWND control = u.GetDlgItem(box, icon); control && u.GetWindowRect(control, &i) && high > 0)
                shift(box, control, 0, (i.top - was.top) * taller / high, 0, 0);
        }
        frame.right += grow, frame.bottom += taller;
    }
    frame = on_work_area(frame);
    u.SetWindowPos(box, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sees the box once the system has laid it out (its dialog initialised), before it is shown.
LRESULT CALLBACK box_laid_out(int code, WPARAM w, LPARAM l) {
    const User32& u = user32();
    const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(l);
    wchar_t kind[8] = L"";
    if (code == HC_ACTION && m->message == WM_INITDIALOG && fitting.hook && u.GetClassNameW(m->hwnd, kind, 8) == 6 &&
        std::wstring(kind) == L"#32770") {
        u.UnhookWindowsHookEx(fitting.hook);
        fitting.hook = nullptr;
        fit_box(m->hwnd);
    }
    return u.CallNextHookEx(nullptr, code, w, l);
}

}  // namespace

// One OK button, titled with the program's name; returns once dismissed (OK, Enter, Escape, close).
// A run-time error's report carries the error icon. Nothing can take the desktop away. Its text is
// given whole: a screen reader reads it as written.
int message_box(const char* title, const char* prompt, BoxLook look, int) {
    const User32& u = user32();
    UINT style = MB_OK | MB_SETFOREGROUND | (look == BoxLook::error ? MB_ICONERROR : 0);
    std::wstring text = wide(prompt);
    fitting.text = &text;
    fitting.hook = u.SetWindowsHookExW(WH_CALLWNDPROCRET, box_laid_out, nullptr, ::GetCurrentThreadId());
    int pressed = u.MessageBoxW(nullptr, text.c_str(), wide(title).c_str(), style);
    if (fitting.hook) u.UnhookWindowsHookEx(fitting.hook);
    fitting = {};
    return pressed > 0;  // IDOK; 0 or less: not shown
}

}  // namespace rt::os
