// The settings page machinery: an OLE property page in plain Win32. A
// component's page derives from it, builds its controls and fills them in
// LoadPage, writes them back in ApplyPage; the base does the protocol.
#pragma once

#include <string>

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include "frame/com/AddInLib.h"
#include "frame/com/ComPtr.h"
#include "platform/win32/UniqueHandle.h"

namespace frame::com {

class PropertyPage : public IPropertyPage {
public:
    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPropertyPage
    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT STDMETHODCALLTYPE Deactivate() override;
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT STDMETHODCALLTYPE Show(UINT command) override;
    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
    HRESULT STDMETHODCALLTYPE IsPageDirty() override;
    HRESULT STDMETHODCALLTYPE Apply() override;
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override;

protected:
    PropertyPage(std::wstring caption, SIZE size);
    virtual ~PropertyPage();

    // Hooks of the component's page.
    virtual void createControls(HWND page) = 0;
    virtual void LoadPage() = 0;
    virtual void ApplyPage() = 0;
    // A command from a control; answer true when it changed what Apply would write.
    virtual bool onCommand(WORD id, WORD code, HWND control) = 0;
    // Any other message of the page window; answer true when handled.
    virtual bool onMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
    // Called when the page window is gone (controls are destroyed with it).
    virtual void controlsDestroyed() {}

    HWND window() const { return window_.get(); }
    IDispatch* object() const { return object_.get(); }
    // The object's settings accessors, or empty when it offers none.
    ComPtr<addin::IComponentSettings> settings() const;
    // Marks the page dirty and tells the page site, unless the page is loading.
    void markDirty();
    // Whether the page window is a control parent (WS_EX_CONTROLPARENT, the
    // default); set before activation.
    void setControlParent(bool on) { controlParent_ = on; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void runLoadPage();

    LONG refs_ = 1;
    std::wstring caption_;
    SIZE size_;
    ComPtr<IPropertyPageSite> site_;
    ComPtr<IDispatch> object_;
    platform::UniqueWindow window_;
    bool dirty_ = false;
    bool loading_ = false;
    bool controlParent_ = true;
};

// Removes the page window class when the library is freed, so that a later
// load registers it again with its new address.
void unregisterPageClass();

}  // namespace frame::com
