/*
 * Checks the process heap and the global memory calls built around it: exact sizes, zero filling,
 * resizing in place or by moving, detection of damaged blocks, and lock counts. All tests share
 * the one process heap, and a single damaged block fails validation of the whole heap, so each
 * byte changed on purpose is put back before the block is freed. Global blocks come in two kinds:
 * a movable one has a handle that must be locked to get an address, while a fixed one uses its
 * address as the handle. Most global tests go through allocating, locking, resizing and freeing,
 * and some then try the stale handle.
 */
#include <cstring>
#include <vector>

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

    // A size of 0 still gives a real block that must be freed. The odd sizes show that HeapSize
    // returns what was asked for and not a rounded figure.
    for (SIZE_T size : {SIZE_T(0), SIZE_T(1), SIZE_T(3), SIZE_T(64), SIZE_T(100001)}) {
        void* p = HeapAlloc(heap, HEAP_ZERO_MEMORY, size);
        ASSERT_NE(p, nullptr);
        // Blocks are aligned to 16 bytes whatever their size, the empty one included.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(HeapSize(heap, 0, p), size);
        for (SIZE_T i = 0; i < size; ++i)
            ASSERT_EQ(static_cast<unsigned char*>(p)[i], 0);
        EXPECT_TRUE(HeapFree(heap, 0, p));
    }
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    EXPECT_EQ(HeapAlloc(nullptr, 0, 8), nullptr);
    // So close to the largest SIZE_T that adding a header and a guard would wrap around to a small
    // number. The call must notice this and fail rather than return a tiny block.
    EXPECT_EQ(HeapAlloc(heap, 0, SIZE_MAX - 4), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST(ProcessHeap, ReAllocKeepsContentsAndZeroesGrowth)
{
    HANDLE heap = GetProcessHeap();
    auto* p = static_cast<char*>(HeapAlloc(heap, 0, 4));
    std::memcpy(p, "abcd", 4);
    // The block may move, so the old pointer is replaced by the result. Bytes 0 to 3 are carried
    // over and bytes 4 to 3999 must be zero.
    p = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 4000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, p), 4000u);
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    for (int i = 4; i < 4000; ++i)
        ASSERT_EQ(p[i], 0);

    // In place only: shrinking works, growing back into the room the block had works, growing
    // beyond it is refused and leaves the block as it was.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 10), p);
    EXPECT_EQ(HeapSize(heap, 0, p), 10u);
    // Growing from 10 to 11 adds one byte, the one at index 10, and the zeroing flag applies to
    // it.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY | HEAP_ZERO_MEMORY, p, 11), p);
    EXPECT_EQ(p[10], 0);
    // The block's room is 4000 bytes, so 4001 cannot be had without moving. The size of 11 from
    // the step before must survive the refusal.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 4001), nullptr);
    EXPECT_EQ(HeapSize(heap, 0, p), 11u);
    EXPECT_TRUE(HeapValidate(heap, 0, p));
    EXPECT_TRUE(HeapFree(heap, 0, p));
}

// Damage to a block's header or to the guard after its bytes is found, for that block and for
// the whole heap, without touching memory outside what the heap allocated.
TEST(ProcessHeap, ValidateFindsDamagedBlocks)
{
    HANDLE heap = GetProcessHeap();
    EXPECT_TRUE(HeapValidate(heap, 0, nullptr));  // the process's live blocks, whatever they are
    auto* a = static_cast<unsigned char*>(HeapAlloc(heap, 0, 24));
    // For an empty block the guard starts at offset 0, which is why the table below can damage b
    // at 0.
    auto* b = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 0));
    auto* c = static_cast<unsigned char*>(HeapAlloc(heap, 0, 1000));
    ASSERT_TRUE(a && b && c);
    std::memset(a, 0xFD, 24);  // the caller's bytes may hold anything, even the guard's pattern
    EXPECT_TRUE(HeapValidate(heap, 0, nullptr));
    for (unsigned char* p : {a, b, c})
        EXPECT_TRUE(HeapValidate(heap, 0, p));

    // An offset is relative to the pointer the caller holds, so valid damage positions lie just
    // before the block or from its size onward.
    struct Case {
        unsigned char* block;
        ptrdiff_t offset;  // from the block's start: negative in the header, >= size in the guard
    };
    // For a, 24 is the first byte after its contents and 39 the sixteenth. The loop below adds
    // each of the 16 bytes in front of a, so no header byte may go unchecked.
    std::vector<Case> cases = {{a, 24}, {a, 24 + 15}, {b, 0}, {c, 1000}, {c, 1007}};
    for (ptrdiff_t i = -16; i < 0; ++i)
        cases.push_back({a, i});
    cases.push_back({c, -1});
    cases.push_back({c, -9});
    for (const Case& k : cases) {
        // XOR with a nonzero value changes the byte whatever it held, and the same XOR later
        // restores it exactly.
        k.block[k.offset] ^= 0x5A;
        EXPECT_FALSE(HeapValidate(heap, 0, k.block)) << k.offset;
        EXPECT_FALSE(HeapValidate(heap, 0, nullptr)) << k.offset;
        // The damage must be pinned on its own block: the others still validate although the whole
        // heap does not.
        for (unsigned char* other : {a, b, c}) {
            if (other != k.block) {
                EXPECT_TRUE(HeapValidate(heap, 0, other)) << k.offset;
            }
        }
        k.block[k.offset] ^= 0x5A;
        EXPECT_TRUE(HeapValidate(heap, 0, nullptr)) << k.offset;
    }

    // Sizes stay exact and the guard follows a resize.
    a = static_cast<unsigned char*>(HeapReAlloc(heap, 0, a, 5));
    EXPECT_EQ(HeapSize(heap, 0, a), 5u);
    EXPECT_TRUE(HeapValidate(heap, 0, a));
    // After the shrink from 24 to 5, byte 5 belongs to the guard, where before it was the
    // caller's.
    a[5] ^= 1;
    EXPECT_FALSE(HeapValidate(heap, 0, a));
    a[5] ^= 1;
    c = static_cast<unsigned char*>(HeapReAlloc(heap, 0, c, 100000));
    EXPECT_TRUE(HeapValidate(heap, 0, nullptr));

    // Freed and foreign blocks are no blocks of the heap.
    EXPECT_TRUE(HeapFree(heap, 0, b));
    // The pointer is stale, so it serves only as a value to look up and must not be found among
    // the live blocks.
    EXPECT_FALSE(HeapValidate(heap, 0, b));
    // Aligned like a real block and passed 16 bytes in, so that a look at the header in front of
    // it would stay inside this array.
    alignas(16) unsigned char foreign[64] = {};
    EXPECT_FALSE(HeapValidate(heap, 0, foreign + 16));
    EXPECT_FALSE(HeapValidate(nullptr, 0, nullptr));
    EXPECT_TRUE(HeapValidate(heap, 0, nullptr));
    EXPECT_TRUE(HeapFree(heap, 0, a));
    EXPECT_TRUE(HeapFree(heap, 0, c));
}

TEST(ProcessHeap, ForeignBlocksAreRefused)
{
    HANDLE heap = GetProcessHeap();
    alignas(16) unsigned char foreign[64] = {};
    // HeapSize reports failure as the largest SIZE_T, since 0 is a valid size.
    EXPECT_EQ(HeapSize(heap, 0, foreign + 16), static_cast<SIZE_T>(-1));
    EXPECT_FALSE(HeapFree(heap, 0, foreign + 16));
    EXPECT_EQ(HeapReAlloc(heap, 0, foreign + 16, 8), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(GlobalMemory, MovableBlocksCountTheirLocks)
{
    // GHND combines movable with zero filling, which the loop over the 10 bytes checks.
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
    // A second lock returns the same address and raises the count to 2, so two unlocks are needed.
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);

    EXPECT_TRUE(GlobalUnlock(h));  // still locked once
    // GlobalUnlock returns FALSE both when the count reaches zero and when the block was not
    // locked at all. Only the last error tells them apart, so it is set to 1234 first to show that
    // the call really writes NO_ERROR.
    SetLastError(1234);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

    EXPECT_FALSE(CloseHandle(h));
    // GlobalFree returns null on success and the handle itself on failure, as the second attempt
    // below shows.
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalHandle(p), nullptr);
}

TEST(GlobalMemory, FixedBlocksStayPutAndHaveNoLockCount)
{
    // GPTR is GMEM_FIXED with zero filling, so both kinds go through the same steps and only the
    // second has its bytes checked for zero.
    for (UINT flags : {UINT(GMEM_FIXED), UINT(GPTR)}) {
        HGLOBAL h = GlobalAlloc(flags, 16);
        ASSERT_NE(h, nullptr);
        void* p = GlobalLock(h);
        EXPECT_EQ(p, static_cast<void*>(h)) << flags;  // a fixed block's handle is its address
        EXPECT_EQ(GlobalLock(h), p);
        EXPECT_EQ(GlobalFlags(h), 0u);
        // There is no count to lower, so this returns TRUE however often the block was locked.
        EXPECT_TRUE(GlobalUnlock(h));
        EXPECT_EQ(GlobalHandle(p), h);
        EXPECT_EQ(GlobalSize(h), 16u);
        if (flags & GMEM_ZEROINIT) {
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(static_cast<char*>(p)[i], 0);
        }
        // Six bytes include the terminator, so the string survives the shrink to 8 and can be
        // compared as a C string after the move.
        std::memcpy(p, "fixed", 6);
        // A fixed block grows in place only, unless it may move.
        EXPECT_EQ(GlobalReAlloc(h, 8, 0), h);
        EXPECT_EQ(GlobalSize(h), 8u);
        EXPECT_EQ(GlobalReAlloc(h, 16, 0), h);  // within what it had
        EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
        EXPECT_EQ(GlobalSize(h), 16u);
        // In a resize of a fixed block, GMEM_MOVEABLE permits a new address and does not turn the
        // block into a movable one. The caller must go on with the returned value.
        HGLOBAL moved = GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(GlobalLock(moved), static_cast<void*>(moved));  // still fixed, at its new address
        EXPECT_EQ(GlobalHandle(moved), moved);
        EXPECT_EQ(GlobalSize(moved), static_cast<SIZE_T>(1 << 20));
        EXPECT_STREQ(static_cast<const char*>(moved), "fixed");
        EXPECT_EQ(static_cast<char*>(moved)[(1 << 20) - 1], 0);
        // The old address is stale only if the block really moved; growth in place would leave it
        // valid.
        if (moved != h) {
            EXPECT_EQ(GlobalFlags(h), static_cast<UINT>(GMEM_INVALID_HANDLE));
        }
        EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
        EXPECT_EQ(GlobalFree(moved), nullptr);
        EXPECT_EQ(GlobalFlags(moved), static_cast<UINT>(GMEM_INVALID_HANDLE));
        EXPECT_EQ(GlobalHandle(moved), nullptr);
    }
}

TEST(GlobalMemory, AFixedBlockMadeMovableGetsAHandle)
{
    auto* p = static_cast<char*>(GlobalAlloc(GPTR, 4));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "abc", 4);
    // With GMEM_MODIFY the size argument is ignored and only the kind of block changes. The bytes
    // stay where they are, but from now on they are reached through a handle.
    HGLOBAL h = GlobalReAlloc(p, 0, GMEM_MODIFY | GMEM_MOVEABLE);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(static_cast<void*>(h), static_cast<void*>(p));
    EXPECT_LE(reinterpret_cast<uintptr_t>(h), 0xFFFFFFFFu);
    EXPECT_EQ(GlobalLock(h), p);  // the same bytes, now counted
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_STREQ(p, "abc");
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, ReAllocOfALockedBlockMovesOnlyWhenAllowed)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    auto* p = static_cast<char*>(GlobalLock(h));
    std::memcpy(p, "wxyz", 4);
    // A locked block must keep its address because the caller holds p. Growing to 1 MiB in place
    // is refused, so p stays usable.
    EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
    // The flag allows a move despite the lock. The handle stays the same but p may be stale, so
    // the block is unlocked and locked again to get the current address.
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
    // Size 0 gives a valid handle with no memory behind it, so locking has no address to return.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, static_cast<UINT>(GMEM_DISCARDED));
    EXPECT_EQ(GlobalSize(h), 0u);
    // The same handle gets memory again, so a discarded block can be brought back without a new
    // allocation.
    EXPECT_EQ(GlobalReAlloc(h, 5, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 5u);
    EXPECT_NE(GlobalLock(h), nullptr);
    // A locked block is not discarded.
    EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), nullptr);
    GlobalUnlock(h);
    // Discarding by a resize to 0 works once the lock is gone. It drops the memory but keeps the
    // handle, which still has to be freed.
    EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, static_cast<UINT>(GMEM_DISCARDED));
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalFlags(h), static_cast<UINT>(GMEM_INVALID_HANDLE));
    // Freeing null does nothing and returns null, the value that means success.
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

}  // namespace
