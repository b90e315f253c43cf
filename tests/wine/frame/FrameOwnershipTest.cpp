// The frame's owner of COM references: every reference taken is released
// exactly once.
#include <gtest/gtest.h>

#include <utility>

#include "frame/com/ComPtr.h"

namespace {

using frame::com::ComPtr;

// {6F1A3C52-9D0E-4B7A-8C21-3E5D7A90B412}
const IID IID_IOther = {0x6F1A3C52, 0x9D0E, 0x4B7A, {0x8C, 0x21, 0x3E, 0x5D, 0x7A, 0x90, 0xB4, 0x12}};

// Counts its references; offers IUnknown only.
class Counted : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        // A successful answer carries a reference of its own, which the caller has to release.
        if (iid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = reinterpret_cast<void*>(0x1);   // a sloppy object: garbage on failure
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    // Nothing is deleted at zero: the objects live on the test's stack, and refs must stay
    // readable after the last release.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    // Starts with the test's own reference, so a balanced test ends at 1 and not at 0.
    long refs = 1;
};

TEST(ComPtr, CopiesAddAReferenceMovesHandItOver) {
    Counted object;
    {
        ComPtr<IUnknown> a(&object);
        EXPECT_EQ(object.refs, 2);
        ComPtr<IUnknown> b = a;
        EXPECT_EQ(object.refs, 3);
        ComPtr<IUnknown> c = std::move(b);
        // The move hands over b's reference without touching the count and leaves b empty.
        EXPECT_EQ(object.refs, 3);
        EXPECT_FALSE(b);
        b = c;
        // b was empty, so nothing was released and the copy only adds: 3 becomes 4.
        EXPECT_EQ(object.refs, 4);
        b = b;   // self-assignment keeps the count
        EXPECT_EQ(object.refs, 4);
        c = nullptr;
        EXPECT_EQ(object.refs, 3);
    }
    // c was emptied above, so a and b give back the last two: 3 - 2 = 1.
    EXPECT_EQ(object.refs, 1);
}

TEST(ComPtr, AttachTakesAHeldReferenceAndDetachGivesItBack) {
    Counted object;
    object.AddRef();   // the reference a creation function hands out
    {
        auto held = ComPtr<IUnknown>::attached(&object);
        // Still 2: attached takes over the reference from AddRef and adds none.
        EXPECT_EQ(object.refs, 2);
        IUnknown* raw = held.detach();
        EXPECT_EQ(raw, &object);
        EXPECT_FALSE(held);
        // Without this the detached reference would have no owner, and the count would stay at 2
        // after the block.
        held.attach(raw);
    }
    EXPECT_EQ(object.refs, 1);
}

TEST(ComPtr, PutReleasesWhatIsHeldBeforeTheOutParameterIsFilled) {
    Counted first, second;
    ComPtr<IUnknown> p(&first);
    EXPECT_EQ(first.refs, 2);
    // put has to release first: the callee simply overwrites the slot, and the reference to the
    // old object would be lost.
    IUnknown** slot = p.put();
    EXPECT_EQ(first.refs, 1);
    EXPECT_EQ(*slot, nullptr);
    second.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(slot));
    EXPECT_EQ(p.get(), &second);
    p.reset();
    EXPECT_EQ(second.refs, 1);
}

TEST(ComPtr, QueryGivesAReferenceOrNothingEvenWhenTheObjectLeavesGarbage) {
    Counted object;
    ComPtr<IUnknown> p(&object);
    {
        auto same = p.query<IUnknown>(IID_IUnknown);
        EXPECT_EQ(same.get(), &object);
        EXPECT_EQ(object.refs, 3);
        auto other = p.query<IUnknown>(IID_IOther);
        // The object left 0x1 in the out pointer. Had query kept it, the destructor would call
        // Release through that address.
        EXPECT_FALSE(other);
        EXPECT_FALSE(ComPtr<IUnknown>().query<IUnknown>(IID_IUnknown));
        auto byType = p.query<IUnknown>();   // the IID from __uuidof
        EXPECT_EQ(byType.get(), &object);
        // The test's own reference, p, same and byType; the failed queries added nothing.
        EXPECT_EQ(object.refs, 4);
    }
    EXPECT_EQ(object.refs, 2);
}

}  // namespace
