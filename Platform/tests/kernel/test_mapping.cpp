// File mappings on the paging file and their views.
#include <cstring>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(Mappings, ViewsOfOneMappingShareTheirBytes)
{
    // Two 64 KB granules, so a second view can start at a non-zero offset and still have mapped
    // bytes behind it.
    HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 128 * 1024, nullptr);
    ASSERT_TRUE(m);
    auto* a = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    // The offset has to be a multiple of the 64 KB allocation granularity. The four bytes asked
    // for hold "abc" with its terminator.
    auto* b = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 64 * 1024, 4));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a[100], 0) << "new mappings are zeroed";
    std::memcpy(a + 64 * 1024, "abc", 4);
    EXPECT_STREQ(b, "abc");
    // A view keeps the mapping after its handle is closed.
    EXPECT_TRUE(CloseHandle(m));
    std::memcpy(b, "xyz", 4);
    EXPECT_STREQ(a + 64 * 1024, "xyz");
    EXPECT_TRUE(FlushViewOfFile(a, 0));
    EXPECT_TRUE(UnmapViewOfFile(a));
    EXPECT_TRUE(UnmapViewOfFile(b));
    // The address was released one line above, so a second unmap of it is refused.
    EXPECT_FALSE(UnmapViewOfFile(b));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST(Mappings, BadRequests)
{
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr);
    ASSERT_TRUE(m);
    // One refused view per row. A byte count of 0 means from the offset to the end of the mapping,
    // so the first row fails on its access alone and not on its size.
    struct Case {
        DWORD access, offset;
        SIZE_T bytes;
        DWORD error;
    } cases[] = {
        {FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},         // a read-only mapping
        {FILE_MAP_READ, 0, 4097, ERROR_ACCESS_DENIED},       // past the end
        {FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT},     // not on the granularity
        {FILE_MAP_READ, 64 * 1024, 0, ERROR_ACCESS_DENIED},  // beyond the mapping
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapViewOfFile(m, c.access, 0, c.offset, c.bytes), nullptr) << c.offset << " " << c.bytes;
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Exactly the full size is accepted, where 4097 was one byte too many.
    void* v = MapViewOfFile(m, FILE_MAP_READ, 0, 0, 4096);
    EXPECT_TRUE(v);
    UnmapViewOfFile(v);
    CloseHandle(m);
}

TEST(Mappings, ANamedMappingIsOpenedByItsName)
{
    HANDLE first = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, u"TQ:test:block");
    ASSERT_TRUE(first);
    // A new name and an existing one both return a handle. The last error tells them apart, so it
    // is read before any other call can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    auto* a = static_cast<char*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    std::strcpy(a, "shared");
    // The existing mapping keeps its own size.
    HANDLE second = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 5000, u"TQ:test:block");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // 101 bytes would fit the 5000 asked for by the second creation, but not the 100 of the first.
    EXPECT_EQ(MapViewOfFile(second, FILE_MAP_READ, 0, 0, 101), nullptr);
    HANDLE opened = OpenFileMappingW(FILE_MAP_READ, FALSE, u"TQ:test:block");
    auto* b = static_cast<char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0));
    EXPECT_STREQ(b, "shared");
    // Two views and three handles refer to the mapping, and all five have to go before the name
    // can disappear.
    UnmapViewOfFile(a);
    UnmapViewOfFile(b);
    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(opened);
    // Gone with its last handle and view.
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"TQ:test:block"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
