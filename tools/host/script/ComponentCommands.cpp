// create, create-dll, init, info, name, shutdown, release: the component's
// life as the host leads it.
#include "tools/host/lib/ComponentFactory.h"
#include "tools/host/lib/HResultText.h"
#include "tools/host/lib/SafeArrays.h"
#include "tools/host/lib/VariantText.h"
#include "tools/host/script/ScriptRunner.h"

namespace host {

// Takes over the caller's reference to OBJECT and asks it for the three interfaces the other
// commands use. A missing interface is reported and is no error here: its slot stays null, and
// commands that need it check for that. MODULE is null for a component created by ProgID.
void ScriptRunner::adopt(IUnknown* object, HMODULE module) {
    component_.object = object;
    component_.module = module;
    struct Wanted {
        const wchar_t* name;
        const IID* iid;
        void** slot;
    };
    const Wanted wanted[] = {
        {L"IComponentInit", &addin::IID_IComponentInit, reinterpret_cast<void**>(&component_.init)},
        {L"ILanguageExtension", &addin::IID_ILanguageExtension, reinterpret_cast<void**>(&component_.lang)},
        {L"ISpecifyPropertyPages", &addin::IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&component_.pages)},
    };
    for (const Wanted& w : wanted) {
        *w.slot = nullptr;
        const HRESULT hr = object->QueryInterface(*w.iid, w.slot);
        // Nulled again in case the component wrote something there while failing; releaseComponent
        // calls Release on every slot that is not null.
        if (FAILED(hr)) *w.slot = nullptr;
        say(std::wstring(L"query ") + w.name + L": " + formatHResult(hr));
    }
}

void ScriptRunner::create(const Arguments& a) {
    a.expect(1, 1, L"PROGID");
    // adopt overwrites the slots without releasing them, so a second component would leak the
    // references of the first.
    if (component_.held()) throw ScriptError{L"a component is already held: release it first"};
    const Creation c = createByProgId(a.text(0));
    // A failed creation is a result to print and not a script error; nothing is adopted, so
    // another create may follow.
    if (FAILED(c.result)) {
        say(L"create: " + c.failedStep + L" " + formatHResult(c.result));
        return;
    }
    say(L"create: " + formatHResult(c.result));
    adopt(c.object, nullptr);
}

void ScriptRunner::createDll(const Arguments& a) {
    a.expect(2, 2, L"PATH CLSID");
    if (component_.held()) throw ScriptError{L"a component is already held: release it first"};
    CLSID clsid = {};
    if (!parseGuid(a.text(1), clsid)) throw ScriptError{L"not a CLSID: " + a.word(1)};
    const Creation c = createFromDll(a.text(0), clsid);
    if (FAILED(c.result)) {
        say(L"create-dll: " + c.failedStep + L" " + formatHResult(c.result));
        return;
    }
    say(L"create-dll: " + formatHResult(c.result));
    adopt(c.object, c.module);
}

void ScriptRunner::init(const Arguments& a) {
    a.expect(0, 1, L"[null]");
    if (!component_.init) throw ScriptError{L"no IComponentInit: create a component first"};
    // A single word of any kind sets this; the next line then rejects everything but null.
    const bool nullConnection = a.size() == 1;
    if (nullConnection && a.word(0) != L"null") throw ScriptError{L"usage: init [null]"};
    const HRESULT hr = component_.init->InitComponent(nullConnection ? nullptr : connection_->dispatch());
    say(L"init: " + formatHResult(hr));
}

void ScriptRunner::info(const Arguments& a) {
    a.expect(0, 1, L"[nullarray|nullptr]");
    if (!component_.init) throw ScriptError{L"no IComponentInit: create a component first"};
    const ArrayMode mode = arrayMode(a, 0);
    if (mode == ArrayMode::Values && a.size() != 0) throw ScriptError{L"usage: info [nullarray|nullptr]"};
    // Values passes an array with one empty element. In the other modes owned is null: NullArray
    // passes the address of a null array pointer, NullPointer passes no address at all.
    SafeArrayPtr owned = mode == ArrayMode::Values ? makeVariantArray({Variant()}) : nullptr;
    SAFEARRAY* array = owned.get();
    const HRESULT hr = component_.init->GetComponentInfo(mode == ArrayMode::NullPointer ? nullptr : &array);
    // True also for nullarray when the component creates an array, since owned is null then. With
    // nullptr the component never sees array, so both stay null and this is skipped.
    if (array != owned.get()) {
        // The component put an array of its own there; it is ours now, and the
        // one we passed is not (it may have been destroyed).
        owned.release();
        owned.reset(array);
        say(L"info: " + formatHResult(hr) + L" array replaced");
    }
    std::vector<Variant> elements;
    // An array that is null, unreadable or empty leaves just the HRESULT to print. Otherwise
    // element 0 shares the line with the HRESULT and the rest get lines numbered from 1.
    if (owned && SUCCEEDED(readVariantArray(owned.get(), elements)) && !elements.empty()) {
        say(L"info: " + formatHResult(hr) + L" " + formatVariant(*elements[0].get()));
        for (size_t i = 1; i < elements.size(); ++i)
            say(L"info " + std::to_wstring(i) + L": " + formatVariant(*elements[i].get()));
    } else {
        say(L"info: " + formatHResult(hr));
    }
}

void ScriptRunner::extensionName(const Arguments& a) {
    a.expect(0, 0, L"");
    BSTR name = nullptr;
    const HRESULT hr = lang().GetExtensionName(&name);
    say(L"name: " + formatHResult(hr) + L" " + formatBstr(name));
    // The returned string belongs to the caller. SysFreeString accepts null, so a component that
    // set no name needs no special case.
    SysFreeString(name);
}

void ScriptRunner::shutdown(const Arguments& a) {
    a.expect(0, 0, L"");
    if (!component_.init) throw ScriptError{L"no IComponentInit: create a component first"};
    // The interfaces stay held afterwards; release is what lets them go, so a script can call
    // shutdown again or skip it.
    say(L"shutdown: " + formatHResult(component_.init->ShutdownComponent()));
}

void ScriptRunner::release(const Arguments& a) {
    a.expect(0, 0, L"");
    if (!component_.held()) throw ScriptError{L"no component is held"};
    releaseComponent(false);
}

// Lets go of the whole component, with QUIET leaving out the release lines. The page is closed
// first, while the component's interfaces are still held.
void ScriptRunner::releaseComponent(bool quiet) {
    closePage(quiet);
    // ILanguageExtension last: the one the host releases at the very end.
    struct Held {
        const wchar_t* name;
        IUnknown** slot;
    };
    const Held held[] = {
        {L"ISpecifyPropertyPages", reinterpret_cast<IUnknown**>(&component_.pages)},
        {L"IComponentInit", reinterpret_cast<IUnknown**>(&component_.init)},
        {L"IUnknown", &component_.object},
        {L"ILanguageExtension", reinterpret_cast<IUnknown**>(&component_.lang)},
    };
    // The number printed is whatever Release returned. A component with one common counter, all
    // three queries answered and no other references goes from 4 to 3, 2, 1 and 0; a higher last
    // number means something still holds it.
    for (const Held& h : held) {
        // Skips an interface the component did not offer, so it gets no line.
        if (!*h.slot) continue;
        const ULONG left = (*h.slot)->Release();
        *h.slot = nullptr;
        if (!quiet) say(std::wstring(L"release ") + h.name + L": " + std::to_wstring(left));
    }
    if (component_.module) {
        using CanUnload = HRESULT(STDAPICALLTYPE*)();
        const auto canUnload = reinterpret_cast<CanUnload>(
            reinterpret_cast<void*>(GetProcAddress(component_.module, "DllCanUnloadNow")));
        // Asked only after the releases above, so the answer shows whether the DLL still counts
        // objects or locks of its own. A quiet release does not call it.
        if (!quiet) say(L"release: DllCanUnloadNow " + (canUnload ? formatHResult(canUnload()) : L"missing"));
        // The DLL stays loaded: a component may have left a timer or a thread.
        component_.module = nullptr;
    }
}

}  // namespace host
