/*
 * Implements the site object a property page reports to, keeping each reported flag value in order
 * until clearStatusChanges. create hands out the first reference and Release deletes the object at
 * zero, so it is released, not deleted directly. Reports and readers share one mutex, and readers
 * get a copy of the list.
 */
#include "tools/host/lib/PageSite.h"

#include <cstdio>

#include "tools/host/lib/ComGuard.h"

namespace host {

PageSite* PageSite::create(LCID locale) { return new PageSite(locale); }

std::vector<DWORD> PageSite::statusChanges() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return changes_;
}

void PageSite::clearStatusChanges() {
    std::lock_guard<std::mutex> lock(mutex_);
    changes_.clear();
}

HRESULT PageSite::QueryInterface(REFIID iid, void** out) {
    return guarded([&] {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The output is already null here, so a refused interface leaves the caller no stale
        // pointer.
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IPropertyPageSite)) return E_NOINTERFACE;
        *out = static_cast<IPropertyPageSite*>(this);
        AddRef();
        return S_OK;
    });
}

ULONG PageSite::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG PageSite::Release() {
    // The new count is kept in a local because refs_ no longer exists after the delete.
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left < 0 ? 0 : left);
}

HRESULT PageSite::OnStatusChange(DWORD flags) {
    return guarded([&] {
        std::lock_guard<std::mutex> lock(mutex_);
        changes_.push_back(flags);
        return S_OK;
    });
}

HRESULT PageSite::GetLocaleID(LCID* locale) {
    if (!locale) return E_POINTER;
    *locale = locale_;
    return S_OK;
}

HRESULT PageSite::GetPageContainer(IUnknown** container) {
    if (container) *container = nullptr;
    return E_NOTIMPL;
}

// S_FALSE says the key was not handled here, which leaves it to the page.
HRESULT PageSite::TranslateAccelerator(MSG*) { return S_FALSE; }

std::wstring formatPageStatus(DWORD flags) {
    struct Named {
        DWORD flag;
        const wchar_t* name;
    };
    static const Named kNames[] = {{PROPPAGESTATUS_DIRTY, L"DIRTY"},
                                   {PROPPAGESTATUS_VALIDATE, L"VALIDATE"},
                                   {PROPPAGESTATUS_CLEAN, L"CLEAN"}};
    std::wstring out;
    DWORD rest = flags;
    for (const Named& n : kNames) {
        if (flags & n.flag) {
            if (!out.empty()) out += L"|";
            out += n.name;
            rest &= ~n.flag;
        }
    }
    // Bits without a name follow in hexadecimal: 0x11 gives "DIRTY|0x00000010". Zero has no names
    // at all and gives "0x00000000", so the result is not empty.
    if (rest || out.empty()) {
        wchar_t buffer[16];
        swprintf(buffer, 16, L"0x%08X", static_cast<unsigned>(rest));
        if (!out.empty()) out += L"|";
        out += buffer;
    }
    return out;
}

}  // namespace host
