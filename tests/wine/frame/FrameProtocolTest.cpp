// The frame under a real COM client: the test component is created by its
// ProgID after regsvr32 and driven through the host's interface shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "FrameTestSupport.h"

namespace {

using namespace frametest_support;

// Checks the name tables, flags, COM identity and property page list of a live component through
// its interface pointers. The tests run on the FrameObject fixture directly, whose lang and init
// are two interfaces of one object. Most of them fill an out parameter with a marker value before
// the call, so that a value the component wrote can be told from one it left alone. Strings and
// blocks the component returns belong to the test, which frees them.
TEST_F(FrameObject, LooksNamesUpInBothLanguagesCaseSensitively) {
    struct Case { const wchar_t* name; bool method; long index; HRESULT hr; };
    // Properties and methods are separate tables with their own indexes: "Number" is not found as
    // a method, nor "Sum" as a property. "Echo " with its trailing space must miss as well, so
    // names are not trimmed.
    const Case cases[] = {
        {L"Number", false, 0, S_OK},        {L"Число", false, 0, S_OK},
        {L"number", false, -1, S_FALSE},    {L"ЧИСЛО", false, -1, S_FALSE},
        {L"Sum", true, 0, S_OK},            {L"Сумма", true, 0, S_OK},
        {L"sum", true, -1, S_FALSE},        {L"Echo ", true, -1, S_FALSE},
        {L"CountCalls", true, 5, S_OK},     {L"ЧислоВызовов", true, 5, S_OK},
        {L"Number", true, -1, S_FALSE},     {L"Sum", false, -1, S_FALSE},
        // Two entries are named "Twin": the later one wins.
        {L"Twin", false, 5, S_OK},          {L"Двойник", false, 4, S_OK},
        {L"ReadOnly", false, 3, S_OK},
    };
    for (const Case& c : cases) {
        Bstr name(c.name);
        // A miss has to overwrite this with -1; a lookup that left the value alone would show
        // 1234.
        long index = 1234;
        const HRESULT hr = c.method ? lang->LookupMethod(name.get(), &index) : lang->LookupProperty(name.get(), &index);
        EXPECT_EQ(hr, c.hr) << narrow(c.name);
        EXPECT_EQ(index, c.index) << narrow(c.name);
    }
}

TEST_F(FrameObject, NullNameIsTheEmptyString) {
    // The entry without a comma has an empty Russian name, which the empty
    // string matches; no method has an empty name.
    long index = 1234;
    // Index 3 is ReadOnly, whose second name is empty. A null BSTR counts as an empty string, so
    // it matches there.
    EXPECT_EQ(lang->LookupProperty(nullptr, &index), S_OK);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(lang->LookupMethod(nullptr, &index), S_FALSE);
    EXPECT_EQ(index, -1);
}

TEST_F(FrameObject, NamesByAlias) {
    struct Case { bool method; long index; long alias; HRESULT hr; const wchar_t* name; };
    // Alias 0 selects the English name and the other aliases tried, 1 and 7, the Russian one.
    // Index 3 with alias 1 succeeds with an empty name, so only the result code tells it from an
    // index outside the table such as 7 or -1.
    const Case cases[] = {
        {false, 0, 0, S_OK, L"Number"},   {false, 0, 1, S_OK, L"Число"},
        {false, 0, 7, S_OK, L"Число"},    {false, 3, 0, S_OK, L"ReadOnly"},
        {false, 3, 1, S_OK, L""},         {false, 7, 0, S_FALSE, L""},
        {false, -1, 1, S_FALSE, L""},     {true, 2, 0, S_OK, L"Echo"},
        {true, 2, 1, S_OK, L"Эхо"},       {true, 6, 0, S_FALSE, L""},
    };
    for (const Case& c : cases) {
        BSTR out = nullptr;
        const HRESULT hr = c.method ? lang->GetMethodName(c.index, c.alias, &out)
                                    : lang->GetPropertyName(c.index, c.alias, &out);
        EXPECT_EQ(hr, c.hr) << c.index << "/" << c.alias;
        EXPECT_EQ(fromBstr(out), c.name) << c.index << "/" << c.alias;
        SysFreeString(out);
    }
}

TEST_F(FrameObject, CountsAndFlags) {
    long n = 0;
    EXPECT_EQ(lang->GetPropertyCount(&n), S_OK);
    // Seven properties and six methods make 0 to 6 and 0 to 5 the valid indexes; the tests use 7,
    // 6 and -1 as the nearest ones outside.
    EXPECT_EQ(n, 7);
    EXPECT_EQ(lang->GetMethodCount(&n), S_OK);
    EXPECT_EQ(n, 6);

    long flag = 55;
    EXPECT_EQ(lang->IsPropertyReadable(3, &flag), S_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(lang->IsPropertyWritable(3, &flag), S_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(lang->IsPropertyWritable(1, &flag), S_OK);
    EXPECT_EQ(flag, 1);
    // Reset to the marker because the calls above have written 0 and 1 into it.
    flag = 55;
    EXPECT_EQ(lang->IsPropertyReadable(7, &flag), S_FALSE);
    EXPECT_EQ(lang->IsPropertyWritable(-1, &flag), S_FALSE);
    EXPECT_EQ(flag, 55) << "out value untouched outside the table";

    long count = 99;
    EXPECT_EQ(lang->GetParameterCount(0, &count), S_OK);
    EXPECT_EQ(count, 2);
    count = 99;
    EXPECT_EQ(lang->GetParameterCount(6, &count), S_FALSE);
    // Unlike the property flags, the parameter count is written even for a method outside the
    // table: 99 becomes 0.
    EXPECT_EQ(count, 0);

    EXPECT_EQ(lang->HasReturnValue(0, &flag), S_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(lang->HasReturnValue(3, &flag), S_OK);
    // Method 3 returns nothing, while method 0 does.
    EXPECT_EQ(flag, 0);
}

TEST_F(FrameObject, ParameterDefaultIsAlwaysEmpty) {
    // Methods 99 and -1 and parameter 50 lie outside the tables and must still answer S_OK.
    for (long method : {0L, 2L, 5L, 99L, -1L}) {
        for (long param : {0L, 1L, 50L}) {
            // Starts as an integer so that VT_EMPTY afterwards can only come from the call.
            Variant v = Variant::integer(42);
            EXPECT_EQ(lang->GetParameterDefault(method, param, v.get()), S_OK);
            EXPECT_EQ(V_VT(v.get()), VT_EMPTY);
        }
    }
}

TEST_F(FrameObject, ComponentInfoIsAVersionText) {
    SafeArray info(1);
    // The call takes the address of an array pointer, so a local copy is passed; the component
    // fills element 0 of the existing array.
    SAFEARRAY* psa = info.get();
    EXPECT_EQ(init->GetComponentInfo(&psa), S_OK);
    Variant v = info.element(0);
    ASSERT_EQ(V_VT(v.get()), VT_BSTR);
    EXPECT_EQ(fromBstr(V_BSTR(v.get())), L"3000");
    // No array at all does not crash.
    EXPECT_EQ(init->GetComponentInfo(nullptr), S_OK);
    // A valid address holding a null array is a separate case from the null address above.
    SAFEARRAY* none = nullptr;
    EXPECT_EQ(init->GetComponentInfo(&none), S_OK);
}

TEST_F(FrameObject, ExtensionName) {
    BSTR name = nullptr;
    EXPECT_EQ(lang->GetExtensionName(&name), S_OK);
    EXPECT_EQ(fromBstr(name), L"FrameTestExtension");
    SysFreeString(name);
}

TEST_F(FrameObject, DispatchIsThereButDoesNothing) {
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(lang->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    UINT count = 7;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);
    ITypeInfo* info = nullptr;
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    // GetIDsOfNames takes non-const strings, hence the cast.
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Number")};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), E_NOTIMPL);
    DISPPARAMS none = {};
    EXPECT_EQ(dispatch->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_NOTIMPL);
    dispatch->Release();

    ISupportErrorInfo* errors = nullptr;
    ASSERT_EQ(lang->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)), S_OK);
    // Only the language extension interface is expected to report rich errors; the class factory's
    // id stands for an interface that does not.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(addin::IID_ILanguageExtension), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IClassFactory), S_FALSE);
    errors->Release();

    // One identity: every interface answers the same IUnknown.
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    lang->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    init->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    // COM requires one IUnknown pointer per object. Comparing lang with init directly would prove
    // nothing, since two interfaces of one object usually have different addresses.
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
}

TEST_F(FrameObject, GetPagesGivesOneClsidInATaskAllocatorBlock) {
    ISpecifyPropertyPages* pages = nullptr;
    ASSERT_EQ(lang->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)), S_OK);
    CAUUID ids = {};
    EXPECT_EQ(pages->GetPages(&ids), S_OK);
    ASSERT_EQ(ids.cElems, 1u);
    EXPECT_TRUE(IsEqualGUID(ids.pElems[0], kPageClsid));
    IMalloc* allocator = nullptr;
    ASSERT_EQ(CoGetMalloc(1, &allocator), S_OK);
    // DidAlloc gives 1 only for a block from this allocator, which is what makes the CoTaskMemFree
    // below correct.
    EXPECT_EQ(allocator->DidAlloc(ids.pElems), 1);
    // One element, so the block is exactly one GUID long: 16 bytes.
    EXPECT_EQ(allocator->GetSize(ids.pElems), sizeof(GUID));
    allocator->Release();
    CoTaskMemFree(ids.pElems);
    pages->Release();
}

}  // namespace
