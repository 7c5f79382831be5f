/*
 * Checks the directory that a stream appends to its own data to store named sub-streams. Such an
 * image is the data, a 13-byte header, a count, the entries (name length, name, image length,
 * image), a 16-byte signature and the 8-byte offset at which the directory starts. The tests build
 * a tree in memory, take its bytes through Detach, which commits first, and compare them with
 * bytes put together by hand; loading goes the other way. An entry's image can hold a directory of
 * its own, so the same rules apply at every level down to the depth limit.
 */
#include "streamtest.h"

namespace {

// Builds what AttachHGlobal takes: a 32-bit little-endian length, then the bytes themselves. The
// length is needed because a global block may be larger than what was asked for. The caller frees
// the block.
HGLOBAL BlockOf(const Bytes& b)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, b.size() + 4);
    auto* p = static_cast<unsigned char*>(GlobalLock(block));
    const Bytes length = U32(static_cast<uint32_t>(b.size()));
    std::memcpy(p, length.data(), 4);
    std::memcpy(p + 4, b.data(), b.size());
    GlobalUnlock(block);
    return block;
}

// The names come back in the order of the directory. The caller owns both the array and the
// strings in it, so each BSTR is freed after it is copied and the array last.
std::vector<tq::wstring> Names(ItqStream* s)
{
    CtqComPtr<ItqStream3> s3;
    s->QueryInterface(&s3);
    BSTR* names = nullptr;
    ULONG count = 0;
    EXPECT_EQ(s3->GetSubStreamNames(&names, &count), S_OK);
    std::vector<tq::wstring> out;
    for (ULONG i = 0; i < count; ++i) {
        // The length is taken from the BSTR, so a name with a null inside would not be cut short.
        out.emplace_back(names[i], SysStringLen(names[i]));
        SysFreeString(names[i]);
    }
    CoTaskMemFree(names);
    return out;
}

TEST(SubStreamDirectory, TheCommitOfOneSubStreamIsByteExact)
{
    Held<CtqMemoryStream> root(tqCreateMemoryStream(false));
    WriteBytes(root, {0xDE, 0xAD, 0xBE, 0xEF});
    // The test's reference ends with this statement. The sub-stream lives on because its parent
    // holds it for the commit.
    WriteBytes(Create(root, u"a"), {1, 2, 3});
    const Bytes committed = Committed(root);
    // 4 data + 13 header + 4 count + 4 name length + 1 name + 4 image length + 3 image + 16
    // signature + 8 offset = 57.
    EXPECT_EQ(committed.size(), 57u);
    EXPECT_EQ(committed, Fixture57());
}

TEST(SubStreamDirectory, LoadingWritableCutsTheStreamBackToItsData)
{
    Held<CtqMemoryStream> s(Loaded(Fixture57()));
    // The 53 bytes from the header on are taken off once the sub-stream is loaded, so that later
    // writes extend the data and a commit can append a fresh directory.
    EXPECT_EQ(s->GetSize(), 4u);
    EXPECT_EQ(AllBytes(s), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    ULONGLONG loaded = 0;
    // The loaded size still tells how long the stream was before the cut.
    s->GetLoadedSize(&loaded);
    EXPECT_EQ(loaded, 57u);
    EXPECT_EQ(AllBytes(Open(s, u"a")), (Bytes{1, 2, 3}));
    EXPECT_EQ(Open(s, u"b"), nullptr);
    EXPECT_EQ(s->LoadDirectory(TRUE), S_OK);  // once
    // Committed again, the same bytes come out.
    EXPECT_EQ(Committed(s), Fixture57());
}

TEST(SubStreamDirectory, LoadingNotWritableKeepsEveryByte)
{
    HGLOBAL block = BlockOf(Fixture57());
    {
        Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
        // Attached this way the stream is not writable, so its directory is read but stays in
        // place behind the data.
        ASSERT_EQ(s->AttachHGlobal(block), S_OK);
        EXPECT_EQ(s->GetSize(), 57u);
        EXPECT_EQ(AllBytes(Open(s, u"a")), (Bytes{1, 2, 3}));
        ULONGLONG dataEnd = 0;
        s->Seek(0, TQSTREAM_SEEK_DATAEND, &dataEnd);
        // The size counts the directory, 57 bytes; the data end leaves it out and is where the
        // stream's own 4 bytes stop. Code that wants only the data must stop there.
        EXPECT_EQ(dataEnd, 4u);
        EXPECT_EQ(s->DeleteSubStream(u"a"), E_FAIL);

        // A copy takes the data and the sub-streams, not the old directory as data.
        Held<CtqMemoryStream> copy(tqCreateMemoryStream(false));
        EXPECT_EQ(s->CopyTo(copy), S_OK);
        // Had CopyTo taken all 57 bytes as data, the copy would carry the old directory inside its
        // data and a second one behind it.
        EXPECT_EQ(Committed(copy), Fixture57());

        // New sub-streams are accepted but not stored: the stream is not writable.
        WriteBytes(Create(s, u"new"), {1});
        EXPECT_EQ(s->CommitDirectory(), S_OK);
        EXPECT_EQ(s->GetSize(), 57u);
    }
    // The test still owns the block, so it is freed after the stream that reads from it is gone.
    GlobalFree(block);
}

TEST(SubStreamDirectory, KeysAreOrderedByTheirBytes)
{
    Held<CtqMemoryStream> root(tqCreateMemoryStream(false));
    // Made in an order that is not the sorted one, so that a directory kept in order of creation
    // would fail.
    for (const char16_t* name : {u"b", u"a", u"ab", u"B"})
        WriteBytes(Create(root, name), Text("x"));
    // Upper case sorts first by byte value: B is 0x42, a is 0x61, b is 0x62. "ab" follows "a"
    // because a prefix comes before the longer name.
    EXPECT_EQ(Names(root), (std::vector<tq::wstring>{u"B", u"a", u"ab", u"b"}));
    const Bytes entry = U32(1) + Bytes{'x'};
    // The closing offset is 0 because the root has no data of its own and the directory starts at
    // its first byte.
    const Bytes expected = Header(1, 0, 0) + U32(4) + U32(1) + Text("B") + entry + U32(1) + Text("a") + entry + U32(2) +
                           Text("ab") + entry + U32(1) + Text("b") + entry + Signature() + U64(0);
    EXPECT_EQ(Committed(root), expected);
}

TEST(SubStreamDirectory, NamesWithTheSameAnsiFormAreOneSubStream)
{
    Held<CtqMemoryStream> root(tqCreateMemoryStream(false));
    // The key is the ANSI form of the name. Neither of these characters has one, so both names
    // fall together, and the second call must return the existing sub-stream instead of adding a
    // duplicate key.
    CtqComPtr<ItqStream> a = Create(root, u"x\u4e2d");
    CtqComPtr<ItqStream> b = Create(root, u"x\u4e8c");  // both "x "
    EXPECT_EQ(a.p, b.p);
    EXPECT_EQ(Create(root, u"x\u4e2d").p, a.p);  // and creating twice gives the same object
    EXPECT_EQ(Names(root), std::vector<tq::wstring>{u"x "});
}

TEST(SubStreamDirectory, ASubStreamWithSubStreamsOfItsOwn)
{
    Held<CtqMemoryStream> root(tqCreateMemoryStream(false));
    WriteBytes(root, Text("R"));
    CtqComPtr<ItqStream> s = Create(root, u"s");
    WriteBytes(s, Text("x"));
    WriteBytes(Create(s, u"t"), {7});
    s.Release();
    // The image of "s": its data, then its directory, whose trailer counts from the image's start.
    const Bytes image = Text("x") + Header(1, 0, 0) + U32(1) + U32(1) + Text("t") + U32(1) + Bytes{7} + Signature() + U64(1);
    // 1 data + 13 header + 4 count + 4 name length + 1 name + 4 image length + 1 image + 16
    // signature + 8 offset = 52, the image length that the root's entry has to state.
    ASSERT_EQ(image.size(), 52u);
    const Bytes expected = Text("R") + Header(1, 0, 0) + U32(1) + U32(1) + Text("s") + U32(52) + image + Signature() + U64(1);
    const Bytes committed = Committed(root);
    EXPECT_EQ(committed, expected);

    Held<CtqMemoryStream> loaded(Loaded(committed));
    CtqComPtr<ItqStream> ls = Open(loaded, u"s");
    ASSERT_NE(ls, nullptr);
    EXPECT_EQ(AllBytes(ls), Text("x"));
    EXPECT_EQ(AllBytes(Open(ls, u"t")), Bytes{7});
}

TEST(SubStreamDirectory, TwentyFourBytesOrLessAreNoDirectory)
{
    // Signature and offset make exactly 24 bytes, which leaves nothing in front of them that could
    // be a directory, even though the signature matches.
    const Bytes bareTrailer = Signature() + U64(0);
    for (const Bytes& b : {bareTrailer, Bytes(10, 1), Bytes()}) {
        Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
        // S_FALSE is still a success: the bytes are attached and all of them count as data.
        EXPECT_EQ(s->Attach(HeapCopy(b), static_cast<ULONG>(b.size()), false), S_FALSE);
        EXPECT_EQ(AllBytes(s), b);
        // Set to a wrong value first, so that the 0 below can only come from the call.
        ULONG count = 9;
        s->GetSubStreamCount(&count);
        EXPECT_EQ(count, 0u);
    }
}

TEST(SubStreamDirectory, CommitRunsOncePerFilling)
{
    Held<CtqMemoryStream> root(tqCreateMemoryStream(false));
    WriteBytes(root, {0xDE, 0xAD, 0xBE, 0xEF});
    WriteBytes(Create(root, u"a"), {1, 2, 3});
    ASSERT_EQ(root->CommitDirectory(), S_OK);
    EXPECT_EQ(root->GetSize(), 57u);
    // A sub-stream can still be made and written after the commit, but it comes too late to be
    // stored.
    WriteBytes(Create(root, u"b"), {4});
    EXPECT_EQ(root->CommitDirectory(), S_OK);  // writes nothing
    EXPECT_EQ(root->GetSize(), 57u);
    // Clear makes it fillable again.
    ASSERT_EQ(root->Clear(), S_OK);
    EXPECT_EQ(root->GetSize(), 0u);
    WriteBytes(root, {0xDE, 0xAD, 0xBE, 0xEF});
    WriteBytes(Create(root, u"a"), {1, 2, 3});
    EXPECT_EQ(Committed(root), Fixture57());
}

TEST(SubStreamDirectory, DeleteRewindAndCount)
{
    Held<CtqMemoryStream> root(tqCreateMemoryStream(false));
    CtqComPtr<ItqStream> a = Create(root, u"a");
    CtqComPtr<ItqStream> b = Create(a, u"b");
    WriteBytes(root, {1, 2});
    WriteBytes(a, {3});
    WriteBytes(b, {4, 5});
    // Goes down the whole tree: the positions were 2, 1 and 2 after the writes, and "b" is two
    // levels below the root.
    EXPECT_EQ(CtqStreamBase::RewindAll(root), S_OK);
    for (ItqStream* s : {static_cast<ItqStream*>(root.p), a.p, b.p}) {
        ULONGLONG pos = 9;
        s->Seek(0, TQSTREAM_SEEK_CUR, &pos);
        EXPECT_EQ(pos, 0u);
    }
    ULONG count = 0;
    root->GetSubStreamCount(&count);
    // The count covers direct sub-streams, so "b" below "a" is not in it.
    EXPECT_EQ(count, 1u);
    // Deleting a name that is not there is no error; S_FALSE tells it from a real deletion.
    EXPECT_EQ(root->DeleteSubStream(u"zz"), S_FALSE);
    EXPECT_EQ(root->DeleteSubStream(u"a"), S_OK);
    root->GetSubStreamCount(&count);
    EXPECT_EQ(count, 0u);
    // RewindAll left the root at position 0; this moves it back behind its two bytes before they
    // are handed out.
    root->Seek(0, TQSTREAM_SEEK_END, nullptr);
    EXPECT_EQ(Committed(root), (Bytes{1, 2}));  // bare data: no sub-streams, no directory
}

TEST(SubStreamDirectory, ASubStreamOutlivingItsRootRefusesToCommit)
{
    CtqComPtr<ItqStream> orphan;
    {
        Held<CtqMemoryStream> root(tqCreateMemoryStream(false));
        // The test's reference keeps the sub-stream alive past its root, so it must not rely on
        // the root still being there.
        orphan.Attach(CtqStreamBase::CreateSubStream(root, u"kept"));
        WriteBytes(orphan, {1});
    }
    CtqComPtr<ItqStream2> s2;
    orphan->QueryInterface(&s2);
    // Gives the orphan something to commit, so that the refusal below is not just the case of an
    // empty directory.
    WriteBytes(Create(orphan, u"child"), {2});
    // The commit needs the root and reports its absence. The orphan's own data is left as it was.
    EXPECT_EQ(s2->CommitDirectory(), E_UNEXPECTED);
    EXPECT_EQ(AllBytes(orphan), Bytes{1});
}

TEST(SubStreamDirectory, ADirectoryWrittenInTheOtherByteOrder)
{
    // The four bytes of a number with the highest first, the reverse of U32.
    auto be = [](uint32_t v) {
        return Bytes{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                     static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    };
    // The leading marker 1, in place of the 0 that Header writes, tells the loader to swap the
    // version, the count and the lengths. The names and data are plain bytes and stay as they are.
    const Bytes foreign = Bytes{0xDE, 0xAD, 0xBE, 0xEF} + Bytes{1} + be(1) + be(0) + be(0) + be(1) + be(1) + Text("a") +
                          be(3) + Bytes{1, 2, 3} + Signature() + U64(4);  // the trailer is raw
    Held<CtqMemoryStream> s(Loaded(foreign));
    EXPECT_EQ(AllBytes(s), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(AllBytes(Open(s, u"a")), (Bytes{1, 2, 3}));
}

// Directories that are not what they claim: each either is no directory (every byte stays data)
// or fails with a stream exception; none reads or allocates what is not there.
TEST(SubStreamDirectory, HostileDirectories)
{
    const Bytes head = Header(1, 0, 0);
    // Offsets count from the start of the stream. In "no room for a directory" the stream has 10
    // bytes before the trailer and the offset is 5, so 5 bytes remain where the header alone takes
    // 13. A count with the top bit set is taken as negative and loads as an empty directory, while
    // 0x7FFFFFFF is believed until the bytes run out.
    const struct {
        const char* name;
        Bytes bytes;
        HRESULT result;  // S_FALSE: no directory; S_OK: loaded; TQ_E_ENDOFSTREAM: end-of-stream thrown
        // What is left in the stream after the attempt. Entries read before a failure stay, hence
        // the 1 for "second entry cut".
        ULONG subStreams;
    } cases[] = {
        {"offset past the trailer", Bytes(10, 1) + Signature() + U64(100), S_FALSE, 0},
        {"offset of all ones", Bytes(10, 1) + Signature() + U64(~0ull), S_FALSE, 0},
        {"offset beyond 32 bits", Bytes(10, 1) + Signature() + U64(1ull << 40), S_FALSE, 0},
        {"no room for a directory", Bytes(10, 1) + Signature() + U64(5), S_FALSE, 0},
        {"wrong signature", head + U32(0) + Bytes(16, 0xAA) + U64(0), S_FALSE, 0},
        {"empty directory", head + U32(0) + Signature() + U64(0), S_OK, 0},
        {"negative count", head + U32(0x80000000u) + Signature() + U64(0), S_OK, 0},
        {"count beyond the bytes", head + U32(0x7FFFFFFF) + Signature() + U64(0), TQ_E_ENDOFSTREAM, 0},
        {"name past the end", head + U32(1) + U32(0xFFFFFF00u) + Bytes(8, 0) + Signature() + U64(0), TQ_E_ENDOFSTREAM, 0},
        {"image past the end", head + U32(1) + U32(1) + Text("a") + U32(1000) + Bytes{1, 2} + Signature() + U64(0),
         TQ_E_ENDOFSTREAM, 0},
        {"second entry cut", head + U32(2) + U32(1) + Text("a") + U32(1) + Bytes{1} + U32(5) + Text("ab") + Signature() +
                                 U64(0),
         TQ_E_ENDOFSTREAM, 1},
        {"header cut by the trailer", Bytes{0, 1, 0} + Signature() + U64(0), S_FALSE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
        // A value that no case expects, so a result that was never set cannot pass.
        HRESULT result = E_UNEXPECTED;
        try {
            result = s->Attach(HeapCopy(c.bytes), static_cast<ULONG>(c.bytes.size()), false);
        } catch (const CtqEndOfStreamException&) {
            result = TQ_E_ENDOFSTREAM;
        }
        EXPECT_EQ(result, c.result);
        ULONG count = 0;
        s->GetSubStreamCount(&count);
        EXPECT_EQ(count, c.subStreams);
        if (c.result == S_FALSE) {
            EXPECT_EQ(AllBytes(s), c.bytes);
        }
    }
}

TEST(SubStreamDirectory, NestingHasADepthLimit)
{
    // Hand-made: the creator no longer makes a tree deeper than the limit.
    Held<CtqMemoryStream> deepest(Loaded(Chain(CtqStreamBaseImp::kMaxDepth)));
    ULONG count = 0;
    deepest->GetSubStreamCount(&count);
    // One direct sub-stream; the rest of the chain hangs below it.
    EXPECT_EQ(count, 1u);
    // One level more makes the whole load throw, rather than giving a tree cut off at the limit.
    const Bytes tooDeep = Chain(CtqStreamBaseImp::kMaxDepth + 1);
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    EXPECT_THROW(s->Attach(HeapCopy(tooDeep), static_cast<ULONG>(tooDeep.size()), false), CtqStreamException);
}

// A commit never stores a tree that the loader refuses: a sub-stream below the deepest level
// that loads cannot be made.
TEST(SubStreamDirectory, SubStreamsAreMadeAsDeepAsTheyLoadAndNoDeeper)
{
    const ULONG levels = CtqStreamBaseImp::kMaxDepth;
    Held<CtqMemoryStream> root(tqCreateMemoryStream(false));
    WriteBytes(root, Text("R"));
    CtqComPtr<ItqStream> deepest = MakeChain(root, levels);
    ASSERT_NE(deepest, nullptr);

    CtqComPtr<ItqStream5> deepest5;
    deepest->QueryInterface(&deepest5);
    // The limit is checked for both kinds of storage, in memory and in a temporary file.
    for (DWORD flags : {0u, TQSTREAM_CREATE_TEMPFILE}) {
        CtqComPtr<ItqStream> refused;
        EXPECT_EQ(deepest5->CreateSubStreamEx(u"n", flags, &refused), E_INVALIDARG);
        EXPECT_EQ(refused, nullptr);
    }
    CtqComPtr<ItqStream> refused;
    EXPECT_EQ(deepest5->CreateSubStream(u"n", &refused), E_INVALIDARG);
    EXPECT_EQ(refused, nullptr);
    // The typed layer has no result code to return, so the same refusal arrives as null.
    EXPECT_EQ(CtqStreamBase::CreateSubStream(deepest, u"UnicodeStringStream"), nullptr);
    ULONG count = 9;
    // A refused creation must leave no half-made entry behind, or the commit below would store it.
    deepest5->GetSubStreamCount(&count);
    EXPECT_EQ(count, 0u);
    deepest5.Release();
    deepest.Release();

    // The tree still commits, to exactly the deepest chain that loads, and every level reads back.
    const Bytes committed = Committed(root);
    EXPECT_EQ(committed, Chain(levels));
    Held<CtqMemoryStream> loaded(Loaded(committed));
    EXPECT_EQ(AllBytes(loaded), Text("R"));
    CtqComPtr<ItqStream> last = CheckChain(loaded, levels);
    ASSERT_NE(last, nullptr);
    // A loaded stream at the deepest level refuses new sub-streams as well.
    EXPECT_EQ(CtqStreamBase::CreateSubStream(last, u"n"), nullptr);
}

// Copying a tree below a sub-stream adds its depth: the part that would lie too deep is refused,
// and what was copied above it still commits and loads.
TEST(SubStreamDirectory, CopyToRefusesToNestDeeperThanTheLimit)
{
    const ULONG levels = CtqStreamBaseImp::kMaxDepth;
    Held<CtqMemoryStream> source(tqCreateMemoryStream(false));
    // The bytes match the levels at which the streams will lie after the copy. With a limit of 8,
    // the source holds 7 and its chain 8 and 9. The destination is at level 7, so 8 just fits and
    // 9 is refused.
    const unsigned char first = static_cast<unsigned char>(levels - 1);
    WriteBytes(source, {first});
    MakeChain(source, 2, levels);  // holding levels, levels + 1

    Held<CtqMemoryStream> root(tqCreateMemoryStream(false));
    WriteBytes(root, Text("R"));
    CtqComPtr<ItqStream> at = MakeChain(root, levels - 2);
    ASSERT_NE(at, nullptr);
    CtqComPtr<ItqStream> destination = Create(at, u"n");  // at level levels - 1
    at.Release();
    // The error of the deepest part comes up through every level of the copy, but what was already
    // copied is not undone.
    EXPECT_EQ(source->CopyTo(destination), E_INVALIDARG);
    destination.Release();

    const Bytes committed = Committed(root);
    EXPECT_EQ(committed, Chain(levels));
    Held<CtqMemoryStream> loaded(Loaded(committed));
    CheckChain(loaded, levels);
}

// A destination whose sub-streams cannot be made, or cannot be written.
class CRefusingStream : public CtqMemoryStream {
public:
    // What creating a sub-stream returns while m_ReadOnlyChildren is false.
    HRESULT m_Refusal = STG_E_ACCESSDENIED;
    // When true, creation succeeds but hands out a child that refuses writes, which moves the
    // failure from making the sub-stream to filling it.
    bool m_ReadOnlyChildren = false;
    STDMETHOD(CreateSubStreamEx)(LPCWSTR name, DWORD flags, ItqStream** pp) override
    {
        if (!m_ReadOnlyChildren) {
            *pp = nullptr;
            return m_Refusal;
        }
        // Static, so that it stays valid for as long as a child refers to it; the child is
        // attached to zero bytes of it, read-only.
        static const unsigned char nothing[1] = {0};
        CtqMemoryStream* child = tqCreateMemoryStream(false);
        child->Attach(const_cast<unsigned char*>(nothing), 0, true);
        *pp = child;
        return S_OK;
    }
};

TEST(SubStreamDirectory, CopyToReportsItsFailures)
{
    Held<CtqMemoryStream> source(Loaded(Fixture57()));
    Held<CtqMemoryStream> copy(tqCreateMemoryStream(false));
    EXPECT_EQ(source->CopyTo(copy), S_OK);
    EXPECT_EQ(Committed(copy), Fixture57());

    Held<CTQComObject<CRefusingStream>> refusing(tqCreateObject<CRefusingStream>());
    // The result of the failed creation reaches the caller of CopyTo unchanged.
    EXPECT_EQ(source->CopyTo(refusing), STG_E_ACCESSDENIED);
    refusing->m_ReadOnlyChildren = true;
    EXPECT_EQ(source->CopyTo(refusing), E_OUTOFMEMORY);  // the sub-stream's copy could not write

    // A destination that is only an ItqStream.
    struct Plain : ItqStream {
        STDMETHOD(QueryInterface)(REFIID iid, void** pp) override
        {
            *pp = nullptr;
            // Offers nothing beyond ItqStream, so a query for an interface with sub-streams fails
            // as it would for a foreign implementation.
            if (iid == IID_IUnknown || iid == IID_ItqStream) {
                *pp = this;
                return S_OK;
            }
            return E_NOINTERFACE;
        }
        // The object is on the stack and must not delete itself, so the counts are constants and
        // never reach 0.
        STDMETHOD_(ULONG, AddRef)() override { return 2; }
        STDMETHOD_(ULONG, Release)() override { return 1; }
        STDMETHOD(Read)(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
        STDMETHOD(Write)(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
        STDMETHOD(Seek)(LONG, DWORD, ULONGLONG*) override { return E_NOTIMPL; }
        STDMETHOD(SetSize)(ULONGLONG) override { return E_NOTIMPL; }
        STDMETHOD(Commit)() override { return S_OK; }
    } plain;
    // Without the further interfaces the helpers give up with E_FAIL or null, whether such a
    // stream is the source, the destination or the parent.
    EXPECT_EQ(source->CopyTo(&plain), E_FAIL);
    EXPECT_EQ(CtqStreamBase::CopyTo(&plain, copy), E_FAIL);
    EXPECT_EQ(CtqStreamBase::OpenSubStream(&plain, u"a"), nullptr);
    EXPECT_EQ(CtqStreamBase::CreateSubStream(&plain, u"a"), nullptr);
}

}  // namespace
