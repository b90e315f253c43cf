// Parameter arrays: made from values, read back, and refused when they are
// not one-dimensional arrays of VARIANT.
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "tools/host/lib/SafeArrays.h"
#include "tools/host/lib/VariantText.h"

namespace {

using host::Variant;

// Includes an empty variant and a null string between ordinary values, because these are easily
// lost or turned into something else when copied.
std::vector<Variant> sample() {
    std::vector<Variant> items;
    items.push_back(Variant::i4(1));
    items.push_back(Variant::text(L"два"));
    items.push_back(Variant());
    items.push_back(Variant::nullText());
    items.push_back(Variant::r8(4.5));
    return items;
}

TEST(SafeArrays, AMadeArrayIsOneDimensionalOfVariantWithTheValuesInOrder) {
    // The lower bound may be any number, including a negative one, and must not affect the
    // contents.
    for (long lower : {0L, 1L, -3L}) {
        SCOPED_TRACE(lower);
        const std::vector<Variant> items = sample();
        host::SafeArrayPtr array = host::makeVariantArray(items, lower);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(SafeArrayGetDim(array.get()), 1u);
        VARTYPE type = VT_EMPTY;
        ASSERT_EQ(SafeArrayGetVartype(array.get(), &type), S_OK);
        EXPECT_EQ(type, VT_VARIANT);
        // Neither bound can really be 99 here, so a call that fails and leaves its output alone is
        // noticed by the checks below.
        long lb = 99, ub = 99;
        SafeArrayGetLBound(array.get(), 1, &lb);
        SafeArrayGetUBound(array.get(), 1, &ub);
        EXPECT_EQ(lb, lower);
        // Both bounds are inclusive, hence the 1: five items from -3 end at 1, and 1 - (-3) + 1 =
        // 5.
        EXPECT_EQ(ub - lb + 1, static_cast<long>(items.size()));
        for (size_t i = 0; i < items.size(); ++i) {
            // In place: SafeArrayGetElement would copy (and Wine's copy turns a null BSTR into "").
            void* element = nullptr;
            // SafeArrayPtrOfIndex expects the real index counted from the lower bound, so with -3
            // the first element is at -3 and not at 0.
            long index = lower + static_cast<long>(i);
            ASSERT_EQ(SafeArrayPtrOfIndex(array.get(), &index, &element), S_OK);
            EXPECT_EQ(host::formatVariant(*static_cast<VARIANT*>(element)), host::formatVariant(*items[i].get()));
        }
    }
}

TEST(SafeArrays, ANullTextStaysNullOnTheWayInAndOut) {
    std::vector<Variant> items;
    items.push_back(Variant::nullText());
    host::SafeArrayPtr array = host::makeVariantArray(items);
    // Points into the array's own data, so it must not be freed and is valid only while array
    // lives.
    const VARIANT* slot = nullptr;
    long index = 0;
    ASSERT_EQ(SafeArrayPtrOfIndex(array.get(), &index, reinterpret_cast<void**>(const_cast<VARIANT**>(&slot))), S_OK);
    EXPECT_EQ(V_VT(slot), VT_BSTR);
    // A null BSTR and an empty one count as equal text in most places, so the pointer itself is
    // checked.
    EXPECT_EQ(V_BSTR(slot), nullptr);
    std::vector<Variant> back;
    ASSERT_EQ(host::readVariantArray(array.get(), back), S_OK);
    EXPECT_EQ(host::formatVariant(*back[0].get()), L"VT_BSTR null");
    Variant copy = back[0];
    EXPECT_EQ(V_BSTR(copy.get()), nullptr) << "copies keep the null";
}

TEST(SafeArrays, TheArrayHoldsCopiesOfTheValues) {
    std::vector<Variant> items = {Variant::text(L"оригинал")};
    host::SafeArrayPtr array = host::makeVariantArray(items);
    // Changed only after the array was made: had the array shared the string, the text read back
    // would be different or already freed.
    items[0] = Variant::text(L"changed");
    std::vector<Variant> back;
    ASSERT_EQ(host::readVariantArray(array.get(), back), S_OK);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(host::formatVariant(*back[0].get()), L"VT_BSTR \"оригинал\"");
}

TEST(SafeArrays, ReadingGivesEveryElementInIndexOrderWhateverTheLowerBound) {
    const std::vector<Variant> items = sample();
    // With lower bound 5 the indexes run from 5 to 9, while back is filled from 0.
    host::SafeArrayPtr array = host::makeVariantArray(items, 5);
    std::vector<Variant> back;
    ASSERT_EQ(host::readVariantArray(array.get(), back), S_OK);
    ASSERT_EQ(back.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(host::formatVariant(*back[i].get()), host::formatVariant(*items[i].get()));
    host::SafeArrayPtr empty = host::makeVariantArray({});
    // back still holds five values from the read above, so this also shows that reading replaces
    // the old content instead of adding to it.
    EXPECT_EQ(host::readVariantArray(empty.get(), back), S_OK);
    EXPECT_TRUE(back.empty());
}

TEST(SafeArrays, ArraysOfAnotherShapeAreRefused) {
    // Starts out filled, so that the check for an empty vector proves a refused read clears it.
    std::vector<Variant> back = sample();
    EXPECT_EQ(host::readVariantArray(nullptr, back), E_POINTER);
    EXPECT_TRUE(back.empty());

    // Each bound is {element count, lower bound}, which makes this a 2 by 2 array. Its element
    // type is right, so only the number of dimensions can be the reason for the refusal.
    SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    host::SafeArrayPtr twoDimensional(SafeArrayCreate(VT_VARIANT, 2, square));
    EXPECT_EQ(host::readVariantArray(twoDimensional.get(), back), E_INVALIDARG);

    // One-dimensional this time, so the refusal is due to the element type and has its own error
    // code.
    host::SafeArrayPtr integers(SafeArrayCreateVector(VT_I4, 0, 3));
    EXPECT_EQ(host::readVariantArray(integers.get(), back), DISP_E_BADVARTYPE);
    EXPECT_TRUE(back.empty());
}

}  // namespace
