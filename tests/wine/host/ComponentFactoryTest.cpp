// Creating a component by ProgID and straight from its DLL, with the step
// that failed named; GUID text.
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "probe/ProbeIds.h"
#include "tools/host/lib/ComponentFactory.h"
#include "tools/host/lib/HResultText.h"
#include "tools/host/lib/Utf8.h"

namespace {

// {0BADF00D-1111-2222-3333-444455556666}
constexpr CLSID kUnknownClsid = {0x0BADF00D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

// Uses up the caller's reference. The last Release must return 0, which proves that creation
// handed over exactly one reference and that the query above was balanced.
void expectLanguageExtension(IUnknown* object) {
    ASSERT_NE(object, nullptr);
    IUnknown* lang = nullptr;
    EXPECT_EQ(object->QueryInterface(addin::IID_ILanguageExtension, reinterpret_cast<void**>(&lang)), S_OK);
    if (lang) lang->Release();
    EXPECT_EQ(object->Release(), 0u);
}

// The module stays null on this route; only createFromDll gives one back.
TEST(ComponentFactory, ARegisteredProgIdGivesTheComponent) {
    const host::Creation c = host::createByProgId(probe::kProgId);
    EXPECT_EQ(c.result, S_OK);
    EXPECT_TRUE(c.failedStep.empty());
    EXPECT_EQ(c.module, nullptr);
    expectLanguageExtension(c.object);
}

TEST(ComponentFactory, TheDllGivesTheComponentWithoutRegistration) {
    const host::Creation c = host::createFromDll(hosttest::probeDllPath(), probe::kComponentClsid);
    EXPECT_EQ(c.result, S_OK);
    EXPECT_NE(c.module, nullptr);
    expectLanguageExtension(c.object);
}

// One case for each step at which creation can stop, from looking up the ProgID to asking the DLL
// for its class. failedStep must name that exact step, and the object must be null so that a
// caller has nothing to release.
TEST(ComponentFactory, AFailureNamesTheStepAndLeavesNoObject) {
    struct Case {
        const char* what;
        host::Creation creation;
        const wchar_t* step;
        // S_OK can serve as the "any failure" mark because no case here expects success.
        HRESULT expected;  // S_OK: any failure
    };
    // The creations run while this array is being built, before the loop starts, so SCOPED_TRACE
    // covers only the checks.
    const Case cases[] = {
        {"unknown ProgID", host::createByProgId(L"AddIn.NoSuchComponent"), L"CLSIDFromProgID", S_OK},
        {"missing DLL", host::createFromDll(hosttest::programFolder() + L"no-such-component.dll", probe::kComponentClsid),
         L"LoadLibrary", S_OK},
        {"DLL without DllGetClassObject", host::createFromDll(L"kernel32.dll", probe::kComponentClsid),
         L"GetProcAddress(DllGetClassObject)", HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
        {"class the DLL does not serve", host::createFromDll(hosttest::probeDllPath(), kUnknownClsid),
         L"DllGetClassObject", CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(FAILED(c.creation.result)) << host::toUtf8(host::formatHResult(c.creation.result));
        if (c.expected != S_OK) {
            EXPECT_EQ(c.creation.result, c.expected);
        }
        EXPECT_EQ(c.creation.failedStep, c.step);
        EXPECT_EQ(c.creation.object, nullptr);
    }
}

// Parsing takes either letter case, while formatting always gives upper case with braces. The
// second parse reuses g, so it must overwrite the first result. The refused texts are empty, empty
// braces, a missing last group, letters that are not hex, and a character after the closing brace.
TEST(ComponentFactory, GuidTextWithOrWithoutBraces) {
    GUID g = {};
    ASSERT_TRUE(host::parseGuid(L"{6A3B2C71-0D4E-4F5A-9B8C-1E2D3F4A5B61}", g));
    EXPECT_TRUE(IsEqualGUID(g, probe::kComponentClsid));
    ASSERT_TRUE(host::parseGuid(L"6a3b2c72-0d4e-4f5a-9b8c-1e2d3f4a5b62", g));
    EXPECT_TRUE(IsEqualGUID(g, probe::kPageClsid));
    EXPECT_EQ(host::formatGuid(probe::kComponentClsid), L"{6A3B2C71-0D4E-4F5A-9B8C-1E2D3F4A5B61}");
    for (const wchar_t* bad : {L"", L"{}", L"6A3B2C71-0D4E-4F5A-9B8C", L"{6A3B2C71-0D4E-4F5A-9B8C-1E2D3F4A5BZZ}",
                               L"{6A3B2C71-0D4E-4F5A-9B8C-1E2D3F4A5B61}x"}) {
        EXPECT_FALSE(host::parseGuid(bad, g)) << host::toUtf8(bad);
    }
}

}  // namespace
