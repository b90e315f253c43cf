// The settings-page machinery driven directly through IPropertyPage, as the
// host's property frame does.
#include <gtest/gtest.h>

#include "FrameTestSupport.h"

namespace {

using namespace frametest_support;

// Drives one property page through the calls a property frame makes: site, objects, activation,
// edits and Apply. The Page fixture creates the page by its class id and binds it to the
// FrameObject's lang, so a test can change the edit control on one side and read the property on
// the other. RecordingSite collects the status notifications in between. The identifier here finds
// the page's number field.
constexpr int kNumberEditId = 101;

// Records what the page tells its site.
class RecordingSite : public IPropertyPageSite {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IPropertyPageSite) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // The count never deletes the site, which is a member of the fixture and lives as long as it
    // does.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override {
        // Flags are collected over all calls, so a test sees their union, whether they came
        // together or one by one.
        statusFlags |= flags;
        ++statusCalls;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* lcid) override { *lcid = 0x419; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** out) override { *out = nullptr; return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }

    ULONG refs = 1;
    DWORD statusFlags = 0;
    int statusCalls = 0;
};

class Page : public FrameObject {
protected:
    void SetUp() override {
        // The base set-up comes first because it provides lang, which is handed to the page below.
        FrameObject::SetUp();
        parent = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        ASSERT_EQ(CoCreateInstance(kPageClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                   reinterpret_cast<void**>(&page)),
                  S_OK);
        ASSERT_EQ(page->SetPageSite(&site), S_OK);
        IUnknown* objects[] = {lang};
        ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    }
    // Runs even when an ASSERT stopped SetUp halfway, hence the null checks. The page is
    // deactivated and drops its objects and site before its release, and the parent window goes
    // only after the page. The base comes last, because the page was bound to its lang.
    void TearDown() override {
        if (page) {
            page->Deactivate();
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            page->Release();
        }
        if (parent) DestroyWindow(parent);
        FrameObject::TearDown();
    }
    // Reads the property from the component itself, so it shows what Apply really stored and not
    // what the control displays.
    long number() {
        Variant v;
        lang->GetPropertyValue(0, v.get());
        return V_I4(v.get());
    }
    void setNumber(long n) {
        Variant v = Variant::integer(n);
        lang->SetPropertyValue(0, v.get());
    }
    HWND edit() {
        // The page window is the parent's first child and exists only while the page is active;
        // before that, edit() returns null.
        HWND pageWindow = GetWindow(parent, GW_CHILD);
        return pageWindow ? GetDlgItem(pageWindow, kNumberEditId) : nullptr;
    }
    std::wstring editText() {
        wchar_t buffer[64] = {};
        GetWindowTextW(edit(), buffer, 63);
        return buffer;
    }

    HWND parent = nullptr;
    IPropertyPage* page = nullptr;
    RecordingSite site;
};

TEST_F(Page, InfoGivesCaptionAndSize) {
    PROPPAGEINFO info = {};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_STREQ(info.pszTitle, L"Проверка");
    EXPECT_EQ(info.size.cx, 240);
    EXPECT_EQ(info.size.cy, 120);
    // The title is a task allocator string that the caller has to free.
    CoTaskMemFree(info.pszTitle);
}

TEST_F(Page, ActivationLoadsThePageAndLeavesItClean) {
    // Has to precede Activate, which copies the property into the control.
    setNumber(77);
    RECT r = {0, 0, 240, 120};
    ASSERT_EQ(page->Activate(parent, &r, TRUE), S_OK);
    EXPECT_EQ(editText(), L"77");
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    // Filling an edit control sends the same change notification as typing, so the page has to
    // ignore it while loading.
    EXPECT_EQ(site.statusCalls, 0) << "loading the controls is no change";
}

TEST_F(Page, AChangeMakesItDirtyAndApplyWritesBack) {
    RECT r = {0, 0, 240, 120};
    ASSERT_EQ(page->Activate(parent, &r, TRUE), S_OK);
    ASSERT_NE(edit(), nullptr);
    SetWindowTextW(edit(), L"314");  // the edit notifies its parent as a user's typing does
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    EXPECT_EQ(site.statusFlags, static_cast<DWORD>(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE));
    EXPECT_EQ(number(), 0) << "nothing is written before Apply";
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(number(), 314);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

TEST_F(Page, ObjectWithoutSettingsIsSkipped) {
    // Replaces the object given in SetUp with none. The field then shows 0, and Apply succeeds
    // without writing, so lang's property keeps its 0 although the field says 5.
    ASSERT_EQ(page->SetObjects(0, nullptr), S_OK);
    RECT r = {0, 0, 240, 120};
    ASSERT_EQ(page->Activate(parent, &r, TRUE), S_OK);
    EXPECT_EQ(editText(), L"0");
    SetWindowTextW(edit(), L"5");
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(number(), 0);
}

}  // namespace
