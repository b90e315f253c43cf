// The frame's side of a property page: records every OnStatusChange and
// counts its references so a page that keeps its site shows.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>
#include <ocidl.h>

namespace host {

class PageSite : public IPropertyPageSite {
public:
    // With one reference held by the caller.
    static PageSite* create(LCID locale = LOCALE_USER_DEFAULT);
    // References other than the creator's.
    long pageRefs() const { return refs_ - 1; }
    std::vector<DWORD> statusChanges() const;
    void clearStatusChanges();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* locale) override;
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** container) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* msg) override;

private:
    explicit PageSite(LCID locale) : locale_(locale) {}
    virtual ~PageSite() = default;
    std::atomic<long> refs_{1};
    LCID locale_;
    mutable std::mutex mutex_;
    std::vector<DWORD> changes_;
};

// "DIRTY|VALIDATE", "CLEAN", "0x00000010".
std::wstring formatPageStatus(DWORD flags);

}  // namespace host
