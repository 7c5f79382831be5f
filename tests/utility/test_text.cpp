// Menu paths with weights, XML escaping, the code texts, narrow text, the programming
// environment's strings and the build version.
#include <cstdlib>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include <windows.h>
#include <tqsim/tqsim.h>

#include <Utility/vxwHelpers.h>

namespace {

// Converts to UTF-8 so the tests can compare against ordinary literals and a failed comparison
// prints readable text.
std::string U8(const tq::wstring& s)
{
    return tq::ToUtf8(s);
}

// Loaded into the weight before a call. No row has it as a real weight, so finding it afterwards
// shows that the function left the output alone.
constexpr int32_t kUntouched = 12345;

TEST(MenuPath, PopsComponentsWithTheirWeights)
{
    // A single separator of either kind ends the component, and a doubled one stands for one
    // literal character: "A//B/C" gives "A/B" and leaves "C". A weight w is expected as (w - 0.5)
    // * 2^28, so 0.75 gives 0.25 * 268435456 = 67108864. A component without a weight text gets 0,
    // but "A//" and the empty path leave the weight unwritten.
    const struct {
        const char16_t* path;
        const char* component;
        int32_t weight;
        const char* rest;
    } cases[] = {
        {u"Tools/Filter[w:0.75]", "Tools", 0, "Filter[w:0.75]"},
        {u"Filter[w:0.75]", "Filter", 67108864, ""},
        {u"A//B/C", "A/B", 0, "C"},
        {u"\\Tools", "Tools", 0, ""},
        {u"x\\y/z", "x", 0, "y/z"},
        {u"x/y\\z", "x", 0, "y\\z"},
        {u"A\\\\B[w:1]\\C", "A\\B", 134217728, "C"},
        {u"A//", "A/", kUntouched, ""},
        {u"//x", "/x", 0, ""},
        {u"", "", kUntouched, ""},
        {u"/", "", 0, ""},
    };
    for (const auto& c : cases) {
        // The function shortens its argument, so each row works on its own copy and then checks
        // what is left in it.
        tq::wstring path = c.path;
        int32_t weight = kUntouched;
        EXPECT_EQ(c.component, U8(vxwPopMenuPathComponent(path, &weight))) << U8(c.path);
        EXPECT_EQ(c.weight, weight) << U8(c.path);
        EXPECT_EQ(c.rest, U8(path)) << U8(c.path);
    }
    // The weight is optional.
    tq::wstring path = u"Only[w:0.9]";
    EXPECT_EQ("Only", U8(vxwPopMenuPathComponent(path, nullptr)));
}

TEST(MenuPath, LongRunsOfSeparatorsDoNotRecurse)
{
    // The 200000 slashes form 100000 pairs, each giving one literal slash, and "end" adds three
    // characters. One call level per pair would go 100000 deep and could exhaust the stack.
    tq::wstring path(200000, u'/');
    path += u"end";
    const tq::wstring component = vxwPopMenuPathComponent(path, nullptr);
    EXPECT_EQ(100000u + 3u, component.size());
    EXPECT_TRUE(path.empty());
}

TEST(MenuWeight, ParsesClampsAndDefaults)
{
    // The result is (w - 0.5) * 2^28 limited to the 32-bit range: 0 gives -134217728, and 100
    // would give about 2.7e10, so it stops at the maximum. Text after the closing bracket is
    // dropped. Without that bracket the whole text stays the name and the weight is 0.
    const struct {
        const char16_t* text;
        const char* name;
        int32_t weight;
    } cases[] = {
        {u"Name[w:0.75]", "Name", 67108864},
        {u"Name[w:0]", "Name", -134217728},
        {u"Name[w:0.5]", "Name", 0},
        {u"Name[w:abc]", "Name", 0},
        {u"Name", "Name", 0},
        {u"Name[w:0.75", "Name[w:0.75", 0},
        {u"Name[w:0.75]tail", "Name", 67108864},
        {u"Name[w: 1.25]", "Name", 201326592},
        // Beyond 32 bits, or not a number: clamped or the default, never undefined.
        {u"Big[w:100]", "Big", std::numeric_limits<int32_t>::max()},
        {u"Small[w:-100]", "Small", std::numeric_limits<int32_t>::min()},
        {u"Inf[w:inf]", "Inf", std::numeric_limits<int32_t>::max()},
        {u"NaN[w:nan]", "NaN", 0},
        {u"Huge[w:1e300]", "Huge", std::numeric_limits<int32_t>::max()},
    };
    for (const auto& c : cases) {
        int32_t weight = kUntouched;
        EXPECT_EQ(c.name, U8(vxwParseMenuWeight(c.text, &weight))) << U8(c.text);
        EXPECT_EQ(c.weight, weight) << U8(c.text);
    }
}

TEST(XmlEscape, ReplacesEachSpecialCharacterOnce)
{
    // The escaping must work in one pass: "&lt;" becomes "&amp;lt;", and the ampersand it inserts
    // is not escaped again. Tab, line feed and carriage return pass through, while the other
    // control characters tested become underscores. Backslashes and double quotes get a backslash
    // in front.
    const struct {
        const char16_t* text;
        const char16_t* escaped;
    } cases[] = {
        {u"a<b", u"a&lt;b"},
        {u"Ann & Bob's", u"Ann &amp; Bob&apos;s"},
        {u"x/y", u"x&#8260;y"},
        {u"a\x07z", u"a_z"},
        {u"tab\tlf\ncr\r", u"tab\tlf\ncr\r"},
        {u"\x01\x1f ", u"__ "},
        {u"<>", u"&lt;&gt;"},
        {u"C:\\dir", u"C:\\\\dir"},
        {u"say \"hi\"", u"say \\\"hi\\\""},
        {u"&lt;", u"&amp;lt;"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(c.escaped), U8(vxwXmlEscape(c.text))) << U8(c.text);
}

TEST(CodeTexts, ErrorsAndWarnings)
{
    EXPECT_EQ("Unspecific Error", U8(vxwErrorCodeToString(-1)));
    EXPECT_EQ("Unexpected Failure", U8(vxwErrorCodeToString(-122999)));
    EXPECT_EQ("Invalid Dependecy", U8(vxwErrorCodeToString(-122989)));
    EXPECT_EQ("The parameters are not consistent with each other, or assummed values",
              U8(vxwErrorCodeToString(-122945)));
    EXPECT_EQ("Unknown error.", U8(vxwErrorCodeToString(-122941)));
    EXPECT_EQ("The file is not accessible", U8(vxwErrorCodeToString(-122927)));
    // Some of these lie inside the tested range without a text of their own. -122926 and -123000
    // sit just outside its two ends.
    for (int32_t code : {0, 1, 121000, -2, -122970, -122966, -122975, -122929, -122928, -122926, -123000,
                         std::numeric_limits<int32_t>::min()})
        EXPECT_EQ("Unknown Error Code", U8(vxwErrorCodeToString(code))) << code;
    // Every code of the range either has its text or the unknown text; 61 have their own.
    int named = 0;
    // The range has 73 codes, so 12 fall back to the unknown text. "Unknown error." for -122941
    // differs from that text and therefore counts as named.
    for (int32_t code = -122999; code <= -122927; ++code)
        named += vxwErrorCodeToString(code) != u"Unknown Error Code";
    EXPECT_EQ(61, named);

    // Warnings are matched with their sign: 121000 has a text, -121000 has none.
    EXPECT_EQ("User Canceled", U8(vxwWarningCodeToString(121000)));
    EXPECT_EQ("Unknown Warning Code", U8(vxwWarningCodeToString(0)));
    EXPECT_EQ("Unknown Warning Code", U8(vxwWarningCodeToString(-121000)));
}

TEST(NarrowText, AnsiAndThreadCodePage)
{
    // The literal is split before "e" because e is a hex digit and would otherwise be taken into
    // the \xdf escape. Byte 0x80 has to come out as the euro sign.
    EXPECT_EQ("Grüße €", U8(tqAnsiToWString("Gr\xfc\xdf" "e \x80")));
    EXPECT_EQ("", U8(tqAnsiToWString(nullptr)));
    EXPECT_EQ("", U8(tqAnsiToWString("")));
    EXPECT_EQ("Grüße", U8(tqMultiByteToWString("Gr\xfc\xdf" "e", true)));
    EXPECT_EQ("Grüße", U8(tqMultiByteToWString("Gr\xfc\xdf" "e", false)));
    EXPECT_EQ("", U8(tqMultiByteToWString(nullptr, true)));
}

// The programming environment's run-time, as far as strings need it: blocks from the C heap.
class TestRuntime : public IZEZudade {
public:
    // Frees the handles as well as the blocks, so no FBStringHandle filled by this object may be
    // used after it is gone.
    ~TestRuntime()
    {
        for (void* p : m_Blocks)
            std::free(p);
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count is not tracked: the object lives on the test's stack, and a Release must not
    // delete it.
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(SetSignal)(FBSignal, int32_t) override { return S_OK; }
    // Records the request before deciding on the outcome, so the arguments can be checked even for
    // a refused call. The handle is a pointer to a pointer to the block, and each successful call
    // hangs a new block under it.
    STDMETHOD(ResizeArray)(int32_t typeCode, int32_t dimensions, void* handle, int32_t count, int32_t* error) override
    {
        ++m_Resizes;
        m_LastType = typeCode;
        m_LastDimensions = dimensions;
        m_LastCount = count;
        *error = m_Error;
        // Returning here leaves the handle and its old block as they were, which the refusal test
        // relies on.
        if (FAILED(m_Result) || m_Error || !m_Allocate)
            return m_Result;
        auto* h = static_cast<FBStringHandle*>(handle);
        // Only the first call allocates the handle itself. Later ones replace the block below it,
        // and the earlier block stays in m_Blocks until the destructor frees it.
        if (!*h) {
            *h = static_cast<FBBlock**>(std::malloc(sizeof(FBBlock*)));
            **h = nullptr;
            m_Blocks.push_back(*h);
        }
        // Room for the 32-bit count, the characters and one spare byte. A count of 0 thus still
        // gets a real block of 5 bytes.
        auto* block = static_cast<FBBlock*>(std::malloc(sizeof(int32_t) + static_cast<size_t>(count) + 1));
        m_Blocks.push_back(block);
        block->cnt = -1;  // the caller writes the count
        **h = block;
        return m_Result;
    }
    STDMETHOD(GetInputValues)(uint32_t, int32_t, int32_t*, BSTR**, VARIANT**, const void*, int32_t) override
    {
        return E_NOTIMPL;
    }

    // These three choose the outcome of the next ResizeArray: the returned code, the value stored
    // through the error pointer, and whether a block is supplied at all.
    HRESULT m_Result = S_OK;
    int32_t m_Error = 0;
    bool m_Allocate = true;
    int m_Resizes = 0;
    int32_t m_LastType = 0, m_LastDimensions = 0, m_LastCount = -1;
    std::vector<void*> m_Blocks;
};

TEST(FBStrings, StoredThroughTheRuntime)
{
    TestRuntime runtime;
    FBStringHandle handle = nullptr;
    ASSERT_EQ(0, vxwWStringToFBString(&runtime, &handle, u"Grüße \u4e2d"));
    EXPECT_EQ(kFBTypeUInt8, runtime.m_LastType);
    EXPECT_EQ(1, runtime.m_LastDimensions);
    // Seven characters give seven bytes, as the Chinese character takes a single blank instead of
    // several bytes.
    EXPECT_EQ(7, runtime.m_LastCount);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(7, (*handle)->cnt);
    EXPECT_EQ(0, std::memcmp(FBBlockData(*handle), "Gr\xfc\xdf" "e  ", 7));
    // The round trip: the character without a narrow form became a blank.
    EXPECT_EQ("Grüße  ", U8(vxwFBStringToWString(handle)));

    // An empty text gives a count of 0.
    ASSERT_EQ(0, vxwWStringToFBString(&runtime, &handle, u""));
    // The fresh block arrived with a count of -1, so the 0 must have been written by the function
    // under test.
    EXPECT_EQ(0, (*handle)->cnt);
    EXPECT_EQ("", U8(vxwFBStringToWString(handle)));
}

TEST(FBStrings, RefusedResizeLeavesTheHandle)
{
    TestRuntime runtime;
    FBStringHandle handle = nullptr;
    ASSERT_EQ(0, vxwWStringToFBString(&runtime, &handle, u"keep"));
    // Either sign of failure, the error value or a failing HRESULT, must be enough to give 1.
    runtime.m_Error = 42;
    EXPECT_EQ(1, vxwWStringToFBString(&runtime, &handle, u"other text"));
    runtime.m_Error = 0;
    runtime.m_Result = E_OUTOFMEMORY;
    EXPECT_EQ(1, vxwWStringToFBString(&runtime, &handle, u"other text"));
    EXPECT_EQ("keep", U8(vxwFBStringToWString(handle)));
    // A run-time that answers success without a block gets nothing written.
    runtime.m_Result = S_FALSE;
    runtime.m_Allocate = false;
    FBStringHandle empty = nullptr;
    EXPECT_EQ(1, vxwWStringToFBString(&runtime, &empty, u"x"));
    FBBlock* none = nullptr;
    // Now the handle exists but its block is still null, the second place where writing without a
    // check would go wrong.
    empty = &none;
    EXPECT_EQ(1, vxwWStringToFBString(&runtime, &empty, u"x"));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(1, vxwWStringToFBString(nullptr, &handle, u"x"));
    // m_Allocate is still false, so the test run-time would return before it touches a null
    // handle.
    EXPECT_EQ(1, vxwWStringToFBString(&runtime, nullptr, u"x"));
}

TEST(FBStrings, ReadingHandles)
{
    EXPECT_EQ("", U8(vxwFBStringToWString(nullptr)));
    FBBlock* none = nullptr;
    EXPECT_EQ("", U8(vxwFBStringToWString(&none)));
    // Lays out a block by hand, the count followed by the characters, to try counts the run-time
    // would not produce.
    struct {
        int32_t cnt;
        char text[8];
    } block = {-5, "abc"};
    FBBlock* p = reinterpret_cast<FBBlock*>(&block);
    EXPECT_EQ("", U8(vxwFBStringToWString(&p)));
    // The count, not the terminating zero, sets the length: of "abc" only "ab" is read.
    block.cnt = 2;
    EXPECT_EQ("ab", U8(vxwFBStringToWString(&p)));
}

TEST(BuildVersion, ExportedAs230)
{
    // Finds the module through the address of one of its functions, so no file name is needed. The
    // unchanged reference count means there is nothing to free afterwards.
    HMODULE framework = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&vxwXmlEscape), &framework));
    // The compiler cannot check this type against the export, so it has to be kept in step with
    // the function by hand.
    typedef HRESULT (*Proc)(uint32_t*, uint32_t*, uint32_t*);
    auto proc = reinterpret_cast<Proc>(GetProcAddress(framework, "vxwGetFrameworkBuildVersion"));
    ASSERT_NE(nullptr, proc);
    // The build starts at 9 because the expected 0 would otherwise be there without any write.
    uint32_t major = 0, minor = 0, build = 9;
    EXPECT_EQ(S_OK, proc(&major, &minor, &build));
    EXPECT_EQ(2u, major);
    EXPECT_EQ(3u, minor);
    EXPECT_EQ(0u, build);
    // Each output is optional, so a caller may ask for the minor number alone.
    EXPECT_EQ(S_OK, proc(nullptr, &minor, nullptr));
}

}  // namespace
