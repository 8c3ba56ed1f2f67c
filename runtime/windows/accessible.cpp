// Form1's client area as a screen reader reads it: an object of the system's accessibility
// interface, given out through WM_GETOBJECT. A window without controls otherwise shows a reader its
// caption alone; this one says, after it, what the drawing shows, in the user's language.
// oleacc, oleaut32 and ole32 are loaded from the system's folder when a reader first asks, as
// user32 is when something is first shown: a run that no reader watches does not pay for them.
#include "accessible.hpp"

// windows.hpp first, as oleacc.h needs it
// clang-format off
#include "windows.hpp"
#include <oleacc.h>
// clang-format on

namespace rt::os {

namespace {

// The interfaces' identifiers, spelt out: MinGW's import libraries give some of them as import
// thunks rather than GUIDs, against which every query fails.
constexpr GUID unknown_id{0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID dispatch_id{0x00020400, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID accessible_id{0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

template <class F>
F* function(HMODULE dll, const char* name) {
    return dll ? reinterpret_cast<F*>(reinterpret_cast<void*>(::GetProcAddress(dll, name))) : nullptr;
}

// What the object needs of the system. user32 is in the process already (its window procedure
// runs this).
struct Libraries {
    HMODULE oleacc = load_from_system(L"oleacc.dll"), oleaut32 = load_from_system(L"oleaut32.dll"),
            ole32 = load_from_system(L"ole32.dll"), user32 = ::GetModuleHandleW(L"user32.dll");
    decltype(&::LresultFromObject) LresultFromObject =
        function<decltype(::LresultFromObject)>(oleacc, "LresultFromObject");
    decltype(&::CreateStdAccessibleObject) CreateStdAccessibleObject =
        function<decltype(::CreateStdAccessibleObject)>(oleacc, "CreateStdAccessibleObject");
    decltype(&::SysAllocStringLen) SysAllocStringLen =
        function<decltype(::SysAllocStringLen)>(oleaut32, "SysAllocStringLen");
    decltype(&::CoInitializeEx) CoInitializeEx = function<decltype(::CoInitializeEx)>(ole32, "CoInitializeEx");
    decltype(&::GetClientRect) GetClientRect = function<decltype(::GetClientRect)>(user32, "GetClientRect");
    decltype(&::MapWindowPoints) MapWindowPoints = function<decltype(::MapWindowPoints)>(user32, "MapWindowPoints");
    decltype(&::GetFocus) GetFocus = function<decltype(::GetFocus)>(user32, "GetFocus");
    bool loaded() const {
        return LresultFromObject && CreateStdAccessibleObject && SysAllocStringLen && CoInitializeEx && GetClientRect &&
               MapWindowPoints && GetFocus;
    }
};

const Libraries& libraries() {
    static const Libraries loaded;
    return loaded;
}

// The client area, with no children: a graphic, as readers announce a picture, named "Form1" and
// described by what it shows. It lives as long as anyone holds it; once the window is gone it
// answers no question about it (it never reaches the window again).
class ClientObject final : public IAccessible {
  public:
    ClientObject(HWND window, std::wstring name, std::wstring description)
        : window_(window), name_(std::move(name)), description_(std::move(description)) {}
    void gone() { window_ = nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (!out) return E_POINTER;
        *out = id == unknown_id || id == dispatch_id || id == accessible_id ? this : nullptr;
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = ::InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // No type information: readers call the interface directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        if (n) *n = 0;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // The window's own object, as the system makes it.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        if (!window_) return CO_E_OBJNOTCONNECTED;
        const Libraries& l = libraries();
        return l.CreateStdAccessibleObject(window_, OBJID_WINDOW, dispatch_id, reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return window_ ? S_OK : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** child) override {
        if (!child) return E_POINTER;
        *child = nullptr;
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT self, BSTR* name) override { return text(self, name, name_); }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT self, BSTR* description) override {
        return text(self, description, description_);
    }
    // Readers that speak a help text rather than the description (through the newer automation
    // interface's bridge) find the same words there.
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT self, BSTR* help) override { return text(self, help, description_); }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT self, BSTR* value) override { return none(self, value); }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT self, BSTR* keys) override { return none(self, keys); }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT self, BSTR* action) override { return none(self, action); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT self, VARIANT* role) override {
        return number(self, role, ROLE_SYSTEM_GRAPHIC);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT self, VARIANT* state) override {
        return number(self, state, STATE_SYSTEM_FOCUSABLE | (focused() ? STATE_SYSTEM_FOCUSED : 0));
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (!focus) return E_POINTER;
        focus->vt = VT_EMPTY;
        if (!window_) return CO_E_OBJNOTCONNECTED;
        if (focused()) focus->vt = VT_I4, focus->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (!selection) return E_POINTER;
        selection->vt = VT_EMPTY;
        return window_ ? S_OK : CO_E_OBJNOTCONNECTED;
    }
    // The client area, in the screen's pixels.
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT self) override {
        if (!left || !top || !width || !height) return E_POINTER;
        *left = *top = *width = *height = 0;
        RECT area{};
        if (HRESULT bad = checked(self); bad != S_OK) return bad;
        if (!client_on_screen(area)) return E_FAIL;
        *left = area.left, *top = area.top, *width = area.right - area.left, *height = area.bottom - area.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override {
        if (!hit) return E_POINTER;
        hit->vt = VT_EMPTY;
        RECT area{};
        if (!window_) return CO_E_OBJNOTCONNECTED;
        if (!client_on_screen(area)) return E_FAIL;
        if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) return S_FALSE;
        hit->vt = VT_I4, hit->lVal = CHILDID_SELF;
        return S_OK;
    }
    // Nothing beside or within it, nothing to select, do or change.
    HRESULT STDMETHODCALLTYPE accNavigate(long, VARIANT, VARIANT* to) override {
        if (!to) return E_POINTER;
        to->vt = VT_EMPTY;
        return window_ ? S_FALSE : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return DISP_E_MEMBERNOTFOUND; }

  private:
    ~ClientObject() = default;
    // Whether a question is about this object itself (it has no children), and it can still answer.
    HRESULT checked(const VARIANT& self) const {
        if (self.vt != VT_I4 || self.lVal != CHILDID_SELF) return E_INVALIDARG;
        return window_ ? S_OK : CO_E_OBJNOTCONNECTED;
    }
    HRESULT text(const VARIANT& self, BSTR* out, const std::wstring& words) const {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (HRESULT bad = checked(self); bad != S_OK) return bad;
        *out = libraries().SysAllocStringLen(words.data(), static_cast<UINT>(words.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT none(const VARIANT& self, BSTR* out) const {
        if (!out) return E_POINTER;
        *out = nullptr;
        HRESULT bad = checked(self);
        return bad != S_OK ? bad : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT number(const VARIANT& self, VARIANT* out, long value) const {
        if (!out) return E_POINTER;
        out->vt = VT_EMPTY;
        if (HRESULT bad = checked(self); bad != S_OK) return bad;
        out->vt = VT_I4, out->lVal = value;
        return S_OK;
    }
    bool focused() const { return window_ && libraries().GetFocus() == window_; }
    bool client_on_screen(RECT& area) const {
        const Libraries& l = libraries();
        return l.GetClientRect(window_, &area) &&
               (l.MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&area), 2), true);
    }

    LONG references_ = 1;  // the window's own, until it is destroyed
    HWND window_;
    const std::wstring name_, description_;
};

ClientObject* held = nullptr;  // the shown window's, made on the first ask
bool ended = false;            // the window is being destroyed: no object is made for it again

}  // namespace

LRESULT client_object(HWND window, WPARAM w, LPARAM l, const std::wstring& name, const std::wstring& description) {
    if (ended || static_cast<DWORD>(l) != static_cast<DWORD>(OBJID_CLIENT)) return 0;
    const Libraries& libs = libraries();
    if (!libs.loaded()) return 0;
    // The object is handed over in the window's thread, which must be in an apartment of its own
    // for it; one the thread has already is as good.
    static const HRESULT joined = libs.CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)joined;
    if (!held) held = new ClientObject(window, name, description);
    LRESULT answer = libs.LresultFromObject(accessible_id, w, held);
    return answer > 0 ? answer : 0;
}

void client_object_gone() {
    ended = true;
    if (!held) return;
    held->gone();
    held->Release();
    held = nullptr;
}

}  // namespace rt::os
