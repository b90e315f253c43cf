// The library's exports called directly: class objects and unloading.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FrameTestSupport.h"

namespace {

using namespace frametest_support;

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

// Calls the library through GetProcAddress instead of COM activation, so the tests see the
// exports' own HRESULTs and hold their own load reference on the module.
class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        OleInitialize(nullptr);
        const char* path = std::getenv("ZV_FRAMETEST_DLL");
        // A failed ASSERT leaves SetUp at once; gtest then skips the test body but still runs
        // TearDown.
        ASSERT_NE(path, nullptr) << "ZV_FRAMETEST_DLL names the test component";
        library = LoadLibraryA(path);
        ASSERT_NE(library, nullptr);
        // The step through void* avoids a direct cast between unrelated function pointer types.
        getClassObject = reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(library, "DllGetClassObject")));
        canUnloadNow = reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<void*>(GetProcAddress(library, "DllCanUnloadNow")));
        ASSERT_NE(getClassObject, nullptr);
        ASSERT_NE(canUnloadNow, nullptr);
        // The exports carry ordinals 1 to 4 in this order.
        const char* byOrdinal[] = {"DllUnregisterServer", "DllRegisterServer", "DllCanUnloadNow", "DllGetClassObject"};
        // Ordinals start at 1 and the array at 0, so i = 0 compares ordinal 1 with
        // DllUnregisterServer. Equal addresses mean that name and ordinal lead to the same export.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(GetProcAddress(library, MAKEINTRESOURCEA(i + 1)), GetProcAddress(library, byOrdinal[i]))
                << byOrdinal[i];
    }
    void TearDown() override {
        // The handle is still null when SetUp stopped before or at LoadLibraryA.
        if (library) FreeLibrary(library);
        OleUninitialize();
    }

    HMODULE library = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    CanUnloadNowFn canUnloadNow = nullptr;
};

TEST_F(Exports, UnknownClassIsNotAvailableAndNullsTheOutPointer) {
    // A non-null start value makes the later null check meaningful: the call itself must have
    // cleared the pointer.
    void* out = reinterpret_cast<void*>(0x1234);
    // An interface ID stands in the CLSID position, as a well-formed GUID that is not one of the
    // component's classes.
    EXPECT_EQ(getClassObject(IID_IClassFactory, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Exports, KnownFactoryWithoutTheInterfaceAnswersNoInterface) {
    void* out = reinterpret_cast<void*>(0x1234);
    // The class exists here, so the failure has to come from the interface request and carry a
    // different code than an unknown class.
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
        // A non-null outer object asks for aggregation. IID_IUnknown is the one interface COM
        // allows in that request, so the refusal cannot be blamed on the IID.
        IUnknown* outer = object;
        void* aggregated = nullptr;
        EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &aggregated), CLASS_E_NOAGGREGATION);
        object->Release();
        factory->Release();
    }
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(kPageClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // This time the page is requested by its own interface straight from CreateInstance, without
    // going through IUnknown first.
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
    // The lock is taken through the factory but must outlive it: after the Release below, the
    // object and the lock are what keep the library.
    factory->LockServer(TRUE);
    factory->Release();
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    object->Release();
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "still locked";
    // Unlocking needs a factory again, and a newly obtained one will do, because the lock counts
    // for the library and not for one factory. It is released before the last check, as a held
    // factory would itself give S_FALSE.
    ASSERT_EQ(getClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(canUnloadNow(), S_OK);
}

}  // namespace
