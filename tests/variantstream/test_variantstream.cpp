/*
 * Pins down the bytes tqWriteVariant produces for a VARIANT and checks what tqReadVariant makes of
 * such bytes, including cut, contradictory and too deeply nested ones. A value is a 13-byte
 * header, a 16-bit type and then its data; an array's data is a dimension count, a lower and upper
 * bound per dimension, and the elements. Expected bytes are joined from small helpers, while Make,
 * Written and ReadInto build a value, run the writer and run the reader. Later tests cover copying
 * and clearing of CtqVariant and the seed files on disk. The tests share only constants, so their
 * order does not matter.
 */
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tqstream/tqstream.h>
#include <tqvariant/tqvariant.h>

namespace {

using Bytes = std::vector<uint8_t>;

// The left side is taken by value and extended, so constants such as kHeader can start a chain
// without being changed.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A braced list cannot be an operand of +, so literal bytes need this wrapper.
Bytes B(std::initializer_list<uint8_t> b)
{
    return Bytes(b);
}

// Copies the value's memory, which is little-endian on the platforms this runs on. The width
// follows T, so callers name the type where it matters: Le<int32_t>(-5) gives FB FF FF FF.
template <class T>
Bytes Le(T v)
{
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
// Reverses the whole value, so it must be applied to one number at a time: Be<int32_t>(-300) gives
// FF FF FE D4.
template <class T>
Bytes Be(T v)
{
    Bytes b = Le(v);
    return Bytes(b.rbegin(), b.rend());
}

const Bytes kHeader{0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// A value behind this header is read with the bytes of its type, counts, bounds and numbers
// reversed.
const Bytes kForeignHeader{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// A memory stream held by the test.
class Stream {
public:
    Stream() : m_Stream(tqCreateMemoryStream(false)) {}
    // Rewinds after writing, since reading would otherwise start at the end of the data.
    explicit Stream(const Bytes& b) : Stream()
    {
        ULONG n = 0;
        m_Stream->Write(b.data(), static_cast<ULONG>(b.size()), &n);
        m_Stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    }
    // Gives back the reference taken at creation. Copying is deleted because two holders would
    // release the same stream twice.
    ~Stream() { m_Stream->Release(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    // Lends the pointer without adding a reference, so it must not be used after this object is
    // gone.
    operator ItqStream*() const { return m_Stream; }
    // Copies from the start of the buffer whatever the current position is, so it can follow a
    // write directly.
    Bytes All() const { return Bytes(m_Stream->GetBuffer(), m_Stream->GetBuffer() + m_Stream->GetSize()); }
    ULONGLONG Position() const
    {
        ULONGLONG at = 0;
        // Moving by 0 from the current place changes nothing but reports the position.
        m_Stream->Seek(0, TQSTREAM_SEEK_CUR, &at);
        return at;
    }

private:
    CtqMemoryStream* m_Stream;
};

// If the writer throws, the local stream is still released and the exception reaches the test.
Bytes Written(const VARIANT& v)
{
    Stream s;
    tqWriteVariant(v, s);
    return s.All();
}

// Reads a value from bytes into a target that held a string before.
void ReadInto(CtqVariant& target, const Bytes& b)
{
    // The string makes the later type checks meaningful: a reader that ignored its target would
    // leave VT_BSTR there instead of VT_EMPTY.
    target = u"old value";
    Stream s(b);
    tqReadVariant(target, s);
}

// The result is a plain VARIANT without a destructor, so strings, arrays and pointers placed in it
// stay with the caller, who must keep them alive while it is used.
VARIANT Make(VARTYPE vt, const std::function<void(VARIANT&)>& fill = {})
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    // Clears the eight bytes where the value or pointer lies, so Make(VT_BSTR) is a null string
    // and Make(VT_I4 | VT_BYREF) a null reference.
    v.llVal = 0;
    if (fill)
        fill(v);
    return v;
}

// ---------------------------------------------------------------------------------------------

TEST(VariantStream, TheVtI4ValueFiveIsNineteenBytes)
{
    // 13 bytes of header, 2 of type and 4 of value make the 19.
    const VARIANT v = Make(VT_I4, [](VARIANT& x) { x.lVal = 5; });
    EXPECT_EQ(Written(v), (B({0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
                                 0x05, 0x00, 0x00, 0x00})));
}

TEST(VariantStream, EveryScalarTypeWritesItsFormAndReadsBackWidenedAsTheTableSays)
{
    // The by-reference rows hold the addresses of these locals. The writer has to store the value
    // behind the pointer, here 04 03 02 01, after the type 0x4003.
    LONG referencedLong = 0x01020304;
    VARIANT_BOOL referencedBool = VARIANT_TRUE;
    BSTR referencedText = SysAllocString(u"ref");
    BSTR text = SysAllocString(u"ab");
    // An empty and a null string both write a count of 0, so the reader cannot tell them apart and
    // returns null for either.
    BSTR empty = SysAllocString(u"");
    // Its 9 must not show up in any output: the two rows that point here expect no value from it.
    VARIANT inner = Make(VT_I4, [](VARIANT& x) { x.lVal = 9; });
    SAFEARRAY* currency = SafeArrayCreateVector(VT_CY, 0, 2);

    struct Case {
        const char* what;
        VARIANT value;
        Bytes after;  // what follows the header
        // Often wider than the type written: VT_I2 returns as VT_I4 and VT_BOOL as VT_I2. The
        // by-reference flag is gone after reading.
        VARTYPE readType;
        std::function<bool(const VARIANT&)> check;
    };
    // The type is stored low byte first, so VT_BYREF (0x4000) shows as 0x40 and VT_ARRAY (0x2000)
    // as 0x20 in the second byte. Widening keeps the number where the target can hold it, so
    // VT_UI2 65535 stays 65535. VT_UI4 0xFFFFFFFF keeps its bits and thus reads as -1 in a VT_I4.
    const Case cases[] = {
        {"I1", Make(VT_I1, [](VARIANT& x) { x.cVal = -2; }), B({0x10, 0x00, 0xFE}), VT_I4,
         [](const VARIANT& r) { return r.lVal == -2; }},
        {"UI1", Make(VT_UI1, [](VARIANT& x) { x.bVal = 200; }), B({0x11, 0x00, 0xC8}), VT_UI1,
         [](const VARIANT& r) { return r.bVal == 200; }},
        {"I2 keeps its sign", Make(VT_I2, [](VARIANT& x) { x.iVal = -3; }), B({0x02, 0x00, 0xFD, 0xFF}), VT_I4,
         [](const VARIANT& r) { return r.lVal == -3; }},
        {"UI2", Make(VT_UI2, [](VARIANT& x) { x.uiVal = 65535; }), B({0x12, 0x00, 0xFF, 0xFF}), VT_I4,
         [](const VARIANT& r) { return r.lVal == 65535; }},
        {"BOOL", Make(VT_BOOL, [](VARIANT& x) { x.boolVal = VARIANT_TRUE; }), B({0x0B, 0x00, 0xFF, 0xFF}), VT_I2,
         [](const VARIANT& r) { return r.iVal == -1; }},
        {"BOOL by reference", Make(VT_BOOL | VT_BYREF, [&](VARIANT& x) { x.pboolVal = &referencedBool; }),
         B({0x0B, 0x40, 0xFF, 0xFF}), VT_I2, [](const VARIANT& r) { return r.iVal == -1; }},
        {"I4", Make(VT_I4, [](VARIANT& x) { x.lVal = -5; }), B({0x03, 0x00}) + Le<int32_t>(-5), VT_I4,
         [](const VARIANT& r) { return r.lVal == -5; }},
        {"I4 by reference", Make(VT_I4 | VT_BYREF, [&](VARIANT& x) { x.plVal = &referencedLong; }),
         B({0x03, 0x40, 0x04, 0x03, 0x02, 0x01}), VT_I4, [](const VARIANT& r) { return r.lVal == 0x01020304; }},
        {"UI4", Make(VT_UI4, [](VARIANT& x) { x.ulVal = 0xFFFFFFFFu; }), B({0x13, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), VT_I4,
         [](const VARIANT& r) { return r.lVal == -1; }},
        {"INT", Make(VT_INT, [](VARIANT& x) { x.intVal = -7; }), B({0x16, 0x00}) + Le<int32_t>(-7), VT_I4,
         [](const VARIANT& r) { return r.lVal == -7; }},
        {"UINT", Make(VT_UINT, [](VARIANT& x) { x.uintVal = 7; }), B({0x17, 0x00, 0x07, 0x00, 0x00, 0x00}), VT_UI4,
         [](const VARIANT& r) { return r.ulVal == 7; }},
        {"R4", Make(VT_R4, [](VARIANT& x) { x.fltVal = 1.5f; }), B({0x04, 0x00}) + Le(1.5f), VT_R4,
         [](const VARIANT& r) { return r.fltVal == 1.5f; }},
        {"R8", Make(VT_R8, [](VARIANT& x) { x.dblVal = -2.25; }), B({0x05, 0x00}) + Le(-2.25), VT_R8,
         [](const VARIANT& r) { return r.dblVal == -2.25; }},
        {"DATE", Make(VT_DATE, [](VARIANT& x) { x.date = 45000.5; }), B({0x07, 0x00}) + Le(45000.5), VT_DATE,
         [](const VARIANT& r) { return r.date == 45000.5; }},
        {"BSTR", Make(VT_BSTR, [&](VARIANT& x) { x.bstrVal = text; }),
         B({0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 'a', 0x00, 'b', 0x00}), VT_BSTR,
         [](const VARIANT& r) { return tq::wstring(r.bstrVal) == u"ab" && SysStringLen(r.bstrVal) == 2; }},
        {"empty BSTR", Make(VT_BSTR, [&](VARIANT& x) { x.bstrVal = empty; }), B({0x08, 0x00, 0x00, 0x00, 0x00, 0x00}),
         VT_BSTR, [](const VARIANT& r) { return r.bstrVal == nullptr; }},
        {"null BSTR", Make(VT_BSTR), B({0x08, 0x00, 0x00, 0x00, 0x00, 0x00}), VT_BSTR,
         [](const VARIANT& r) { return r.bstrVal == nullptr; }},
        {"BSTR by reference", Make(VT_BSTR | VT_BYREF, [&](VARIANT& x) { x.pbstrVal = &referencedText; }),
         B({0x08, 0x40, 0x03, 0x00, 0x00, 0x00, 'r', 0x00, 'e', 0x00, 'f', 0x00}), VT_BSTR,
         [](const VARIANT& r) { return tq::wstring(r.bstrVal) == u"ref"; }},
        // Types without a stream form: the type alone, read back as nothing.
        {"EMPTY", Make(VT_EMPTY), B({0x00, 0x00}), VT_EMPTY, nullptr},
        {"NULL", Make(VT_NULL), B({0x01, 0x00}), VT_EMPTY, nullptr},
        {"CY", Make(VT_CY, [](VARIANT& x) { x.cyVal.int64 = 12345; }), B({0x06, 0x00}), VT_EMPTY, nullptr},
        {"ERROR", Make(VT_ERROR, [](VARIANT& x) { x.scode = E_FAIL; }), B({0x0A, 0x00}), VT_EMPTY, nullptr},
        {"UNKNOWN", Make(VT_UNKNOWN), B({0x0D, 0x00}), VT_EMPTY, nullptr},
        {"I8", Make(VT_I8, [](VARIANT& x) { x.llVal = 1; }), B({0x14, 0x00}), VT_EMPTY, nullptr},
        // No valid VARIANT has this type; its pointer is not followed, an empty nested value stands in.
        {"VARIANT by value", Make(VT_VARIANT, [&](VARIANT& x) { x.pvarVal = &inner; }),
         B({0x0C, 0x00}) + kHeader + B({0x00, 0x00}), VT_EMPTY, nullptr},
        {"VARIANT by reference", Make(VT_VARIANT | VT_BYREF, [&](VARIANT& x) { x.pvarVal = &inner; }), B({0x0C, 0x40}),
         VT_EMPTY, nullptr},
        {"array of CY", Make(VT_ARRAY | VT_CY, [&](VARIANT& x) { x.parray = currency; }), B({0x06, 0x20}), VT_EMPTY,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = Written(c.value);
        EXPECT_EQ(bytes, kHeader + c.after);
        CtqVariant back;
        ReadInto(back, bytes);
        EXPECT_EQ(back.vt, c.readType);
        // Rows that come back as nothing have no check; calling an empty std::function would
        // throw.
        if (c.check) {
            EXPECT_TRUE(c.check(back));
        }
        // Nothing was left unread.
        Stream s(bytes + B({0xAB}));
        tqReadVariant(back, s);
        // The extra byte 0xAB lets an overrun show as well: a reader that took one byte too many
        // would stand at bytes.size() + 1.
        EXPECT_EQ(s.Position(), bytes.size());
    }
    // The rows only borrowed these strings and the array, so each is freed once here, after the
    // last use of the table.
    SysFreeString(referencedText);
    SysFreeString(text);
    SysFreeString(empty);
    SafeArrayDestroy(currency);
}

// ---------------------------------------------------------------------------------------------

struct Bound {
    // Both ends are inclusive, as in the stream, so {1, 3} means three elements.
    LONG lower, upper;
};

// Turns inclusive bounds into the count and lower bound SafeArrayCreate wants: {-2, 0} becomes 0 -
// (-2) + 1 = 3 elements from -2. The caller owns the array.
SAFEARRAY* MakeArray(VARTYPE vt, std::vector<Bound> dims)
{
    std::vector<SAFEARRAYBOUND> b;
    for (const Bound& d : dims)
        b.push_back({static_cast<ULONG>(d.upper - d.lower + 1), d.lower});
    return SafeArrayCreate(vt, static_cast<UINT>(b.size()), b.data());
}

std::vector<Bound> BoundsOf(SAFEARRAY* array)
{
    std::vector<Bound> out;
    // SafeArrayGetLBound and SafeArrayGetUBound number the dimensions from 1. Dimension 1 is the
    // first entry given to MakeArray, so the two lists compare directly.
    for (UINT d = 1; d <= SafeArrayGetDim(array); ++d) {
        Bound b{};
        SafeArrayGetLBound(array, d, &b.lower);
        SafeArrayGetUBound(array, d, &b.upper);
        out.push_back(b);
    }
    return out;
}

// Has to stay in the namespace of Bound: the comparison of two vectors happens inside std and
// finds this operator only through its argument type.
bool operator==(const Bound& a, const Bound& b)
{
    return a.lower == b.lower && a.upper == b.upper;
}

TEST(VariantStream, ATwoDimensionalArrayKeepsItsBoundsAndItsDataBlockOrder)
{
    CtqVariant v;
    v.vt = VT_ARRAY | VT_R8;
    v.parray = MakeArray(VT_R8, {{0, 1}, {1, 3}});
    // Fills the 2 * 3 = 6 elements through the raw block, not by index. The stream must then hold
    // them in exactly this order, whatever indexes they belong to.
    auto* data = static_cast<double*>(v.parray->pvData);
    for (int i = 0; i < 6; ++i)
        data[i] = 0.5 + i;

    // Each dimension contributes its lower and then its upper bound, in the order 0, 1, 1, 3. The
    // whole value is 13 + 2 + 4 + 16 + 48 = 83 bytes.
    Bytes expected = kHeader + B({0x05, 0x20}) + Le<uint32_t>(2) + Le<int32_t>(0) + Le<int32_t>(1) + Le<int32_t>(1) +
                     Le<int32_t>(3);
    for (int i = 0; i < 6; ++i)
        expected = expected + Le(0.5 + i);
    const Bytes bytes = Written(v);
    EXPECT_EQ(bytes, expected);

    CtqVariant back;
    ReadInto(back, bytes);
    ASSERT_EQ(back.vt, VT_ARRAY | VT_R8);
    EXPECT_EQ(back.GetArrayDim(), 2u);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
    // inside the braces.
    EXPECT_EQ(BoundsOf(back.parray), (std::vector<Bound>{{0, 1}, {1, 3}}));
    EXPECT_EQ(std::memcmp(back.parray->pvData, data, 6 * sizeof(double)), 0);
}

TEST(VariantStream, OneDimensionalArraysOfNumbersAndStringsKeepTheirElementType)
{
    CtqVariant shorts;
    shorts.vt = VT_ARRAY | VT_I2;
    // The negative lower bound must survive. Unlike a single VT_I2, the elements are not widened:
    // -32768 stays the two bytes 00 80.
    shorts.parray = MakeArray(VT_I2, {{-2, 0}});
    const short values[] = {-1, 2, -32768};
    std::memcpy(shorts.parray->pvData, values, sizeof values);
    const Bytes bytes = Written(shorts);
    EXPECT_EQ(bytes, kHeader + B({0x02, 0x20}) + Le<uint32_t>(1) + Le<int32_t>(-2) + Le<int32_t>(0) +
                         B({0xFF, 0xFF, 0x02, 0x00, 0x00, 0x80}));
    CtqVariant back;
    ReadInto(back, bytes);
    ASSERT_EQ(back.vt, VT_ARRAY | VT_I2);
    EXPECT_EQ(BoundsOf(back.parray), (std::vector<Bound>{{-2, 0}}));
    EXPECT_EQ(std::memcmp(back.parray->pvData, values, sizeof values), 0);

    CtqVariant strings;
    strings.vt = VT_ARRAY | VT_BSTR;
    strings.parray = MakeArray(VT_BSTR, {{1, 3}});
    // Element 1 is left at the null that SafeArrayCreate put there. It is written as a count of 0
    // and must come back as null between two real strings.
    static_cast<BSTR*>(strings.parray->pvData)[0] = SysAllocString(u"x");
    static_cast<BSTR*>(strings.parray->pvData)[2] = SysAllocString(u"yz");
    const Bytes text = Written(strings);
    EXPECT_EQ(text, kHeader + B({0x08, 0x20}) + Le<uint32_t>(1) + Le<int32_t>(1) + Le<int32_t>(3) + Le<uint32_t>(1) +
                        B({'x', 0}) + Le<uint32_t>(0) + Le<uint32_t>(2) + B({'y', 0, 'z', 0}));
    ReadInto(back, text);
    ASSERT_EQ(back.vt, VT_ARRAY | VT_BSTR);
    auto* read = static_cast<BSTR*>(back.parray->pvData);
    EXPECT_EQ(tq::wstring(read[0]), u"x");
    EXPECT_EQ(read[1], nullptr);
    EXPECT_EQ(tq::wstring(read[2]), u"yz");

    // By reference, the array it points to; read back as the array itself.
    SAFEARRAY* referenced = MakeArray(VT_UINT, {{0, 0}});
    *static_cast<UINT*>(referenced->pvData) = 77;
    // The type is written with both flags, but only VT_ARRAY remains after reading, as the value
    // now has an array of its own.
    VARIANT byref = Make(VT_ARRAY | VT_BYREF | VT_UINT, [&](VARIANT& x) { x.pparray = &referenced; });
    ReadInto(back, Written(byref));
    ASSERT_EQ(back.vt, VT_ARRAY | VT_UINT);
    EXPECT_EQ(*static_cast<UINT*>(back.parray->pvData), 77u);
    // The by-reference VARIANT never owned this array, so the test destroys it itself.
    SafeArrayDestroy(referenced);

    // A null array is written without dimensions and read back as nothing.
    VARIANT none = Make(VT_ARRAY | VT_I4);
    // A dimension count of 0 is all that follows the type. There are no bounds from which to build
    // an array, hence VT_EMPTY on reading.
    EXPECT_EQ(Written(none), kHeader + B({0x03, 0x20}) + Le<uint32_t>(0));
    ReadInto(back, Written(none));
    EXPECT_EQ(back.vt, VT_EMPTY);
}

TEST(VariantStream, AnArrayOfVariantsCarriesAHeaderPerElement)
{
    CtqVariant v;
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = MakeArray(VT_VARIANT, {{0, 1}});
    // SafeArrayCreate zeroes the memory, so the elements start as VT_EMPTY and can be filled in
    // place.
    auto* elements = static_cast<VARIANT*>(v.parray->pvData);
    elements[0].vt = VT_R4;
    elements[0].fltVal = 0.25f;
    elements[1].vt = VT_BSTR;
    elements[1].bstrVal = SysAllocString(u"s");
    const Bytes bytes = Written(v);
    // Each element is a complete value with its own header: 27 bytes up to the bounds, then 19 for
    // the float and 21 for the one-character string, 67 in all.
    EXPECT_EQ(bytes, kHeader + B({0x0C, 0x20}) + Le<uint32_t>(1) + Le<int32_t>(0) + Le<int32_t>(1) + kHeader +
                         B({0x04, 0x00}) + Le(0.25f) + kHeader + B({0x08, 0x00}) + Le<uint32_t>(1) + B({'s', 0}));

    CtqVariant back;
    ReadInto(back, bytes);
    ASSERT_EQ(back.vt, VT_ARRAY | VT_VARIANT);
    auto* read = static_cast<VARIANT*>(back.parray->pvData);
    EXPECT_EQ(read[0].vt, VT_R4);
    EXPECT_EQ(read[0].fltVal, 0.25f);
    EXPECT_EQ(read[1].vt, VT_BSTR);
    EXPECT_EQ(tq::wstring(read[1].bstrVal), u"s");
}

TEST(VariantStream, AForeignWriterByteOrderIsReversedOnReading)
{
    CtqVariant back;
    // The type is reversed too, so the reader must know the order before it looks at the type.
    ReadInto(back, kForeignHeader + Be<uint16_t>(VT_I4) + Be<int32_t>(-300));
    EXPECT_EQ(back.vt, VT_I4);
    EXPECT_EQ(back.lVal, -300);

    // Count, bounds and elements are each reversed on their own, while their sequence stays the
    // same. Bounds 5 to 6 call for two shorts.
    ReadInto(back, kForeignHeader + Be<uint16_t>(VT_ARRAY | VT_I2) + Be<uint32_t>(1) + Be<int32_t>(5) + Be<int32_t>(6) +
                       Be<int16_t>(-2) + Be<int16_t>(0x1234));
    ASSERT_EQ(back.vt, VT_ARRAY | VT_I2);
    EXPECT_EQ(BoundsOf(back.parray), (std::vector<Bound>{{5, 6}}));
    EXPECT_EQ(static_cast<short*>(back.parray->pvData)[0], -2);
    EXPECT_EQ(static_cast<short*>(back.parray->pvData)[1], 0x1234);

    // Each nested value announces its own order.
    ReadInto(back, kHeader + B({0x0C, 0x20}) + Le<uint32_t>(1) + Le<int32_t>(0) + Le<int32_t>(0) + kForeignHeader +
                       Be<uint16_t>(VT_R8) + Be(1.75));
    ASSERT_EQ(back.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(static_cast<VARIANT*>(back.parray->pvData)[0].dblVal, 1.75);
}

// A VT_VARIANT that is neither an array nor by reference is followed by a complete nested value.
TEST(VariantStream, AVariantByValueIsFollowedByANestedValue)
{
    // Placed behind every case. It reads correctly only if the reader consumed exactly the bytes
    // of the case before it.
    const Bytes next = kHeader + B({0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 'o', 0x00, 'k', 0x00});
    const struct {
        const char* what;
        Bytes bytes;
        VARTYPE readType;
        std::function<bool(const VARIANT&)> check;
    } cases[] = {
        {"I4 42",
         B({0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x01, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x2A, 0x00, 0x00, 0x00}),
         VT_I4, [](const VARIANT& r) { return r.lVal == 42; }},
        {"within a nested value",
         kHeader + B({0x0C, 0x00}) + kHeader + B({0x0C, 0x00}) + kHeader + B({0x05, 0x00}) + Le(2.5), VT_R8,
         [](const VARIANT& r) { return r.dblVal == 2.5; }},
        {"an array", kHeader + B({0x0C, 0x00}) + kHeader + B({0x02, 0x20}) + Le<uint32_t>(1) + Le<int32_t>(0) +
                         Le<int32_t>(1) + Le<int16_t>(-4) + Le<int16_t>(9),
         VT_ARRAY | VT_I2,
         [](const VARIANT& r) {
             // The type comparison in the loop does not end the test when it fails, so the array
             // pointer is touched only after this check.
             if (r.vt != (VT_ARRAY | VT_I2))
                 return false;
             const auto* e = static_cast<const short*>(r.parray->pvData);
             return e[0] == -4 && e[1] == 9;
         }},
        {"in the other byte order", kForeignHeader + Be<uint16_t>(VT_VARIANT) + kForeignHeader + Be<uint16_t>(VT_I4) +
                                        Be<int32_t>(-7),
         VT_I4, [](const VARIANT& r) { return r.lVal == -7; }},
        {"empty", kHeader + B({0x0C, 0x00}) + kHeader + B({0x00, 0x00}), VT_EMPTY, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A VARIANT of type VT_VARIANT cannot hold a value in place: the nested value is read.
        Stream s(c.bytes + next);
        CtqVariant first;
        first = u"old value";
        // For the first row the reader takes 15 bytes of outer header and type and 19 of the
        // nested VT_I4, 34 in all. The target ends up as the inner value, not as a VT_VARIANT.
        tqReadVariant(first, s);
        EXPECT_EQ(first.vt, c.readType);
        if (c.check) {
            EXPECT_TRUE(c.check(first));
        }
        EXPECT_EQ(s.Position(), c.bytes.size());
        // The reader stays in step: the value after it is read whole.
        CtqVariant second;
        tqReadVariant(second, s);
        // Stops the test here if the type is wrong, because the next line uses bstrVal as a
        // string.
        ASSERT_EQ(second.vt, VT_BSTR);
        EXPECT_EQ(tq::wstring(second.bstrVal), u"ok");
        EXPECT_EQ(s.Position(), c.bytes.size() + next.size());
    }

    // Within an array of variants, an element of that type takes its nested value along.
    CtqVariant elements;
    // Element 0 takes 15 + 19 bytes instead of a bare type. If its nested value were left unread,
    // element 1 would start in the wrong place and not come back as VT_I2.
    ReadInto(elements, kHeader + B({0x0C, 0x20}) + Le<uint32_t>(1) + Le<int32_t>(0) + Le<int32_t>(1) + kHeader +
                           B({0x0C, 0x00}) + kHeader + B({0x03, 0x00}) + Le<int32_t>(3) + kHeader +
                           B({0x0B, 0x00, 0xFF, 0xFF}));
    ASSERT_EQ(elements.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(static_cast<VARIANT*>(elements.parray->pvData)[0].vt, VT_I4);
    EXPECT_EQ(static_cast<VARIANT*>(elements.parray->pvData)[0].lVal, 3);
    EXPECT_EQ(static_cast<VARIANT*>(elements.parray->pvData)[1].vt, VT_I2);
}

// The writer does not follow the pointer of such a VARIANT: an empty nested value follows the type.
TEST(VariantStream, TheWriterGivesAVariantByValueAnEmptyNestedValue)
{
    // The 9 must not appear in the bytes below, which shows that the pointer was not followed.
    VARIANT pointee = Make(VT_I4, [](VARIANT& x) { x.lVal = 9; });
    const VARIANT invalid = Make(VT_VARIANT, [&](VARIANT& x) { x.pvarVal = &pointee; });
    const VARIANT five = Make(VT_I4, [](VARIANT& x) { x.lVal = 5; });
    Stream s;
    tqWriteVariant(invalid, s);
    // A second value follows directly, to show that the output can still be read in sequence: 15 +
    // 15 + 19 = 49 bytes.
    tqWriteVariant(five, s);
    const Bytes expected{
        0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00,  // VT_VARIANT
        0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // VT_EMPTY
        0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,  // VT_I4
        0x05, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(s.All(), expected);

    Stream back(s.All());
    CtqVariant first, second;
    tqReadVariant(first, back);
    tqReadVariant(second, back);
    EXPECT_EQ(first.vt, VT_EMPTY);
    EXPECT_EQ(second.vt, VT_I4);
    EXPECT_EQ(second.lVal, 5);
}

// ---------------------------------------------------------------------------------------------

Bytes Nested(int levels)
{
    // Builds from the inside out: the VT_I4 is the core, and each round puts a one-element array
    // of VARIANT, 27 bytes, in front. Nested(32) is 19 + 32 * 27 = 883 bytes.
    Bytes b = kHeader + B({0x03, 0x00}) + Le<int32_t>(1);
    for (int i = 0; i < levels; ++i)
        b = kHeader + B({0x0C, 0x20}) + Le<uint32_t>(1) + Le<int32_t>(0) + Le<int32_t>(0) + b;
    return b;
}

// The same as nesting: VT_VARIANT values each followed by the next.
Bytes NestedByValue(int levels)
{
    // Each level adds only 15 bytes, a header and a type, so even very short input can demand deep
    // nesting.
    Bytes b = kHeader + B({0x03, 0x00}) + Le<int32_t>(1);
    for (int i = 0; i < levels; ++i)
        b = kHeader + B({0x0C, 0x00}) + b;
    return b;
}

TEST(VariantStream, MalformedValuesFailTheReadAndLeaveTheTargetEmpty)
{
    const Bytes i4Array = kHeader + B({0x03, 0x20});
    // EndOfData means the bytes ran out before the value was complete, Malformed that the bytes
    // present cannot describe a value.
    enum Failure { EndOfData, Malformed };
    // Counts have to be checked against the remaining bytes without overflowing. Two dimensions of
    // 0x10000 elements multiply to 2^32, which is 0 in 32 bits and would pass for an empty array.
    // The widest bounds give 2^32 elements in a single dimension and are malformed. A string count
    // of 0x7FFFFFFF asks for almost 4 GB while two bytes are there.
    const struct {
        const char* what;
        Bytes bytes;
        Failure failure;
    } cases[] = {
        {"no header", B({0x00, 0x01}), EndOfData},
        {"no type", kHeader, EndOfData},
        {"half a type", kHeader + B({0x03}), EndOfData},
        {"no value", kHeader + B({0x03, 0x00, 0x05}), EndOfData},
        {"string cut", kHeader + B({0x08, 0x00}) + Le<uint32_t>(3) + B({'a', 0}), EndOfData},
        {"string count huge", kHeader + B({0x08, 0x00}) + Le<uint32_t>(0x7FFFFFFF) + B({'a', 0}), EndOfData},
        {"no dimension count", i4Array, EndOfData},
        {"negative dimension count", i4Array + Le<uint32_t>(0x80000000u) + Bytes(16), Malformed},
        {"too many dimensions", i4Array + Le<uint32_t>(0x10000) + Bytes(64), Malformed},
        {"bounds cut", i4Array + Le<uint32_t>(3) + Le<int32_t>(0) + Le<int32_t>(0), EndOfData},
        {"upper below lower", i4Array + Le<uint32_t>(1) + Le<int32_t>(5) + Le<int32_t>(3), Malformed},
        {"more elements than bytes", i4Array + Le<uint32_t>(1) + Le<int32_t>(0) + Le<int32_t>(0x7FFFFFFE) + Bytes(8),
         EndOfData},
        {"the widest bounds", i4Array + Le<uint32_t>(1) + Le<int32_t>(INT_MIN) + Le<int32_t>(INT_MAX) + Bytes(8),
         Malformed},
        {"dimensions multiplying past 32 bits",
         i4Array + Le<uint32_t>(2) + Le<int32_t>(1) + Le<int32_t>(0x10000) + Le<int32_t>(1) + Le<int32_t>(0x10000),
         EndOfData},
        {"elements cut", i4Array + Le<uint32_t>(1) + Le<int32_t>(0) + Le<int32_t>(2) + Le<int32_t>(1) + Le<int32_t>(2),
         EndOfData},
        {"string element cut",
         kHeader + B({0x08, 0x20}) + Le<uint32_t>(1) + Le<int32_t>(0) + Le<int32_t>(1) + Le<uint32_t>(1) + B({'a', 0}) +
             Le<uint32_t>(2),
         EndOfData},
        {"variant elements beyond the bytes",
         kHeader + B({0x0C, 0x20}) + Le<uint32_t>(1) + Le<int32_t>(0) + Le<int32_t>(1000) + Bytes(30), EndOfData},
        {"variant element cut",
         kHeader + B({0x0C, 0x20}) + Le<uint32_t>(1) + Le<int32_t>(0) + Le<int32_t>(0) + kHeader + B({0x05, 0x00}) +
             Bytes(5),
         EndOfData},
        {"nested too deep", Nested(40), Malformed},
        {"variant without its nested value", kHeader + B({0x0C, 0x00}), EndOfData},
        {"variant with its nested value cut", kHeader + B({0x0C, 0x00}) + kHeader + B({0x03, 0x00, 0x01}), EndOfData},
        {"variants by value nested too deep", NestedByValue(40), Malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared outside the try block so that its state can still be examined after the
        // exception.
        CtqVariant target;
        bool endOfData = false, malformed = false;
        try {
            ReadInto(target, c.bytes);
            // Records the failure without throwing, so both flags stay false and the checks below
            // report the row as well.
            ADD_FAILURE() << "read without failure";
        } catch (const CtqEndOfStreamException&) {
            endOfData = true;
        } catch (const CtqStreamException&) {
            // End of data is caught by the clause before, so this flag stands only for the other
            // stream failures.
            malformed = true;
        }
        EXPECT_EQ(endOfData, c.failure == EndOfData);
        EXPECT_EQ(malformed, c.failure == Malformed);
        // ReadInto had put a string there, so VT_EMPTY shows that the old value was removed
        // although the read failed.
        EXPECT_EQ(target.vt, VT_EMPTY);
    }

    // The depth that is allowed reads.
    CtqVariant deep;
    // 32 levels are accepted and the 40 in the table are refused, for arrays and by-value nesting
    // alike. The depths between are not tested.
    ReadInto(deep, Nested(32));
    EXPECT_EQ(deep.vt, VT_ARRAY | VT_VARIANT);
    ReadInto(deep, NestedByValue(32));
    EXPECT_EQ(deep.vt, VT_I4);
}

TEST(VariantStream, TypesOutsideTheTablesReadNothingMore)
{
    for (VARTYPE type : {VARTYPE(0x0FFF), VARTYPE(VT_VECTOR | VT_I4), VARTYPE(VT_ARRAY | VT_DECIMAL),
                         VARTYPE(VT_ARRAY | VT_BYREF | VT_UNKNOWN), VARTYPE(VT_RECORD)}) {
        SCOPED_TRACE(type);
        const Bytes bytes = kHeader + Le<uint16_t>(type);
        // For the array types the four extra bytes look like a dimension count of 1. They must
        // stay unread, leaving the position at 13 + 2 = 15.
        Stream s(bytes + Le<uint32_t>(1));
        CtqVariant target;
        target = u"x";
        tqReadVariant(target, s);
        EXPECT_EQ(target.vt, VT_EMPTY);
        EXPECT_EQ(s.Position(), bytes.size());
    }
}

TEST(VariantStream, WritingFailsLoudly)
{
    // A stream that refuses writes.
    const Bytes nothing(4);
    CtqMemoryStream* readOnly = tqCreateMemoryStream(false);
    // The stream works directly on the vector's memory, so the vector must outlive it; it is
    // released at the end of this part, before the vector goes away.
    ASSERT_TRUE(SUCCEEDED(readOnly->Attach(const_cast<uint8_t*>(nothing.data()), 4, true)));
    const VARIANT v = Make(VT_I4, [](VARIANT& x) { x.lVal = 1; });
    EXPECT_THROW(tqWriteVariant(v, readOnly), CtqStreamException);
    readOnly->Release();

    // Values the form cannot hold are refused with a code, before any element is written.
    SAFEARRAY* shorts = MakeArray(VT_I2, {{0, 3}});
    // The type claims 8-byte elements, but the array holds four shorts, 8 bytes in total. Going by
    // the type would read 32 bytes, far past the block.
    const VARIANT mismatched = Make(VT_ARRAY | VT_R8, [&](VARIANT& x) { x.parray = shorts; });
    try {
        Written(mismatched);
        ADD_FAILURE();
    } catch (HRESULT hr) {
        EXPECT_EQ(hr, DISP_E_TYPEMISMATCH);
    }
    SafeArrayDestroy(shorts);
    // Make left the pointer at null, so following it would crash; the writer has to throw instead.
    const VARIANT nullRef = Make(VT_I4 | VT_BYREF);
    EXPECT_THROW(Written(nullRef), HRESULT);
}

// ---------------------------------------------------------------------------------------------

TEST(Variant, CopiesAreDeepAndAssignmentReplacesTheOldValue)
{
    CtqVariant a;
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(a.m_Owned, 1);
    a = u"text";
    ASSERT_EQ(a.vt, VT_BSTR);
    CtqVariant b(a);
    EXPECT_NE(b.bstrVal, a.bstrVal);
    EXPECT_EQ(tq::wstring(b.bstrVal), u"text");
    // The cast hands over a plain VARIANT rather than a CtqVariant, and the result must again be a
    // separate copy of the string.
    a = static_cast<const VARIANT&>(b);
    EXPECT_NE(a.bstrVal, b.bstrVal);
    // The source is the string that the assignment replaces. It has to be copied before the old
    // one is released, or freed memory would be read.
    a = a.bstrVal;  // from its own string
    EXPECT_EQ(tq::wstring(a.bstrVal), u"text");
    // A null pointer gives a VT_BSTR holding null, not VT_EMPTY.
    a = static_cast<LPCOLESTR>(nullptr);
    EXPECT_EQ(a.vt, VT_BSTR);
    EXPECT_EQ(a.bstrVal, nullptr);

    VARIANT out;
    // Only the type is set. CopyTo overwrites the target, and a VT_I4 owns nothing that could be
    // lost.
    out.vt = VT_I4;
    ASSERT_EQ(b.CopyTo(&out), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(out.bstrVal, b.bstrVal);
    VariantClear(&out);
    // 0x7FFF is no valid type, so VariantCopy and VariantClear refuse it. That brings out the
    // error paths below.
    const VARIANT bad = Make(0x7FFF);
    EXPECT_EQ(CtqVariant(b).CopyTo(nullptr), E_POINTER);
    try {
        CtqVariant c(bad);
        ADD_FAILURE();
    } catch (HRESULT hr) {
        EXPECT_EQ(hr, DISP_E_BADVARTYPE);
    }
    // Constructing from the bad value throws, as just seen, so it is written straight into the
    // VARIANT part of an empty object.
    CtqVariant holder;
    *static_cast<VARIANT*>(&holder) = bad;
    EXPECT_EQ(holder.CopyTo(&out), DISP_E_BADVARTYPE);
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_THROW(holder.Clear(), HRESULT);
    // Clear would go on throwing for the bad type. With the flag at 0 it skips the release, resets
    // the type and sets the flag back to 1.
    holder.m_Owned = 0;  // holds nothing to release
    holder.Clear();
    EXPECT_EQ(holder.vt, VT_EMPTY);
    EXPECT_EQ(holder.m_Owned, 1);
}

TEST(Variant, ArrayDimensionsAndTheNotAnArrayException)
{
    CtqVariant v;
    v.vt = VT_ARRAY | VT_I4;
    v.parray = MakeArray(VT_I4, {{0, 1}, {0, 1}, {0, 1}});
    EXPECT_EQ(v.GetArrayDim(), 3u);
    CtqVariant scalar;
    scalar = u"no";
    try {
        scalar.GetArrayDim();
        ADD_FAILURE();
    } catch (CtqVariantInvalidTypeException* e) {
        // The exception is thrown as a pointer to one shared instance, so it must be caught by
        // pointer and not deleted.
        EXPECT_EQ(e, CtqVariantInvalidTypeException::Instance());
    }
    // A locked array cannot be cleared: the code is thrown and the value stays.
    SafeArrayLock(v.parray);
    try {
        v.Clear();
        ADD_FAILURE();
    } catch (HRESULT hr) {
        EXPECT_EQ(hr, DISP_E_ARRAYISLOCKED);
    }
    // Needed before v goes out of scope, because a locked array cannot be released.
    SafeArrayUnlock(v.parray);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);

    // The length counts characters without the terminating zero.
    EXPECT_EQ(tqSysStringLen(scalar.bstrVal), 2u);
    void* block = tqCoTaskMemAlloc(16);
    EXPECT_NE(block, nullptr);
    tqCoTaskMemFree(block);
}

}  // namespace

namespace {

// A file that cannot be opened gives an empty result instead of an error here; the read that
// follows then runs out of data.
Bytes SeedBytes(const char* name)
{
    // Binary mode matters on Windows, where text mode would change line ends and stop at a byte
    // 0x1A.
    FILE* f = std::fopen((std::string(TQ_STREAM_CORPUS_DIR) + "/" + name).c_str(), "rb");
    Bytes out;
    if (!f)
        return out;
    // An int, not a char, so that the byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return out;
}

// The fuzz target's VARIANT seeds hold what their names say.
TEST(VariantCorpus, TheSeedsAreWhatTheySay)
{
    // One target serves for all seeds, as ReadInto replaces its content first. Each array type is
    // asserted before the pointer behind it is used.
    CtqVariant v;
    ReadInto(v, SeedBytes("variant_r8_2d.bin"));
    ASSERT_EQ(v.vt, VT_ARRAY | VT_R8);
    EXPECT_EQ(BoundsOf(v.parray), (std::vector<Bound>{{0, 1}, {1, 3}}));
    ReadInto(v, SeedBytes("variant_nested.bin"));
    ASSERT_EQ(v.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(static_cast<VARIANT*>(v.parray->pvData)[0].vt, VT_I2);
    EXPECT_EQ(static_cast<VARIANT*>(v.parray->pvData)[1].vt, VT_BSTR);
    ReadInto(v, SeedBytes("variant_i2_foreign.bin"));
    ASSERT_EQ(v.vt, VT_ARRAY | VT_I2);
    EXPECT_EQ(static_cast<short*>(v.parray->pvData)[0], -2);
    EXPECT_THROW(ReadInto(v, SeedBytes("variant_too_deep.bin")), CtqStreamException);
    EXPECT_THROW(ReadInto(v, SeedBytes("variant_count_huge.bin")), CtqEndOfStreamException);
    ReadInto(v, SeedBytes("variant_by_value.bin"));
    // Same outcome as the "I4 42" row above: the nested value takes the place of the VT_VARIANT
    // around it.
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 42);
    EXPECT_THROW(ReadInto(v, SeedBytes("variant_by_value_too_deep.bin")), CtqStreamException);
}

}  // namespace
