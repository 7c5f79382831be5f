/*
 * Checks the lock bytes object that presents a global memory block as bytes addressed by offset.
 * The tests create one over a block, read or write through it, then compare the outcome with what
 * GlobalSize and the handle report. The second argument at creation decides who frees the block:
 * FALSE leaves it to the caller, TRUE ties it to the last Release.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <objidl.h>
#include <windows.h>

namespace {

ULARGE_INTEGER At(ULONGLONG v)
{
    ULARGE_INTEGER u;
    u.QuadPart = v;
    return u;
}

TEST(LockBytesOnHGlobal, ReadsWritesAndGrowsTheBlock)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(h), "abcd", 4);
    GlobalUnlock(h);
    ILockBytes* lb = nullptr;
    ASSERT_EQ(CreateILockBytesOnHGlobal(h, FALSE, &lb), S_OK);
    HGLOBAL back = nullptr;
    ASSERT_EQ(GetHGlobalFromILockBytes(lb, &back), S_OK);
    EXPECT_EQ(back, h);

    STATSTG st;
    ASSERT_EQ(lb->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_LOCKBYTES));
    EXPECT_EQ(st.cbSize.QuadPart, 4u);
    EXPECT_EQ(st.pwcsName, nullptr);

    char buf[8] = {};
    ULONG n = 0;
    // Eight bytes are asked for at offset 2 of 4, so only 2 arrive. The call still answers S_OK,
    // which leaves n as the sole sign of a short read.
    ASSERT_EQ(lb->ReadAt(At(2), buf, 8, &n), S_OK);  // short at the end
    EXPECT_EQ(std::string(buf, n), "cd");
    ASSERT_EQ(lb->ReadAt(At(9), buf, 8, &n), S_OK);
    EXPECT_EQ(n, 0u);

    ASSERT_EQ(lb->WriteAt(At(6), "XY", 2, &n), S_OK);  // past the end: grows, the gap is zero
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(GlobalSize(h), 8u);
    ASSERT_EQ(lb->ReadAt(At(0), buf, 8, &n), S_OK);
    EXPECT_EQ(std::string(buf, 8), std::string("abcd\0\0XY", 8));

    ASSERT_EQ(lb->SetSize(At(3)), S_OK);
    ASSERT_EQ(lb->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 3u);
    // 1 << 33 is 8 GiB, more than a 32-bit size can hold. The refusal must leave the block at 3
    // bytes, as the last GlobalSize confirms.
    EXPECT_EQ(lb->SetSize(At(1ull << 33)), STG_E_MEDIUMFULL);
    EXPECT_EQ(lb->LockRegion(At(0), At(1), LOCK_WRITE), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(lb->Flush(), S_OK);

    IUnknown* unk = nullptr;
    // A successful QueryInterface adds a reference, given back at once so that the final Release
    // can return 0.
    ASSERT_EQ(lb->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    unk->Release();
    void* other = nullptr;
    EXPECT_EQ(lb->QueryInterface(IID_IStream, &other), E_NOINTERFACE);
    EXPECT_EQ(lb->Release(), 0u);
    EXPECT_EQ(GlobalSize(h), 3u);  // the block is still the caller's
    EXPECT_EQ(GlobalFree(h), nullptr);
}

// A fixed block is its own address; when growth moves it, the lock bytes follow it.
TEST(LockBytesOnHGlobal, FollowsAFixedBlockThatMoves)
{
    HGLOBAL h = GlobalAlloc(GPTR, 2);
    ASSERT_NE(h, nullptr);
    std::memcpy(h, "ab", 2);
    ILockBytes* lb = nullptr;
    ASSERT_EQ(CreateILockBytesOnHGlobal(h, TRUE, &lb), S_OK);
    std::string big(1 << 20, 'z');
    ULONG n = 0;
    ASSERT_EQ(lb->WriteAt(At(2), big.data(), static_cast<ULONG>(big.size()), &n), S_OK);
    HGLOBAL now = nullptr;
    // Growing from 2 bytes to 1 MiB + 2 may move the block, after which h no longer names it. The
    // handle is therefore fetched again and h is not used from here on.
    ASSERT_EQ(GetHGlobalFromILockBytes(lb, &now), S_OK);
    EXPECT_EQ(GlobalLock(now), static_cast<void*>(now));
    EXPECT_EQ(GlobalSize(now), big.size() + 2);
    EXPECT_EQ(std::memcmp(now, "abzz", 4), 0);
    char buf[4] = {};
    ASSERT_EQ(lb->ReadAt(At(0), buf, 4, &n), S_OK);
    EXPECT_EQ(std::string(buf, 4), "abzz");
    EXPECT_EQ(lb->Release(), 0u);
    EXPECT_EQ(GlobalFlags(now), static_cast<UINT>(GMEM_INVALID_HANDLE));
}

TEST(LockBytesOnHGlobal, OwnsANewBlockWhenAskedTo)
{
    ILockBytes* lb = nullptr;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &lb), S_OK);
    HGLOBAL h = nullptr;
    ASSERT_EQ(GetHGlobalFromILockBytes(lb, &h), S_OK);
    EXPECT_EQ(GlobalSize(h), 0u);
    ULONG n = 0;
    ASSERT_EQ(lb->WriteAt(At(0), "0123456789", 10, &n), S_OK);
    EXPECT_EQ(GlobalSize(h), 10u);
    lb->Release();
    EXPECT_EQ(GlobalFlags(h), static_cast<UINT>(GMEM_INVALID_HANDLE));  // freed with the object

    EXPECT_EQ(CreateILockBytesOnHGlobal(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x7FF0)), FALSE, &lb),
              E_INVALIDARG);
    EXPECT_EQ(GetHGlobalFromILockBytes(nullptr, &h), E_INVALIDARG);
}

}  // namespace
