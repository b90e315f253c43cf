// The probe's settings page: an edit for Counter, a combo box for Mode, a
// check box for Enabled and a reset button, over IComponentSettings.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "frame/com/AddInLib.h"

namespace probe {

// The host must call SetObjects before Activate. Closing the window leaves the object and site
// references in place, so the page can be activated again.
class ProbePage : public IPropertyPage {
public:
    ProbePage();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT STDMETHODCALLTYPE Deactivate() override;
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT STDMETHODCALLTYPE Show(UINT command) override;
    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
    HRESULT STDMETHODCALLTYPE IsPageDirty() override;
    HRESULT STDMETHODCALLTYPE Apply() override;
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR helpDir) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* msg) override;

private:
    // Private, so a page cannot be deleted from outside or live on the stack; it ends when Release
    // brings the count to zero.
    virtual ~ProbePage();
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    void onCommand(int id, int code);
    void markDirty();

    // Starts at 1: whoever creates the page owns that first reference and must release it.
    long refs_ = 1;
    IPropertyPageSite* site_ = nullptr;
    addin::IComponentSettings* settings_ = nullptr;
    HWND window_ = nullptr;
    bool dirty_ = false;
    // True only while Activate fills the controls, to tell the program's own changes from the
    // user's.
    bool loading_ = false;
};

}  // namespace probe
