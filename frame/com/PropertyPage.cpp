/*
 * Implements a COM property page whose content comes from a derived class. The frame passes the
 * object to edit through SetObjects, and Activate creates the window, lets the derived class add
 * its controls and loads their values. Control notifications then reach windowProc, which marks
 * the page dirty when onCommand says so; Apply hands the edits to ApplyPage. Deactivate destroys
 * the window but keeps the page object, so it can be activated again.
 */
#include "frame/com/PropertyPage.h"

#include "frame/com/Module.h"

namespace frame::com {
namespace {

const wchar_t kPageClass[] = L"ZvSettingsPage";

void registerPageClass() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    // The class is registered once per module and shared by its pages.
    if (GetClassInfoExW(moduleHandle(), kPageClass, &wc)) return;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;  // replaced per window below
    wc.hInstance = moduleHandle();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour used as a class brush must be given as its index plus 1.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPageClass;
    RegisterClassExW(&wc);
}

}  // namespace

// Windows refuses this while a window of the class still exists, so the pages have to be gone
// first.
void unregisterPageClass() { UnregisterClassW(kPageClass, moduleHandle()); }

PropertyPage::PropertyPage(std::wstring caption, SIZE size) : caption_(std::move(caption)), size_(size) {
    objectCreated();
}

PropertyPage::~PropertyPage() {
    // The component's part of the page is gone: its window must not reach it.
    if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
    // With the page pointer cleared, messages sent during destruction go to DefWindowProcW and not
    // to a half-destroyed page.
    window_.reset();
    object_.reset();
    site_.reset();
    objectDestroyed();
}

HRESULT PropertyPage::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPropertyPage) {
        *out = static_cast<IPropertyPage*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG PropertyPage::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG PropertyPage::Release() {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT PropertyPage::SetPageSite(IPropertyPageSite* site) {
    site_ = ComPtr<IPropertyPageSite>(site);
    return S_OK;
}

HRESULT PropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    object_.reset();
    // Only the first object is edited. A count of 0 just lets go of the old one.
    if (count > 0 && objects && objects[0]) object_ = queryInterface<IDispatch>(objects[0]);
    return S_OK;
}

ComPtr<addin::IComponentSettings> PropertyPage::settings() const {
    // Asked for anew on each call; empty when no object is set or it lacks the interface.
    return object_.query<addin::IComponentSettings>();
}

HRESULT PropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
    try {
        if (window_) return E_UNEXPECTED;
        registerPageClass();
        RECT r = rect ? *rect : RECT{0, 0, size_.cx, size_.cy};
        const DWORD exStyle = controlParent_ ? WS_EX_CONTROLPARENT : 0;
        window_.reset(CreateWindowExW(exStyle, kPageClass, L"", WS_CHILD | WS_CLIPSIBLINGS, r.left, r.top,
                                      r.right - r.left, r.bottom - r.top, parent, nullptr, moduleHandle(), nullptr));
        if (!window_) return E_FAIL;
        // The page pointer must be in place before windowProc takes over, because windowProc looks
        // it up. Messages sent while the window is being created go to DefWindowProcW, so
        // onMessage does not see WM_CREATE.
        SetWindowLongPtrW(window(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PropertyPage::windowProc));
        createControls(window());
        runLoadPage();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

void PropertyPage::runLoadPage() {
    // Filling controls sends change notifications, and loading_ keeps them from marking the page
    // dirty. Exceptions stop here so that both flags are reset in every case.
    loading_ = true;
    try {
        LoadPage();
    } catch (...) {
    }
    loading_ = false;
    dirty_ = false;
}

HRESULT PropertyPage::Deactivate() {
    if (window_) {
        window_.reset();
        // Child controls die with the page window; this tells the derived class afterwards.
        controlsDestroyed();
    }
    return S_OK;
}

HRESULT PropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;
    // The size is in bytes with the terminator: a caption of 4 characters takes (4 + 1) * 2 = 10.
    // The caller frees the title with CoTaskMemFree.
    const size_t bytes = (caption_.size() + 1) * sizeof(wchar_t);
    auto* title = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!title) return E_OUTOFMEMORY;
    memcpy(title, caption_.c_str(), bytes);
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = title;
    info->size = size_;
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

HRESULT PropertyPage::Show(UINT command) {
    if (!window_) return E_UNEXPECTED;
    ShowWindow(window(), static_cast<int>(command));
    return S_OK;
}

HRESULT PropertyPage::Move(LPCRECT rect) {
    if (!window_ || !rect) return E_UNEXPECTED;
    MoveWindow(window(), rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

HRESULT PropertyPage::IsPageDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT PropertyPage::Apply() {
    try {
        ApplyPage();
    } catch (...) {
        return E_FAIL;
    }
    // Reached only when ApplyPage succeeds; after a failure the page stays dirty.
    dirty_ = false;
    return S_OK;
}

HRESULT PropertyPage::TranslateAccelerator(MSG* message) {
    // Gives the page dialog keys such as Tab. S_FALSE leaves the message to the frame.
    if (window_ && message && IsDialogMessageW(window(), message)) return S_OK;
    return S_FALSE;
}

void PropertyPage::markDirty() {
    if (loading_) return;
    dirty_ = true;
    // Tells the frame that the page has changes to apply.
    if (site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
}

LRESULT CALLBACK PropertyPage::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* page = reinterpret_cast<PropertyPage*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!page) return DefWindowProcW(window, message, wparam, lparam);
    try {
        if (message == WM_COMMAND) {
            // onCommand gets the control id, the notification code and the control's window; true
            // means the user changed something.
            if (page->onCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam))) page->markDirty();
            return 0;
        }
        LRESULT result = 0;
        if (page->onMessage(message, wparam, lparam, result)) return result;
    } catch (...) {
        // An exception must not pass through the window manager that called this procedure.
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace frame::com
