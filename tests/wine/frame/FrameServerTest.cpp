// The library's exports called directly: class objects, unloading, and
// unregistration of what is partly or wholly removed already.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FrameTestSupport.h"

namespace {

using namespace frametest_support;

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
using RegistrationFn = HRESULT(STDAPICALLTYPE*)();

// {594296A4-D5EE-4F4F-80F7-06DFEB6897D2}
constexpr GUID kLibid = {0x594296A4, 0xD5EE, 0x4F4F, {0x80, 0xF7, 0x06, 0xDF, 0xEB, 0x68, 0x97, 0xD2}};
const wchar_t* const kClassKey = L"CLSID\\{218C6A61-85C6-4216-97E9-09F9BB8F1BE3}";
// This key lies under kClassKey, and RegDeleteKeyW refuses a key that has subkeys. While this one
// stays, the class key stays too.
const wchar_t* const kServerKey = L"CLSID\\{218C6A61-85C6-4216-97E9-09F9BB8F1BE3}\\InprocServer32";
const wchar_t* const kPageKey = L"CLSID\\{E02F1090-CC3F-4B80-B7C2-4A2EAF13434B}";
const wchar_t* const kTypeLibraryKey = L"TypeLib\\{594296A4-D5EE-4F4F-80F7-06DFEB6897D2}";

// Any failure to open counts as absent, not just a missing key. The handle is closed at once,
// since only the answer matters.
bool keyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// Loads the library named by ZV_FRAMETEST_DLL afresh for each test and looks up its exports by
// name. An ASSERT that fails in SetUp skips the test body but not TearDown, so the members start
// as null and TearDown must cope with that.
class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        OleInitialize(nullptr);
        const char* path = std::getenv("ZV_FRAMETEST_DLL");
        ASSERT_NE(path, nullptr) << "ZV_FRAMETEST_DLL names the test component";
        library = LoadLibraryA(path);
        ASSERT_NE(library, nullptr);
        getClassObject = reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(library, "DllGetClassObject")));
        canUnloadNow = reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<void*>(GetProcAddress(library, "DllCanUnloadNow")));
        registerServer = reinterpret_cast<RegistrationFn>(reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
        unregisterServer =
            reinterpret_cast<RegistrationFn>(reinterpret_cast<void*>(GetProcAddress(library, "DllUnregisterServer")));
        ASSERT_NE(getClassObject, nullptr);
        ASSERT_NE(canUnloadNow, nullptr);
        ASSERT_NE(registerServer, nullptr);
        ASSERT_NE(unregisterServer, nullptr);
        // The exports carry ordinals 1 to 4 in this order.
        const char* byOrdinal[] = {"DllUnregisterServer", "DllRegisterServer", "DllCanUnloadNow", "DllGetClassObject"};
        // Ordinal i + 1 must lead to the same address as the name, for example ordinal 1 to
        // DllUnregisterServer. The names were checked for null above, so two failed lookups can't
        // pass as a match.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(GetProcAddress(library, MAKEINTRESOURCEA(i + 1)), GetProcAddress(library, byOrdinal[i]))
                << byOrdinal[i];
    }
    void TearDown() override {
        // The library goes before OLE is shut down, the reverse of the order in SetUp.
        if (library) FreeLibrary(library);
        OleUninitialize();
    }

    HMODULE library = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    CanUnloadNowFn canUnloadNow = nullptr;
    RegistrationFn registerServer = nullptr;
    RegistrationFn unregisterServer = nullptr;
};

// The test component is registered for the other tests of this program:
// each registration test registers it again at its end.
class Unregistration : public Exports {
protected:
    void TearDown() override {
        // Clears the foreign subkey in case a test stopped before deleting it. In the other tests
        // it doesn't exist, and the result is ignored.
        RegDeleteKeyW(HKEY_CLASSES_ROOT, (std::wstring(kServerKey) + L"\\Foreign").c_str());
        if (registerServer) {
            EXPECT_EQ(registerServer(), S_OK) << "registered again for the other tests";
        }
        // Must come last: it unloads the library that registerServer points into.
        Exports::TearDown();
    }

    void expectNothingLeft() {
        // kServerKey needs no check of its own, because a key can't be gone while its subkey
        // remains.
        for (const std::wstring key : {kClassKey, kPageKey, kProgId, kTypeLibraryKey})
            EXPECT_FALSE(keyExists(key)) << narrow(key) << " left behind";
    }
};

TEST_F(Exports, UnknownClassIsNotAvailableAndNullsTheOutPointer) {
    // Starts as a non-null value, so that the check below proves the export wrote null itself.
    void* out = reinterpret_cast<void*>(0x1234);
    // An interface ID stands in for a class ID that the library doesn't serve.
    EXPECT_EQ(getClassObject(IID_IClassFactory, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Exports, KnownFactoryWithoutTheInterfaceAnswersNoInterface) {
    void* out = reinterpret_cast<void*>(0x1234);
    // Here the class is known and only the interface is wrong, which has to give a different error
    // from an unknown class.
    EXPECT_EQ(getClassObject(kClsid, IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Exports, BothFactoriesMakeTheirObjects) {
    for (const CLSID* clsid : {&kClsid, &kPageClsid}) {
        IClassFactory* factory = nullptr;
        ASSERT_EQ(getClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        IUnknown* object = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
        ASSERT_NE(object, nullptr);
        // Any non-null outer object asks for aggregation, so the object just made will do. The
        // factory must refuse whatever the outer object is.
        IUnknown* outer = object;
        void* aggregated = nullptr;
        EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &aggregated), CLASS_E_NOAGGREGATION);
        object->Release();
        factory->Release();
    }
    // The page is also asked for by its own interface, since the loop only requests IUnknown.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(kPageClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IPropertyPage* page = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
    ASSERT_NE(page, nullptr);
    page->Release();
    factory->Release();
}

TEST_F(Exports, CanUnloadOnlyWithoutLiveObjectsAndLocks) {
    EXPECT_EQ(canUnloadNow(), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "a held factory keeps the library";
    IUnknown* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    // The lock is taken while the factory is still held, because LockServer can only be called
    // through one. It outlives that factory: the count belongs to the library.
    factory->LockServer(TRUE);
    factory->Release();
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    object->Release();
    // Factory and object are both gone, so the lock alone gives this answer.
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "still locked";
    // A new factory is needed just to undo the lock; it need not be the one that took it.
    ASSERT_EQ(getClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(Unregistration, WhatIsGoneAlreadyCountsAsRemoved) {
    // What is removed by hand between registering and unregistering.
    struct Case {
        const char* removed;
        void (*remove)();
    };
    // Lambdas without captures convert to the plain function pointer in Case.
    const Case cases[] = {
        {"nothing", [] {}},
        {"the type library", [] { UnRegisterTypeLib(kLibid, 1, 0, 0x409, SYS_WIN32); }},
        {"the ProgID", [] {
             // The subkey goes first, since RegDeleteKeyW doesn't delete a key that still has
             // subkeys.
             RegDeleteKeyW(HKEY_CLASSES_ROOT, (std::wstring(kProgId) + L"\\Clsid").c_str());
             RegDeleteKeyW(HKEY_CLASSES_ROOT, kProgId);
         }},
        {"the page's class", [] {
             RegDeleteKeyW(HKEY_CLASSES_ROOT, (std::wstring(kPageKey) + L"\\InprocServer32").c_str());
             RegDeleteKeyW(HKEY_CLASSES_ROOT, kPageKey);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        // Each round begins fully registered, and the two checks below confirm it: without them,
        // finding nothing afterwards would prove little.
        ASSERT_EQ(registerServer(), S_OK);
        ASSERT_TRUE(keyExists(kServerKey));
        ASSERT_TRUE(keyExists(kTypeLibraryKey));
        c.remove();
        EXPECT_EQ(unregisterServer(), S_OK);
        expectNothingLeft();
        EXPECT_EQ(unregisterServer(), S_OK) << "a second time, with everything gone";
        expectNothingLeft();
    }
}

TEST_F(Unregistration, AKeyThatCannotBeDeletedFailsAndTheRestIsRemoved) {
    ASSERT_EQ(registerServer(), S_OK);
    // Someone else's subkey: the class's server key cannot be deleted.
    HKEY foreign = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kServerKey) + L"\\Foreign").c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &foreign, nullptr),
              ERROR_SUCCESS);
    // Closing the handle doesn't remove the key, which stays in place as the obstacle.
    RegCloseKey(foreign);
    EXPECT_EQ(unregisterServer(), E_FAIL);
    EXPECT_TRUE(keyExists(kServerKey));
    EXPECT_FALSE(keyExists(kProgId)) << "the other keys are removed all the same";
    EXPECT_FALSE(keyExists(kPageKey));
    EXPECT_FALSE(keyExists(kTypeLibraryKey));
    // The keys removed by the first attempt count as done, so this failure comes from the blocked
    // key alone.
    EXPECT_EQ(unregisterServer(), E_FAIL) << "still there";
    ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, (std::wstring(kServerKey) + L"\\Foreign").c_str()), ERROR_SUCCESS);
    // Once the obstacle is gone, a repeated call finishes the work that was left half done.
    EXPECT_EQ(unregisterServer(), S_OK);
    expectNothingLeft();
}

}  // namespace
