// Small owners for BSTR, VARIANT and SAFEARRAY, and the fixture that creates
// the frame's test component through COM with the host stand-in's connection.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>
#include <ole2.h>

#include "frame/com/AddInLib.h"
#include "tools/host/lib/HostConnection.h"

namespace frametest_support {

// {218C6A61-85C6-4216-97E9-09F9BB8F1BE3}
constexpr CLSID kClsid = {0x218C6A61, 0x85C6, 0x4216, {0x97, 0xE9, 0x09, 0xF9, 0xBB, 0x8F, 0x1B, 0xE3}};
// {E02F1090-CC3F-4B80-B7C2-4A2EAF13434B}
constexpr CLSID kPageClsid = {0xE02F1090, 0xCC3F, 0x4B80, {0xB7, 0xC2, 0x4A, 0x2E, 0xAF, 0x13, 0x43, 0x4B}};
constexpr const wchar_t* kProgId = L"AddIn.FrameTest";

// The length comes from the BSTR's own prefix, so embedded null characters survive; a null BSTR
// reads as an empty string.
inline std::wstring fromBstr(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }

// Converts to UTF-8 in two calls: the first measures, the second fills the buffer. The explicit
// length keeps the terminator out of the result. For an empty string the API returns 0, and the
// result stays empty.
inline std::string narrow(const std::wstring& w) {
    std::string out;
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    out.resize(n);
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Owns one BSTR for the length of a scope. Copying is deleted because two owners would free the
// same string; get() lends the pointer and the caller must not free it.
class Bstr {
public:
    explicit Bstr(const wchar_t* s) : s_(SysAllocString(s)) {}
    ~Bstr() { SysFreeString(s_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return s_; }

private:
    BSTR s_;
};

// Owns one VARIANT and clears it at the end, which frees strings and arrays and releases
// interfaces. Copies are deep, so values can be returned, kept in vectors and put into several
// arrays. get() exposes the raw structure for calls that fill it.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    // VariantCopy clears its destination first, so v_ must be initialised before it; otherwise
    // random bytes could be taken for a pointer to free. The const_cast serves the signature, as
    // the source is just read.
    Variant(const Variant& o) { VariantInit(&v_); VariantCopy(&v_, const_cast<VARIANT*>(&o.v_)); }
    Variant& operator=(const Variant& o) { VariantClear(&v_); VariantCopy(&v_, const_cast<VARIANT*>(&o.v_)); return *this; }
    VARIANT* get() { return &v_; }
    const VARIANT* get() const { return &v_; }

    static Variant integer(long i) { Variant v; V_VT(&v.v_) = VT_I4; V_I4(&v.v_) = i; return v; }
    static Variant real(double d) { Variant v; V_VT(&v.v_) = VT_R8; V_R8(&v.v_) = d; return v; }
    static Variant text(const wchar_t* s) { Variant v; V_VT(&v.v_) = VT_BSTR; V_BSTR(&v.v_) = SysAllocString(s); return v; }
    // VARIANT_TRUE is -1, not 1, and this shows when the value is converted to an integer.
    static Variant boolean(bool b) { Variant v; V_VT(&v.v_) = VT_BOOL; V_BOOL(&v.v_) = b ? VARIANT_TRUE : VARIANT_FALSE; return v; }
    static Variant null() { Variant v; V_VT(&v.v_) = VT_NULL; return v; }
    // VariantClear will release the pointer, so a reference is added here and the caller keeps its
    // own. d must not be null.
    static Variant dispatch(IDispatch* d) { Variant v; V_VT(&v.v_) = VT_DISPATCH; V_DISPATCH(&v.v_) = d; d->AddRef(); return v; }
    // The n elements start as VT_EMPTY, and the variant owns the array.
    static Variant array(long n) {
        Variant v;
        V_VT(&v.v_) = VT_ARRAY | VT_VARIANT;
        V_ARRAY(&v.v_) = SafeArrayCreateVector(VT_VARIANT, 0, n);
        return v;
    }

private:
    VARIANT v_;
};

// A one-dimensional array of VARIANT with lower bound 0, as the host passes parameters.
class SafeArray {
public:
    // The defaults give the shape the host uses; the other arguments let a test build an array of
    // a different element type or lower bound.
    explicit SafeArray(long n, VARTYPE type = VT_VARIANT, long lowerBound = 0) {
        SAFEARRAYBOUND b = {static_cast<ULONG>(n), lowerBound};
        a_ = SafeArrayCreate(type, 1, &b);
    }
    // SafeArrayPutElement stores a copy of each variant, so the items stay with the caller and
    // later changes to the array do not reach them.
    explicit SafeArray(const std::vector<Variant>& items) : SafeArray(static_cast<long>(items.size())) {
        for (long i = 0; i < static_cast<long>(items.size()); ++i)
            SafeArrayPutElement(a_, &i, const_cast<VARIANT*>(items[i].get()));
    }
    // Destroying the array also clears its elements, including values a callee wrote into it.
    ~SafeArray() { SafeArrayDestroy(a_); }
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;
    SAFEARRAY* get() const { return a_; }
    // Returns a copy that outlives the array. With an index out of bounds nothing is fetched and
    // the result stays VT_EMPTY.
    Variant element(long i) const {
        Variant v;
        SafeArrayGetElement(a_, &i, v.get());
        return v;
    }

private:
    SAFEARRAY* a_;
};

// A COM client session: OLE initialised, the stand-in's connection, and the
// test component created by ProgID and initialised with it.
class FrameObject : public ::testing::Test {
protected:
    void SetUp() override { start(host::HostOptions{}, true); }
    void TearDown() override { stop(); }

    // Kept apart from SetUp so that a derived fixture can choose other host options or leave out
    // InitComponent. An ASSERT here returns from this function alone, possibly with some of the
    // three pointers still null.
    void start(const host::HostOptions& options, bool initialise) {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        connection = host::HostConnection::create(options);
        ASSERT_NE(connection, nullptr);
        CLSID clsid = {};
        ASSERT_EQ(CLSIDFromProgID(kProgId, &clsid), S_OK) << "the test component must be registered";
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, addin::IID_ILanguageExtension,
                                   reinterpret_cast<void**>(&lang)),
                  S_OK);
        // A second interface on the same object; both references are held and have to be released
        // separately.
        ASSERT_EQ(lang->QueryInterface(addin::IID_IComponentInit, reinterpret_cast<void**>(&init)), S_OK);
        if (initialise) {
            ASSERT_EQ(init->InitComponent(connection->dispatch()), S_OK);
        }
    }

    // Takes down what start built, in reverse. Each pointer is tested because start may have ended
    // early. The component is shut down and released before the connection, since InitComponent
    // handed it the connection's dispatch.
    void stop() {
        if (init) {
            init->ShutdownComponent();
            init->Release();
            init = nullptr;
        }
        if (lang) {
            lang->Release();
            lang = nullptr;
        }
        if (connection) {
            // The connection is given up by releasing its dispatch, not with delete.
            connection->dispatch()->Release();
            connection = nullptr;
        }
        OleUninitialize();
    }

    // The HRESULT is ignored; the result stays -1 unless the lookup writes an index.
    long indexOfProperty(const wchar_t* name) {
        Bstr b(name);
        long i = -1;
        lang->LookupProperty(b.get(), &i);
        return i;
    }

    host::HostConnection* connection = nullptr;
    addin::ILanguageExtension* lang = nullptr;
    addin::IComponentInit* init = nullptr;
};

}  // namespace frametest_support
