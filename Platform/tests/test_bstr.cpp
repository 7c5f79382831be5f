#include <dlfcn.h>

#include <cstring>

#include <gtest/gtest.h>

#include <oleauto.h>

namespace {

uint32_t Prefix(BSTR b)
{
    uint32_t n;
    std::memcpy(&n, reinterpret_cast<const char*>(b) - 4, 4);
    return n;
}

TEST(Bstr, LengthPrefixAndTerminator)
{
    BSTR b = SysAllocString(u"abc");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Prefix(b), 6u);  // the byte length sits right before the first unit
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    SysFreeString(b);

    const OLECHAR withZero[] = {u'a', 0, u'b'};
    b = SysAllocStringLen(withZero, 3);  // embedded zeros are kept
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(b[2], u'b');
    EXPECT_EQ(b[3], 0);
    SysFreeString(b);

    b = SysAllocStringLen(nullptr, 4);  // no source: defined (zero) content
    EXPECT_EQ(SysStringLen(b), 4u);
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(b[i], 0);
    SysFreeString(b);

    b = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(b), 3u);
    EXPECT_EQ(SysStringLen(b), 1u);
    EXPECT_EQ(std::memcmp(b, "abc\0\0", 5), 0);
    SysFreeString(b);
}

TEST(Bstr, NullAndEmpty)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], 0);
    SysFreeString(empty);
}

TEST(Bstr, ReallocFromItsOwnContent)
{
    BSTR b = SysAllocString(u"hello world");
    ASSERT_TRUE(SysReAllocString(&b, b + 6));
    EXPECT_EQ(tq::wstring(b), u"world");
    EXPECT_EQ(SysStringLen(b), 5u);
    ASSERT_TRUE(SysReAllocStringLen(&b, b, 3));
    EXPECT_EQ(tq::wstring(b), u"wor");
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
    SysFreeString(b);
}

// Growing a string from its own content copies only the units it has; the rest is zero.
TEST(Bstr, ReallocFromItsOwnContentToALongerLength)
{
    struct Case {
        size_t offset;  // where in "abcdef" the source starts
        UINT len;
        size_t kept;    // units the old string had from there
    };
    const Case cases[] = {{0, 8, 6}, {0, 1 << 20, 6}, {2, 10, 4}, {6, 3, 0}, {1, 4, 4}};
    for (const Case& c : cases) {
        BSTR b = SysAllocString(u"abcdef");
        ASSERT_TRUE(SysReAllocStringLen(&b, b + c.offset, c.len)) << c.offset << " " << c.len;
        ASSERT_EQ(SysStringLen(b), c.len);
        EXPECT_EQ(tq::wstring(b, c.kept), tq::wstring(u"abcdef").substr(c.offset, c.kept));
        bool zeros = true;
        for (UINT i = static_cast<UINT>(c.kept); i <= c.len; ++i)
            zeros = zeros && b[i] == 0;
        EXPECT_TRUE(zeros) << c.offset << " " << c.len;
        SysFreeString(b);
    }

    // The unsized form takes a source inside the old string up to its terminator.
    BSTR b = SysAllocString(u"abcdef");
    ASSERT_TRUE(SysReAllocString(&b, b + 4));
    EXPECT_EQ(SysStringLen(b), 2u);
    EXPECT_EQ(tq::wstring(b), u"ef");
    ASSERT_TRUE(SysReAllocString(&b, b + 2));  // the terminator itself: an empty string
    EXPECT_EQ(SysStringLen(b), 0u);
    SysFreeString(b);
}

// A BSTR and a task-allocator block made in one module are freed in another, both ways.
TEST(Bstr, MemoryCrossesModules)
{
    void* mod = dlopen(TQ_TEST_MODULE_DIR "/tqplat_xmod.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(mod, nullptr) << dlerror();
    auto makeBstr = reinterpret_cast<BSTR (*)()>(dlsym(mod, "xmod_MakeBstr"));
    auto makeBlock = reinterpret_cast<void* (*)(size_t)>(dlsym(mod, "xmod_MakeBlock"));
    auto freeBstr = reinterpret_cast<void (*)(BSTR)>(dlsym(mod, "xmod_FreeBstr"));
    auto freeBlock = reinterpret_cast<void (*)(void*)>(dlsym(mod, "xmod_FreeBlock"));
    ASSERT_TRUE(makeBstr && makeBlock && freeBstr && freeBlock);

    BSTR theirs = makeBstr();
    EXPECT_EQ(tq::wstring(theirs), u"made in xmod");
    SysFreeString(theirs);
    void* block = makeBlock(64);
    std::memset(block, 1, 64);
    CoTaskMemFree(block);

    freeBstr(SysAllocString(u"made here"));
    freeBlock(CoTaskMemAlloc(32));
    block = CoTaskMemRealloc(makeBlock(8), 4096);
    freeBlock(block);
    dlclose(mod);
}

}  // namespace
