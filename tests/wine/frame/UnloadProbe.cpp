// unload_probe.exe: loads one component library itself and drives it by
// steps given on the command line, so that tests can end the process with
// objects alive or free the library by hand:
//
//   unload_probe DLL CLSID PAGE-CLSID STEP...
//
//   create            DllGetClassObject + CreateInstance, InitComponent(null)
//   set NAME VALUE    property write (VT_I4 when VALUE is a number, else VT_BSTR)
//   get NAME / func NAME / proc NAME
//   page              the settings page, activated in a hidden window
//   pump MS           processes messages for MS milliseconds (timers run)
//   release           deactivates and releases the page and the object,
//                     prints DllCanUnloadNow
//   free              FreeLibrary; prints whether the module and the page
//                     window class are still there
//   load              LoadLibrary again
//   exit              returns from main with whatever is alive
//
// Every step prints one line; the last line is "end" when main returns.
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include "frame/com/AddInLib.h"

namespace {

// Kept for the whole run: a later load step uses it again, and the free step looks the module up
// by it.
std::wstring g_dllPath;
// Null after the free step until load succeeds again.
HMODULE g_module = nullptr;
CLSID g_clsid = {};
CLSID g_pageClsid = {};
// False when the third argument is not a valid CLSID; the page step then reports E_INVALIDARG, and
// the other steps work as usual.
bool g_hasPage = false;
// Holds the reference to the component from the create step to the release step. With exit it is
// never released.
addin::ILanguageExtension* g_lang = nullptr;
IPropertyPage* g_page = nullptr;
HWND g_pageParent = nullptr;

// Flushes after each line, because piped output is buffered and would be lost if a later step
// brought the process down.
void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
    fflush(stdout);
}

// Replaces everything outside ASCII with a question mark, so the output does not depend on a code
// page.
std::string narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += c < 128 ? static_cast<char>(c) : '?';
    return s;
}

// Looks the export up on each use, since an address from before a free step would no longer be
// valid after the next load. Returns null when the name is not exported.
template <class F>
F entry(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(g_module, name)));
}

// Goes to the export directly and not through CoCreateInstance, so COM holds no reference to the
// library and the free step acts on the probe's own. On success the caller must release the
// factory.
HRESULT classObject(const CLSID& clsid, IClassFactory** factory) {
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    const auto get = entry<GetClassObject>("DllGetClassObject");
    if (!get) return E_NOTIMPL;
    return get(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory));
}

bool load() {
    g_module = LoadLibraryW(g_dllPath.c_str());
    say("load: %s", g_module ? "ok" : "failed");
    return g_module != nullptr;
}

// Runs a chain in which each step needs the success of the one before, and prints the first
// HRESULT that failed. The factory, the first IUnknown and the init interface are released on the
// way, so what remains is the reference in g_lang.
bool create() {
    IClassFactory* factory = nullptr;
    HRESULT hr = classObject(g_clsid, &factory);
    IUnknown* object = nullptr;
    if (SUCCEEDED(hr)) {
        hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
        factory->Release();
    }
    if (SUCCEEDED(hr)) {
        addin::IComponentInit* init = nullptr;
        hr = object->QueryInterface(addin::IID_IComponentInit, reinterpret_cast<void**>(&init));
        if (SUCCEEDED(hr)) {
            // The component is initialised without a host connection, so a run needs no host.
            hr = init->InitComponent(nullptr);
            init->Release();
        }
        if (SUCCEEDED(hr)) hr = object->QueryInterface(addin::IID_ILanguageExtension, reinterpret_cast<void**>(&g_lang));
        object->Release();
    }
    say("create: 0x%08lX", static_cast<unsigned long>(hr));
    return SUCCEEDED(hr);
}

// For an unknown name the index stays -1 and is passed on as it is, so the answer printed for the
// step is the component's own.
long lookup(bool method, const wchar_t* name) {
    BSTR b = SysAllocString(name);
    long index = -1;
    if (method)
        g_lang->LookupMethod(b, &index);
    else
        g_lang->LookupProperty(b, &index);
    SysFreeString(b);
    return index;
}

// Converts into a second variant and leaves the caller's unchanged. A value without a text form
// prints as "?", a null BSTR as empty text.
std::string variantText(VARIANT& v) {
    VARIANT s;
    VariantInit(&s);
    if (FAILED(VariantChangeType(&s, &v, 0, VT_BSTR))) return "?";
    std::string out = narrow(V_BSTR(&s) ? V_BSTR(&s) : L"");
    VariantClear(&s);
    return out;
}

// A real array with no elements, which is not the same as a null array pointer. The caller
// destroys it.
SAFEARRAY* noParameters() {
    SAFEARRAYBOUND bound = {0, 0};
    return SafeArrayCreate(VT_VARIANT, 1, &bound);
}

void setProperty(const wchar_t* name, const wchar_t* value) {
    VARIANT v;
    VariantInit(&v);
    wchar_t* end = nullptr;
    const long number = std::wcstol(value, &end, 10);
    // The value is a number only if it is not empty and wcstol read all of it: "12" becomes VT_I4,
    // while "12a" stops at the a and is sent as VT_BSTR.
    if (*value && end && !*end) {
        V_VT(&v) = VT_I4;
        V_I4(&v) = number;
    } else {
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(value);
    }
    const HRESULT hr = g_lang->SetPropertyValue(lookup(false, name), &v);
    // The variant stays the probe's own after the call, so the string allocated above is freed
    // here.
    VariantClear(&v);
    say("set %s: 0x%08lX", narrow(name).c_str(), static_cast<unsigned long>(hr));
}

void getProperty(const wchar_t* name) {
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = g_lang->GetPropertyValue(lookup(false, name), &v);
    say("get %s: 0x%08lX %s", narrow(name).c_str(), static_cast<unsigned long>(hr), variantText(v).c_str());
    VariantClear(&v);
}

// A procedure has no result variant to pass, so its line ends after the HRESULT. The component
// gets the address of the array pointer, and the array is destroyed here.
void call(bool function, const wchar_t* name) {
    SAFEARRAY* params = noParameters();
    VARIANT result;
    VariantInit(&result);
    const long index = lookup(true, name);
    const HRESULT hr = function ? g_lang->CallFunction(index, &result, &params) : g_lang->CallProcedure(index, &params);
    say("%s %s: 0x%08lX %s", function ? "func" : "proc", narrow(name).c_str(), static_cast<unsigned long>(hr),
        function ? variantText(result).c_str() : "");
    VariantClear(&result);
    SafeArrayDestroy(params);
}

void openPage() {
    IClassFactory* factory = nullptr;
    HRESULT hr = g_hasPage ? classObject(g_pageClsid, &factory) : E_INVALIDARG;
    if (SUCCEEDED(hr)) {
        hr = factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&g_page));
        factory->Release();
    }
    if (SUCCEEDED(hr)) {
        // The page is given the component created earlier as the object it edits, so a create step
        // has to come first.
        IUnknown* object = g_lang;
        hr = g_page->SetObjects(1, &object);
    }
    if (SUCCEEDED(hr)) {
        // Without WS_VISIBLE the popup never shows; it exists to give the page a parent window,
        // and the rectangle below fits inside it.
        g_pageParent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 500, 400, nullptr, nullptr, nullptr, nullptr);
        const RECT r = {0, 0, 450, 350};
        hr = g_page->Activate(g_pageParent, &r, FALSE);
    }
    say("page: 0x%08lX", static_cast<unsigned long>(hr));
}

void pump(DWORD ms) {
    const DWORD start = GetTickCount();
    // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 0x20, that is 32 ms.
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Sleeps until a message arrives or 20 ms pass, so the loop neither spins nor overruns the
        // requested time by much.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    say("pump: %lu", static_cast<unsigned long>(ms));
}

// The order matters: the page is deactivated while its parent window still exists, and the
// component goes after the page that was given it. Pointers are tested and then cleared, so a
// missing page or a second release step is harmless.
void release() {
    if (g_page) {
        g_page->Deactivate();
        g_page->Release();
        g_page = nullptr;
    }
    if (g_pageParent) DestroyWindow(g_pageParent);
    g_pageParent = nullptr;
    if (g_lang) g_lang->Release();
    g_lang = nullptr;
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    // Asked after the probe has let go of everything, so S_FALSE means that something else still
    // keeps the library in use.
    const auto canUnload = entry<CanUnload>("DllCanUnloadNow");
    say("release: DllCanUnloadNow 0x%08lX", static_cast<unsigned long>(canUnload ? canUnload() : E_NOTIMPL));
}

void freeLibrary() {
    // Window classes are registered per module instance, so the old handle value is needed to look
    // for the page's class after the module has gone.
    HMODULE old = g_module;
    const BOOL freed = FreeLibrary(g_module);
    g_module = nullptr;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    const bool pageClass = GetClassInfoExW(old, L"ZvSettingsPage", &wc) != FALSE;
    // FreeLibrary can succeed and the module still be loaded, if another reference to it exists;
    // hence the separate lookup by path.
    say("free: %s, module %s, page class %s", freed ? "ok" : "failed",
        GetModuleHandleW(g_dllPath.c_str()) ? "loaded" : "unloaded", pageClass ? "registered" : "gone");
}

}  // namespace

// Exit code 2 means unusable arguments, 1 a failed load or create. Failures in the other steps are
// printed and the run goes on.
int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: unload_probe DLL CLSID PAGE-CLSID STEP...\n");
        return 2;
    }
    g_dllPath = argv[1];
    if (FAILED(CLSIDFromString(argv[2], &g_clsid))) return 2;
    g_hasPage = SUCCEEDED(CLSIDFromString(argv[3], &g_pageClsid));
    OleInitialize(nullptr);
    if (!load()) return 1;
    for (int i = 4; i < argc; ++i) {
        const std::wstring step = argv[i];
        // Takes the operand of a step and moves i past it, so the loop does not read it as a step.
        // At the end of the command line it gives an empty string.
        const auto next = [&]() -> const wchar_t* { return i + 1 < argc ? argv[++i] : L""; };
        if (step == L"create") {
            if (!create()) return 1;
        } else if (step == L"set") {
            // The name is fetched in a statement of its own because C++ does not fix the order in
            // which arguments are evaluated; two next() calls in one argument list could swap name
            // and value.
            const wchar_t* name = next();
            setProperty(name, next());
        } else if (step == L"get") {
            getProperty(next());
        } else if (step == L"func" || step == L"proc") {
            call(step == L"func", next());
        } else if (step == L"page") {
            openPage();
        } else if (step == L"pump") {
            // A missing or non-numeric operand gives 0, and the loop in pump then does not run at
            // all.
            pump(static_cast<DWORD>(std::wcstoul(next(), nullptr, 10)));
        } else if (step == L"release") {
            release();
        } else if (step == L"free") {
            freeLibrary();
        } else if (step == L"load") {
            if (!load()) return 1;
        } else if (step == L"exit") {
            break;
        } else {
            say("unknown step %s", narrow(step).c_str());
            return 2;
        }
    }
    // With "exit" the objects, the page and the port are still there: the
    // process ends with them, and the library sees a process detach.
    say("end");
    return 0;
}
