/*
 * Checks who owns what when VARIANT and SAFEARRAY values are cleared, copied and destroyed.
 * Strings are followed by comparing pointers and contents, with a leak checker to catch what is
 * not freed, and objects by the visible count in Counted. The array tests cover index order,
 * locking, refused sizes and nested deep copies.
 */
#include <gtest/gtest.h>

#include <oleauto.h>

namespace {

// A counted object, to see VARIANT and SAFEARRAY take and give back references.
struct Counted : IUnknown {
    // Starts at 1 for the test's own reference. Release only counts and never deletes, so the
    // object can live on the stack and be read after the last release.
    ULONG refs = 1;
    // Answers every interface id with itself and counts the new reference, which the caller must
    // release.
    STDMETHOD(QueryInterface)(REFIID, void** ppv) override
    {
        *ppv = this;
        ++refs;
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
};

TEST(Variant, ClearReleasesWhatTheValueOwns)
{
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"owned");
    EXPECT_EQ(VariantClear(&v), S_OK);  // a leak here shows under the leak checker
    EXPECT_EQ(v.vt, VT_EMPTY);

    Counted obj;
    v.vt = VT_UNKNOWN;
    v.punkVal = &obj;
    // This reference belongs to the variant; clearing it gives the reference back and leaves the
    // test's own 1.
    obj.AddRef();
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(obj.refs, 1u);

    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    // Only the second slot is filled, so the clear also meets a slot that never received a string.
    LONG i = 1;
    BSTR x = SysAllocString(u"x");
    SafeArrayPutElement(v.parray, &i, x);  // the array keeps a copy
    SysFreeString(x);
    EXPECT_EQ(VariantClear(&v), S_OK);

    v.vt = 0x7FF;  // not a type
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    v.vt = VT_EMPTY;
}

TEST(Variant, CopyIsDeep)
{
    VARIANT src, dst;
    VariantInit(&src);
    VariantInit(&dst);
    src.vt = VT_BSTR;
    src.bstrVal = SysAllocString(u"text");
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    EXPECT_NE(dst.bstrVal, src.bstrVal);
    EXPECT_EQ(tq::wstring(dst.bstrVal), u"text");
    // Clearing the source first shows that dst has its own string, which the next copy into dst
    // has to free.
    VariantClear(&src);

    Counted obj;
    src.vt = VT_UNKNOWN;
    // src borrows the pointer without adding a reference, so only dst is cleared: the count goes
    // from 1 to 2 and back.
    src.punkVal = &obj;
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);  // clears the old string first
    EXPECT_EQ(obj.refs, 2u);
    VariantClear(&dst);
    EXPECT_EQ(obj.refs, 1u);

    LONG target = 7;
    src.vt = VT_BYREF | VT_I4;
    src.plVal = &target;
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    EXPECT_EQ(dst.plVal, &target);  // a reference copies the reference
}

TEST(Variant, CopyOfANullStringIsAnAllocatedEmptyString)
{
    VARIANT src, dst;
    VariantInit(&src);
    VariantInit(&dst);
    src.vt = VT_BSTR;
    src.bstrVal = nullptr;
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    EXPECT_EQ(dst.vt, VT_BSTR);
    ASSERT_NE(dst.bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(dst.bstrVal), 0u);
    EXPECT_EQ(dst.bstrVal[0], 0);
    EXPECT_EQ(VariantClear(&dst), S_OK);  // and it is owned: the leak checker sees it freed
}

TEST(SafeArray, BoundsAreNumberedFromDimensionOneWhichVariesFastest)
{
    // Each bound is the element count, then the lower bound: {3, 1} means three elements numbered
    // from 1.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 1}};  // [0..1] x [1..3]
    SAFEARRAY* psa = SafeArrayCreate(VT_R8, 2, bounds);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(psa), 2u);
    EXPECT_EQ(SafeArrayGetElemsize(psa), 8u);
    LONG lb, ub;
    ASSERT_EQ(SafeArrayGetLBound(psa, 1, &lb), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(psa, 1, &ub), S_OK);
    EXPECT_EQ(lb, 0);
    EXPECT_EQ(ub, 1);
    ASSERT_EQ(SafeArrayGetLBound(psa, 2, &lb), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(psa, 2, &ub), S_OK);
    EXPECT_EQ(lb, 1);
    EXPECT_EQ(ub, 3);
    EXPECT_EQ(SafeArrayGetLBound(psa, 3, &lb), DISP_E_BADINDEX);
    EXPECT_EQ(psa->rgsabound[0].cElements, 3u);  // stored last dimension first

    double* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
    for (int k = 0; k < 6; ++k)
        data[k] = k;
    // The array is locked between SafeArrayAccessData and SafeArrayUnaccessData, and a locked
    // array cannot be destroyed.
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    SafeArrayUnaccessData(psa);
    // Indices are given with dimension one first. The position is at[0] + 2 * (at[1] - 1), so {1,
    // 1} reads element 1 and {0, 3} reads element 4. As each element holds its own position, the
    // value shows which one was read.
    LONG at[2] = {1, 1};
    double value = -1;
    ASSERT_EQ(SafeArrayGetElement(psa, at, &value), S_OK);
    EXPECT_EQ(value, 1.0);
    at[0] = 0;
    at[1] = 3;
    ASSERT_EQ(SafeArrayGetElement(psa, at, &value), S_OK);
    EXPECT_EQ(value, 4.0);
    at[1] = 4;
    EXPECT_EQ(SafeArrayGetElement(psa, at, &value), DISP_E_BADINDEX);
    VARTYPE vt;
    EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, VT_R8);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, CreationRefusesSizesItCannotHold)
{
    // 0x10000 * 0x10000 is 2^32 elements, which a 32-bit product would wrap to 0.
    SAFEARRAYBOUND huge[2] = {{0x10000, 0}, {0x10000, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 2, huge), nullptr);
    SAFEARRAYBOUND high{2, INT32_MAX};  // the upper bound would not fit
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, &high), nullptr);
    SAFEARRAYBOUND one{1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_RECORD, 1, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    // Zero elements are allowed, unlike zero dimensions; the result is a real array that must be
    // destroyed.
    SAFEARRAYBOUND empty{0, 5};
    SAFEARRAY* none = SafeArrayCreate(VT_I4, 1, &empty);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(SafeArrayDestroy(none), S_OK);
}

TEST(SafeArray, ElementsOfStringsAndVariantsAreCopiedDeeply)
{
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 1, 2);
    // The vector starts at 1 and has two elements, so 2 is its last valid index.
    LONG i = 2;
    BSTR s = SysAllocString(u"two");
    ASSERT_EQ(SafeArrayPutElement(strings, &i, s), S_OK);
    SysFreeString(s);
    BSTR out = nullptr;
    // The string handed out is a fresh copy that the caller frees, separate from the one in the
    // array.
    ASSERT_EQ(SafeArrayGetElement(strings, &i, &out), S_OK);
    EXPECT_EQ(tq::wstring(out), u"two");
    SysFreeString(out);

    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT element;
    VariantInit(&element);
    element.vt = VT_ARRAY | VT_BSTR;
    // The variant now owns the array, so clearing element destroys strings; it must not be used or
    // destroyed separately after that.
    element.parray = strings;
    i = 0;
    ASSERT_EQ(SafeArrayPutElement(variants, &i, &element), S_OK);
    VariantClear(&element);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(variants, &copy), S_OK);
    // The source goes before the copy is read, so the checks below hold only if the variant, its
    // array and the strings inside were all duplicated.
    ASSERT_EQ(SafeArrayDestroy(variants), S_OK);
    // Points into the copy's own storage: it is not freed here and is valid only until copy is
    // destroyed.
    VARIANT* inner = nullptr;
    ASSERT_EQ(SafeArrayPtrOfIndex(copy, &i, reinterpret_cast<void**>(&inner)), S_OK);
    EXPECT_EQ(inner->vt, VT_ARRAY | VT_BSTR);
    // The inner array keeps its lower bound of 1 through both copies, so "two" is still at index
    // 2.
    i = 2;
    ASSERT_EQ(SafeArrayGetElement(inner->parray, &i, &out), S_OK);
    EXPECT_EQ(tq::wstring(out), u"two");
    SysFreeString(out);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

}  // namespace
