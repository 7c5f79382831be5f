/*
 * Checks GUIDs from text to memory layout and back, their ordering, and the creation of new ones.
 * One compile-time sample serves the layout, formatting and parsing tests, so a fault in MakeGuid
 * would show in several of them. The strict registry parsers are set against the looser ParseGuid.
 */
#include <map>
#include <set>

#include <gtest/gtest.h>

#include <objbase.h>

namespace {

constexpr GUID kSample = tq::MakeGuid("{EB065AF8-439B-456B-84C6-4C66AF559626}");

TEST(Guid, ConstantsFromTextHaveThePlatformLayout)
{
    // The static_assert makes the compiler itself run the text parser.
    static_assert(kSample.Data1 == 0xEB065AF8 && kSample.Data2 == 0x439B && kSample.Data3 == 0x456B);
    // The first three fields are little-endian in memory, so 0xEB065AF8 is stored as F8 5A 06 EB;
    // the last eight bytes keep the order of the text.
    const uint8_t bytes[16] = {0xF8, 0x5A, 0x06, 0xEB, 0x9B, 0x43, 0x6B, 0x45,
                               0x84, 0xC6, 0x4C, 0x66, 0xAF, 0x55, 0x96, 0x26};
    EXPECT_EQ(std::memcmp(&kSample, bytes, 16), 0);
    EXPECT_EQ(tq::MakeGuid("eb065af8-439b-456b-84c6-4c66af559626"), kSample);
}

TEST(Guid, RegistryFormBothWays)
{
    // 38 characters with the braces plus the terminator. The returned count includes the
    // terminator, and one unit less gives 0 rather than a cut text.
    OLECHAR text[39];
    EXPECT_EQ(StringFromGUID2(kSample, text, 39), 39);
    EXPECT_EQ(tq::wstring(text), u"{EB065AF8-439B-456B-84C6-4C66AF559626}");
    EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);

    GUID back{};
    EXPECT_EQ(CLSIDFromString(u"{eb065af8-439b-456b-84c6-4c66af559626}", &back), S_OK);
    EXPECT_EQ(back, kSample);

    LPOLESTR allocated = nullptr;
    ASSERT_EQ(StringFromCLSID(kSample, &allocated), S_OK);
    EXPECT_EQ(tq::wstring(allocated), tq::GuidToString(kSample));
    CoTaskMemFree(allocated);
}

TEST(Guid, MalformedTextsAreRefused)
{
    const char16_t* bad[] = {
        u"EB065AF8-439B-456B-84C6-4C66AF559626",    // no braces
        u"{EB065AF8-439B-456B-84C6-4C66AF55962}",   // one digit short
        u"{EB065AF8-439B-456B-84C6-4C66AF5596260}", // one too many
        u"{EB065AF8-439B-456B-84C64C66AF559626-}",  // dash misplaced
        u"{EB065AF8-439B-456B-84C6-4C66AF55962G}",  // not a hex digit
        u"{EB065AF8-439B-456B-84C6-4C66AF559626",   // closing brace missing
        u"",
    };
    for (const char16_t* text : bad) {
        // Starts with a real value, so the null check proves that a failed parse clears the
        // output.
        GUID g = kSample;
        EXPECT_EQ(CLSIDFromString(text, &g), CO_E_CLASSSTRING) << tq::ToUtf8(text);
        EXPECT_EQ(g, GUID_NULL);
        EXPECT_EQ(IIDFromString(text, &g), E_INVALIDARG);
    }
    GUID g{};
    EXPECT_EQ(CLSIDFromString(nullptr, &g), CO_E_CLASSSTRING);
    // ParseGuid takes the bare form that CLSIDFromString refuses, but an opening brace still needs
    // its closing one.
    EXPECT_TRUE(tq::ParseGuid(u"EB065AF8-439B-456B-84C6-4C66AF559626", &g));
    EXPECT_EQ(g, kSample);
    EXPECT_FALSE(tq::ParseGuid(u"{EB065AF8-439B-456B-84C6-4C66AF559626", &g));
}

TEST(Guid, OrderIsFieldByFieldUnsigned)
{
    // Data1 compares as unsigned (a signed compare would put 0x80000000 first), then Data2, Data3
    // and the bytes of Data4.
    const GUID ordered[] = {
        tq::MakeGuid("00000001-FFFF-FFFF-FFFF-FFFFFFFFFFFF"),
        tq::MakeGuid("7FFFFFFF-0000-0000-0000-000000000000"),
        tq::MakeGuid("80000000-0000-0000-0000-000000000000"),
        tq::MakeGuid("80000000-0001-0000-0000-000000000000"),
        tq::MakeGuid("80000000-0001-8000-0000-000000000000"),
        tq::MakeGuid("80000000-0001-8000-0000-000000000001"),
        tq::MakeGuid("80000000-0001-8000-8000-000000000000"),
    };
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_TRUE(ordered[i] < ordered[i + 1]) << i;
        EXPECT_FALSE(ordered[i + 1] < ordered[i]) << i;
    }
    // A set drops an element that is neither less nor greater than another, so the full size shows
    // that no two of these count as equal.
    std::set<GUID> set(std::begin(ordered), std::end(ordered));
    EXPECT_EQ(set.size(), std::size(ordered));
}

TEST(Guid, CreatedGuidsAreRandomVersionFour)
{
    GUID a{}, b{};
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_NE(a, b);
    // The version sits in the top four bits of Data3, and the variant, binary 10, in the top two
    // bits of Data4[0].
    EXPECT_EQ(a.Data3 >> 12, 4);
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

}  // namespace
