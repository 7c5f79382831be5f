#include <cstring>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(ProcessHeap, BlocksKnowTheirExactSize)
{
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(GetProcessHeap(), heap);
    EXPECT_LE(reinterpret_cast<uintptr_t>(heap), 0xFFFFFFFFu);
    EXPECT_FALSE(CloseHandle(heap));  // not a kernel object
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    for (SIZE_T size : {SIZE_T(0), SIZE_T(1), SIZE_T(3), SIZE_T(64), SIZE_T(100001)}) {
        void* p = HeapAlloc(heap, HEAP_ZERO_MEMORY, size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(HeapSize(heap, 0, p), size);
        for (SIZE_T i = 0; i < size; ++i)
            ASSERT_EQ(static_cast<unsigned char*>(p)[i], 0);
        EXPECT_TRUE(HeapFree(heap, 0, p));
    }
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    EXPECT_EQ(HeapAlloc(nullptr, 0, 8), nullptr);
    EXPECT_EQ(HeapAlloc(heap, 0, SIZE_MAX - 4), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST(ProcessHeap, ReAllocKeepsContentsAndZeroesGrowth)
{
    HANDLE heap = GetProcessHeap();
    auto* p = static_cast<char*>(HeapAlloc(heap, 0, 4));
    std::memcpy(p, "abcd", 4);
    p = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 4000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, p), 4000u);
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    for (int i = 4; i < 4000; ++i)
        ASSERT_EQ(p[i], 0);

    // In place only: shrinking works, growing is refused and leaves the block as it was.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 10), p);
    EXPECT_EQ(HeapSize(heap, 0, p), 10u);
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 11), nullptr);
    EXPECT_EQ(HeapSize(heap, 0, p), 10u);
    EXPECT_TRUE(HeapFree(heap, 0, p));
}

TEST(ProcessHeap, ForeignBlocksAreRefused)
{
    HANDLE heap = GetProcessHeap();
    alignas(16) unsigned char foreign[64] = {};
    EXPECT_EQ(HeapSize(heap, 0, foreign + 16), static_cast<SIZE_T>(-1));
    EXPECT_FALSE(HeapFree(heap, 0, foreign + 16));
    EXPECT_EQ(HeapReAlloc(heap, 0, foreign + 16, 8), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(GlobalMemory, MovableBlocksCountTheirLocks)
{
    HGLOBAL h = GlobalAlloc(GHND, 10);
    ASSERT_NE(h, nullptr);
    EXPECT_LE(reinterpret_cast<uintptr_t>(h), 0xFFFFFFFFu);
    EXPECT_EQ(GlobalSize(h), 10u);
    EXPECT_EQ(GlobalFlags(h), 0u);

    auto* p = static_cast<char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(static_cast<void*>(p), static_cast<void*>(h));  // a handle is not an address
    EXPECT_EQ(GlobalHandle(p), h);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p[i], 0);
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);

    EXPECT_TRUE(GlobalUnlock(h));  // still locked once
    SetLastError(1234);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalHandle(p), nullptr);
}

TEST(GlobalMemory, FixedBlocksStayPutAndHaveNoLockCount)
{
    HGLOBAL h = GlobalAlloc(GPTR, 16);
    ASSERT_NE(h, nullptr);
    void* p = GlobalLock(h);
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_EQ(GlobalHandle(p), h);
    // A fixed block grows in place only, unless it may move.
    EXPECT_EQ(GlobalReAlloc(h, 8, 0), h);
    EXPECT_EQ(GlobalSize(h), 8u);
    EXPECT_EQ(GlobalReAlloc(h, 16, 0), h);  // within what it had
    EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
    EXPECT_EQ(GlobalSize(h), 16u);
    EXPECT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), static_cast<SIZE_T>(1 << 20));
    EXPECT_EQ(GlobalHandle(GlobalLock(h)), h);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, ReAllocOfALockedBlockMovesOnlyWhenAllowed)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    auto* p = static_cast<char*>(GlobalLock(h));
    std::memcpy(p, "wxyz", 4);
    EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
    EXPECT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    GlobalUnlock(h);
    p = static_cast<char*>(GlobalLock(h));
    EXPECT_EQ(std::memcmp(p, "wxyz", 4), 0);
    EXPECT_EQ(p[(1 << 20) - 1], 0);
    EXPECT_EQ(GlobalHandle(p), h);
    GlobalUnlock(h);
    // Unlocked, it moves freely.
    EXPECT_EQ(GlobalReAlloc(h, 3 << 20, 0), h);
    EXPECT_EQ(GlobalSize(h), static_cast<SIZE_T>(3 << 20));
    GlobalFree(h);
}

TEST(GlobalMemory, AnEmptyMovableBlockIsDiscarded)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, static_cast<UINT>(GMEM_DISCARDED));
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalReAlloc(h, 5, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 5u);
    EXPECT_NE(GlobalLock(h), nullptr);
    // A locked block is not discarded.
    EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), nullptr);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, static_cast<UINT>(GMEM_DISCARDED));
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalFlags(h), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

}  // namespace
