/*
 * Pins down what a memory stream promises its callers: return codes, clamped positions, buffer
 * growth, and who owns a block that is attached or detached. Most tests write a few known bytes
 * through the stream, then compare the contents with AllBytes and the allocation with the heap's
 * or global memory's own size functions. Held keeps the stream for its scope, so blocks adopted by
 * it need no freeing in the test, while detached and read-only ones stay with the test. Many steps
 * build on the position left by the step before, so their order matters.
 */
#include <sys/sysinfo.h>

#include <cstring>

#include "streamtest.h"

namespace {

// Turns a pointer to a virtual method into its vtable index. Under the Itanium C++ ABI as used on
// x86-64, such a pointer holds the byte offset of the slot plus one, followed by a
// this-adjustment. For Read the first word is 25, and (25 - 1) / 8 gives 3, right after the three
// IUnknown methods.
template <class PMF>
size_t Slot(PMF pmf)
{
    struct {
        uintptr_t ptr;
        ptrdiff_t adj;
    } rep;
    // Fails the build on an ABI whose method pointers are not two words, before memcpy could copy
    // the wrong number of bytes.
    static_assert(sizeof rep == sizeof pmf);
    std::memcpy(&rep, &pmf, sizeof rep);
    return (rep.ptr - 1) / sizeof(void*);
}

// Asks the heap for the real block size, so it fits only streams that are heap-backed and have a
// buffer.
size_t Capacity(CtqMemoryStream* s)
{
    return HeapSize(GetProcessHeap(), 0, s->GetBuffer());
}

TEST(StreamInterfaces, SlotsAndIdentities)
{
    EXPECT_EQ(Slot(&ItqStream::Read), 3u);
    EXPECT_EQ(Slot(&ItqStream::Commit), 7u);
    EXPECT_EQ(Slot(&ItqStream2::LoadDirectory), 8u);
    EXPECT_EQ(Slot(&ItqStream2::Clear), 14u);
    EXPECT_EQ(Slot(&ItqStream3::GetSubStreamCount), 15u);
    EXPECT_EQ(Slot(&ItqStream3::CopyTo), 17u);
    EXPECT_EQ(Slot(&ItqStream4::GetLoadedSize), 18u);
    EXPECT_EQ(Slot(&ItqStream5::CreateSubStreamEx), 19u);
    EXPECT_EQ(tq::uuidof<ItqStream>(), tq::MakeGuid("B623A19F-D1BE-42EA-9ED8-97BCF9744A4E"));
    EXPECT_EQ(tq::uuidof<ItqStream5>(), tq::MakeGuid("981F38F0-D825-48DF-BFD9-779FD53857B8"));

    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    // The object and its ItqStream are one address, and every version answers.
    EXPECT_EQ(static_cast<void*>(s.p), static_cast<void*>(static_cast<ItqStream*>(s.p)));
    const IID* iids[] = {&IID_IUnknown, &IID_ItqStream, &IID_ItqStream2, &IID_ItqStream3, &IID_ItqStream4, &IID_ItqStream5};
    for (const IID* iid : iids) {
        void* p = nullptr;
        ASSERT_EQ(s->QueryInterface(*iid, &p), S_OK);
        EXPECT_EQ(p, static_cast<void*>(s.p));
        // Each successful QueryInterface added a reference; giving it back here is what lets the
        // count end at 1.
        static_cast<IUnknown*>(p)->Release();
    }
    EXPECT_EQ(s->RefCount(), 1u);
}

TEST(MemoryStream, ReadPastTheEndCopiesWhatIsThere)
{
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    WriteBytes(s, {1, 2, 3, 4});
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    unsigned char buf[10] = {};
    // Starts at a value Read cannot return here, so an output left unset would show.
    ULONG got = 99;
    EXPECT_EQ(s->Read(buf, 10, &got), static_cast<HRESULT>(0x80030012));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buf[3], 4);
    ULONGLONG pos = 0;
    s->Seek(0, TQSTREAM_SEEK_CUR, &pos);
    EXPECT_EQ(pos, 4u);
    // Asking for zero bytes at the very end is a success, not an end-of-stream error.
    EXPECT_EQ(s->Read(buf, 0, &got), S_OK);
}

TEST(MemoryStream, SeekClampsAndNeverGrows)
{
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    WriteBytes(s, Bytes(10, 7));
    // The cases run in order on one stream, and the relative ones depend on the row before: 3 from
    // the start, then +2 gives 5, then -100 clamps to 0. The last row expects 9 because the row
    // before it stopped there.
    const struct {
        LONG offset;
        DWORD origin;
        ULONGLONG expected;
    } cases[] = {
        {100, TQSTREAM_SEEK_SET, 10}, {3, TQSTREAM_SEEK_SET, 3},  {2, TQSTREAM_SEEK_CUR, 5},
        {-100, TQSTREAM_SEEK_CUR, 0}, {-4, TQSTREAM_SEEK_END, 6}, {5, TQSTREAM_SEEK_END, 10},
        {-1, TQSTREAM_SEEK_DATAEND, 9},  // no directory: the end
        {7, 4, 9},                       // an unknown origin leaves the position
    };
    for (const auto& c : cases) {
        ULONGLONG pos = 0;
        EXPECT_EQ(s->Seek(c.offset, c.origin, &pos), S_OK);
        EXPECT_EQ(pos, c.expected) << c.offset << " from " << c.origin;
    }
    EXPECT_EQ(s->GetSize(), 10u);
}

TEST(MemoryStream, GrowsByDoublingFrom64Bytes)
{
    Held<CtqMemoryStream> one(tqCreateMemoryStream(false));
    WriteBytes(one, {1});
    EXPECT_EQ(Capacity(one), 64u);
    // One byte is already in, so 64 more need 65 and push the capacity past 64 to 128.
    WriteBytes(one, Bytes(64, 2));
    EXPECT_EQ(Capacity(one), 128u);
    Held<CtqMemoryStream> hundred(tqCreateMemoryStream(false));
    WriteBytes(hundred, Bytes(100, 3));
    EXPECT_EQ(Capacity(hundred), 128u);
    Held<CtqMemoryStream> big(tqCreateMemoryStream(false));
    WriteBytes(big, Bytes(1000, 3));
    EXPECT_EQ(Capacity(big), 1024u);

    // An adopted buffer of capacity 0 grows too (doubling 0 would never end).
    Held<CtqMemoryStream> empty(tqCreateMemoryStream(false));
    ASSERT_EQ(empty->Attach(HeapAlloc(GetProcessHeap(), 0, 0), 0, false), S_FALSE);
    WriteBytes(empty, {9, 9});
    EXPECT_EQ(Capacity(empty), 64u);
    EXPECT_EQ(AllBytes(empty), (Bytes{9, 9}));
}

TEST(MemoryStream, WritingItsOwnBytesWhileGrowing)
{
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    WriteBytes(s, Bytes(64, 5));
    ULONG written = 0;
    // Size, capacity and position are all 64 here, so the write must reallocate while its source
    // pointer still refers to the old buffer. Freeing that buffer before the copy would lose the
    // source.
    ASSERT_EQ(s->Write(s->GetBuffer(), 64, &written), S_OK);  // the source moves with the buffer
    EXPECT_EQ(AllBytes(s), Bytes(128, 5));
}

TEST(MemoryStream, PositionPlusCountBeyond32BitsIsRefused)
{
    // 4 GiB of address space, of which only the last page is touched; asked for only where the
    // system could give it (a sanitizer would end the process on a refusal).
    struct sysinfo info;
    // The cast comes before the sum and the product, which keeps the arithmetic in 64 bits. The 6
    // GiB floor leaves room beyond the 4 GiB block itself.
    if (sysinfo(&info) != 0 ||
        (static_cast<uint64_t>(info.totalram) + info.totalswap) * info.mem_unit < (6ull << 30))
        GTEST_SKIP() << "not enough memory for a 4 GiB buffer";
    const ULONG size = 0xFFFFFFF0u;
    void* huge = HeapAlloc(GetProcessHeap(), 0, size);
    if (!huge)
        GTEST_SKIP() << "no 4 GiB of address space";
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    s->Attach(huge, size, false);
    ULONGLONG pos = 0;
    ASSERT_EQ(s->Seek(0, TQSTREAM_SEEK_END, &pos), S_OK);
    ASSERT_EQ(pos, size);
    ULONG written = 7;
    unsigned char bytes[32] = {};
    // The position is 0xFFFFFFF0, and 32 more makes 0x100000010. Cut to 32 bits that would be
    // 0x10, which looks like it fits in the buffer, so the sum has to be checked before anything
    // is copied.
    EXPECT_EQ(s->Write(bytes, 32, &written), E_FAIL);
    EXPECT_EQ(written, 0u);
    // Truncated to 32 bits this size would be 0 and would empty the stream; the size check that
    // follows rules that out.
    EXPECT_EQ(s->SetSize(0x100000000ull), E_FAIL);
    EXPECT_EQ(s->GetSize(), size);
}

TEST(MemoryStream, SetSize)
{
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    WriteBytes(s, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(s->SetSize(3), S_OK);
    ULONGLONG pos = 0;
    s->Seek(0, TQSTREAM_SEEK_CUR, &pos);
    EXPECT_EQ(pos, 3u);  // clamped
    // Bytes 4, 5 and 6 were in the buffer before the cut, so growing must clear the range again
    // instead of exposing them.
    ASSERT_EQ(s->SetSize(6), S_OK);
    EXPECT_EQ(AllBytes(s), (Bytes{1, 2, 3, 0, 0, 0}));  // grown bytes are zero
    // SetSize allocates exactly what is asked for, unlike Write, which doubles from 64.
    EXPECT_EQ(Capacity(s), 6u);
    ASSERT_EQ(s->SetSize(0), S_OK);
    EXPECT_EQ(s->GetBuffer(), nullptr);
    EXPECT_EQ(s->SetSize(0), S_OK);
}

TEST(MemoryStream, DetachHandsOutTheBufferUpToThePosition)
{
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    WriteBytes(s, {1, 2, 3, 4, 5});
    // From position 5 back to 3: Detach takes the position as the length, so the last two bytes
    // are dropped.
    s->Seek(-2, TQSTREAM_SEEK_CUR, nullptr);
    ULONG length = 0;
    BYTE* buffer = s->Detach(&length);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, buffer), 3u);  // exactly what the caller is told
    EXPECT_EQ(buffer[2], 3);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, buffer));
    EXPECT_EQ(s->GetSize(), 0u);

    // After Detach the stream is empty but still usable, and starts a new buffer.
    WriteBytes(s, {7, 8});
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    buffer = s->Detach(&length);
    EXPECT_EQ(length, 0u);
    HeapFree(GetProcessHeap(), 0, buffer);

    EXPECT_EQ(s->DetachHGlobal(), nullptr);  // heap-backed
}

TEST(MemoryStream, GlobalMemoryBlocksCarryTheirLength)
{
    Held<CtqMemoryStream> s(tqCreateMemoryStream(true));
    EXPECT_EQ(s->DetachHGlobal(), nullptr);  // no block yet
    WriteBytes(s, {1, 2, 3, 4, 5, 6, 7});
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);  // the length is the data's, not the position's
    ULONG length = 9;
    // Detach does not serve a global memory stream: it returns null and zeroes the length, but
    // leaves the data in place for DetachHGlobal below.
    EXPECT_EQ(s->Detach(&length), nullptr);
    EXPECT_EQ(length, 0u);
    HGLOBAL block = s->DetachHGlobal();
    ASSERT_NE(block, nullptr);
    // A four-byte length word precedes the 64 bytes of capacity. The word says 7, the data size,
    // so a reader does not take the unused rest of the block for data.
    EXPECT_EQ(GlobalSize(block), 64u + 4u);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    auto* p = static_cast<BYTE*>(GlobalLock(block));
    EXPECT_EQ(Bytes(p, p + 11), (U32(7) + Bytes{1, 2, 3, 4, 5, 6, 7}));
    GlobalUnlock(block);

    // Adopted back, read-only: the block stays the caller's and unlocked after the stream.
    {
        Held<CtqMemoryStream> r(tqCreateMemoryStream(false));
        ASSERT_EQ(r->AttachHGlobal(block), S_FALSE);
        EXPECT_EQ(AllBytes(r), (Bytes{1, 2, 3, 4, 5, 6, 7}));
        ULONG written = 0;
        EXPECT_EQ(r->Write("x", 1, &written), E_FAIL);
        EXPECT_EQ(r->SetSize(2), E_FAIL);
        EXPECT_EQ(r->Clear(), E_FAIL);
    }
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(MemoryStream, AttachHGlobalNeverReadsPastTheBlock)
{
    // Sizes 0 and 3 cannot even hold the length word; size 10 holds one that claims a byte too
    // many. A refused block remains the caller's, which is why it must come back unlocked and is
    // freed here.
    for (SIZE_T size : {SIZE_T(0), SIZE_T(3), SIZE_T(10)}) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        if (size >= 4) {
            const Bytes word = U32(7);  // claims 7 bytes, the block has 6 after the word
            std::memcpy(GlobalLock(block), word.data(), 4);
            GlobalUnlock(block);
        }
        Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
        EXPECT_TRUE(FAILED(s->AttachHGlobal(block)));
        EXPECT_EQ(s->GetSize(), 0u);
        EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
        GlobalFree(block);
    }
}

TEST(MemoryStream, AttachAdoptsHeapBuffers)
{
    void* buffer = HeapCopy({5, 6, 7});
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    ASSERT_EQ(s->Attach(buffer, 0xFFFFFFFFu, false), S_FALSE);  // its heap size
    EXPECT_EQ(s->GetSize(), 3u);
    // Attach leaves the position at 0, so four bytes overwrite the three adopted ones and then
    // grow the block.
    WriteBytes(s, {1, 1, 1, 1});
    EXPECT_EQ(AllBytes(s), (Bytes{1, 1, 1, 1}));

    const Bytes caller{9, 8};
    Held<CtqMemoryStream> r(tqCreateMemoryStream(false));
    // The const_cast relies on the read-only flag: the stream refuses writes and does not free the
    // vector's memory.
    ASSERT_EQ(r->Attach(const_cast<unsigned char*>(caller.data()), 2, true), S_FALSE);
    EXPECT_EQ(AllBytes(r), caller);
    ULONG written = 0;
    EXPECT_EQ(r->Write("x", 1, &written), E_FAIL);
    EXPECT_EQ(r->Attach(nullptr, 4, false), E_INVALIDARG);
}

}  // namespace
