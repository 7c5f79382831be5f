/*
 * Exercises structured storage kept in global memory: creating, committing, reverting, copying and
 * reopening storages, and refusing damaged bytes. The fixture wraps a global block in lock bytes,
 * a storage is created or opened on those, and the test then looks at the raw block or at a second
 * storage opened from its bytes. Helpers release the elements they open, since an element still
 * open cannot be opened again. The later tests assemble the byte image by hand, so that single
 * fields can be made wrong.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <objbase.h>
#include <objidl.h>
#include <windows.h>

namespace {

// Changes made under this mode stay out of the lock bytes until Commit on the root; releasing
// without it drops them.
constexpr DWORD kTransactedCreate = STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kElement = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Takes a copy, so a snapshot stays as it was while the storage goes on writing to the block.
std::vector<uint8_t> BytesOf(HGLOBAL h)
{
    std::vector<uint8_t> out(GlobalSize(h));
    if (!out.empty()) {
        std::memcpy(out.data(), GlobalLock(h), out.size());
        GlobalUnlock(h);
    }
    return out;
}

HGLOBAL BlockOf(const std::vector<uint8_t>& bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!bytes.empty()) {
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
    }
    return h;
}

// Lock bytes over a block the fixture frees.
class StorageTest : public ::testing::Test {
protected:
    // The lock bytes go first because they refer to the blocks. They were created with FALSE, so
    // their Release leaves the blocks alone and each one is freed once, here.
    void TearDown() override
    {
        for (ILockBytes* lb : m_Bytes)
            lb->Release();
        for (HGLOBAL h : m_Blocks)
            GlobalFree(h);
    }
    // May be called again for the same block; every call makes a separate lock bytes object. The
    // fixture releases it, so a test must not.
    ILockBytes* Bytes(HGLOBAL h)
    {
        ILockBytes* lb = nullptr;
        EXPECT_EQ(CreateILockBytesOnHGlobal(h, FALSE, &lb), S_OK);
        m_Bytes.push_back(lb);
        return lb;
    }
    HGLOBAL Block(const std::vector<uint8_t>& bytes = {})
    {
        HGLOBAL h = BlockOf(bytes);
        m_Blocks.push_back(h);
        return h;
    }
    // Opens a private copy of the bytes in a new block, so a storage still open on the original is
    // not disturbed and the result shows just what the bytes hold.
    HRESULT Open(const std::vector<uint8_t>& bytes, IStorage** out, DWORD mode = STGM_READ | STGM_SHARE_EXCLUSIVE)
    {
        return StgOpenStorageOnILockBytes(Bytes(Block(bytes)), nullptr, mode, nullptr, 0, out);
    }

private:
    std::vector<ILockBytes*> m_Bytes;
    std::vector<HGLOBAL> m_Blocks;
};

// STGM_CREATE replaces a stream of the same name. The stream is released before returning, which
// frees the name to be opened again.
void WriteText(IStorage* stg, const char16_t* name, const std::string& text)
{
    IStream* s = nullptr;
    ASSERT_EQ(stg->CreateStream(name, kElement | STGM_CREATE, 0, 0, &s), S_OK);
    ULONG n = 0;
    ASSERT_EQ(s->Write(text.data(), static_cast<ULONG>(text.size()), &n), S_OK);
    EXPECT_EQ(n, text.size());
    s->Release();
}

std::string ReadText(IStorage* stg, const char16_t* name)
{
    IStream* s = nullptr;
    if (stg->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s) != S_OK)
        return "<missing>";
    std::string out;
    // At 7 bytes a time, a text such as "payload bytes" (13) takes reads of 7 and 6 before a count
    // of 0 ends the loop, so the stream's position is exercised too.
    char buf[7];
    ULONG n = 0;
    while (s->Read(buf, sizeof buf, &n) == S_OK && n)
        out.append(buf, n);
    s->Release();
    return out;
}

std::vector<std::u16string> Names(IStorage* stg)
{
    std::vector<std::u16string> names;
    IEnumSTATSTG* e = nullptr;
    EXPECT_EQ(stg->EnumElements(0, nullptr, 0, &e), S_OK);
    STATSTG st;
    ULONG n = 0;
    // The enumerator allocates each name and the caller frees it, so it is copied into the list
    // first. Storages get a trailing slash, which tells a storage Sub from a stream Sub.
    while (e->Next(1, &st, &n) == S_OK && n == 1) {
        names.push_back(std::u16string(st.pwcsName) + (st.type == STGTY_STORAGE ? u"/" : u""));
        CoTaskMemFree(st.pwcsName);
    }
    e->Release();
    return names;
}

TEST_F(StorageTest, ATransactedPayloadIsInTheBlockOnlyAfterCommitAndReadsBackByName)
{
    HGLOBAL h = Block();
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(Bytes(h), kTransactedCreate, 0, &stg), S_OK);
    const std::vector<uint8_t> empty = BytesOf(h);
    ASSERT_FALSE(empty.empty());  // the new storage is written at once

    WriteText(stg, u"Contents", "payload bytes");
    IStorage* sub = nullptr;
    ASSERT_EQ(stg->CreateStorage(u"Sub", kElement, 0, 0, &sub), S_OK);
    WriteText(sub, u"Inner", "inner");
    sub->Release();
    EXPECT_EQ(BytesOf(h), empty);

    ASSERT_EQ(stg->Commit(STGC_ONLYIFCURRENT), S_OK);
    WriteText(stg, u"Late", "not committed");
    stg->Release();

    // Reopened from the same global memory: the committed streams, nothing of the rest.
    IStorage* again = nullptr;
    ASSERT_EQ(StgOpenStorageOnILockBytes(Bytes(h), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &again), S_OK);
    EXPECT_EQ(Names(again), (std::vector<std::u16string>{u"Contents", u"Sub/"}));
    EXPECT_EQ(ReadText(again, u"CONTENTS"), "payload bytes");  // names ignore case
    IStorage* inner = nullptr;
    ASSERT_EQ(again->OpenStorage(u"Sub", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &inner), S_OK);
    EXPECT_EQ(ReadText(inner, u"Inner"), "inner");
    inner->Release();
    again->Release();
}

TEST_F(StorageTest, RevertGoesBackToTheLastCommitAndRevertsOpenElements)
{
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(Bytes(Block()), kTransactedCreate, 0, &stg), S_OK);
    WriteText(stg, u"Kept", "1");
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    WriteText(stg, u"Dropped", "2");
    IStream* open = nullptr;
    // Held open across Revert to show that the object is cut off: reading it gives STG_E_REVERTED
    // even though Kept itself survives. It is released before ReadText opens the name exclusively.
    ASSERT_EQ(stg->OpenStream(u"Kept", nullptr, kElement, 0, &open), S_OK);

    ASSERT_EQ(stg->Revert(), S_OK);
    EXPECT_EQ(Names(stg), (std::vector<std::u16string>{u"Kept"}));
    char c;
    ULONG n = 0;
    EXPECT_EQ(open->Read(&c, 1, &n), STG_E_REVERTED);
    open->Release();
    EXPECT_EQ(ReadText(stg, u"Kept"), "1");
    stg->Release();
}

TEST_F(StorageTest, ADirectRootWritesOnCommitAndOnItsLastRelease)
{
    HGLOBAL h = Block();
    IStorage* stg = nullptr;
    // Without STGM_TRANSACTED the root needs no Commit: the stream's own Commit brings the block
    // up to date, and so does the last Release of the root.
    ASSERT_EQ(StgCreateDocfileOnILockBytes(Bytes(h), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg), S_OK);
    IStream* s = nullptr;
    ASSERT_EQ(stg->CreateStream(u"A", kElement, 0, 0, &s), S_OK);
    ASSERT_EQ(s->Write("xy", 2, nullptr), S_OK);
    ASSERT_EQ(s->Commit(STGC_DEFAULT), S_OK);
    {
        IStorage* peek = nullptr;
        ASSERT_EQ(Open(BytesOf(h), &peek), S_OK);
        EXPECT_EQ(ReadText(peek, u"A"), "xy");
        peek->Release();
    }
    // Continues at position 2, after "xy", and no Commit follows, so the "xyz" found later can
    // only have been written by the releases.
    ASSERT_EQ(s->Write("z", 1, nullptr), S_OK);
    s->Release();
    stg->Release();
    IStorage* after = nullptr;
    ASSERT_EQ(Open(BytesOf(h), &after), S_OK);
    EXPECT_EQ(ReadText(after, u"A"), "xyz");
    after->Release();
}

TEST_F(StorageTest, ElementRules)
{
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(Bytes(Block()), kTransactedCreate, 0, &stg), S_OK);
    // Stays open through the whole table, which is what the access-denied rows on Held depend on.
    IStream* held = nullptr;
    ASSERT_EQ(stg->CreateStream(u"Held", kElement, 0, 0, &held), S_OK);
    WriteText(stg, u"Other", "o");

    IStream* s = nullptr;
    // The calls run while the array is being initialised, in row order; the loop only compares
    // afterwards. The rows share stg and s, so a row that succeeded could change the state for
    // those below it. Lookups ignore case: "held" and "HELD" both meet the open Held. The 32-unit
    // name is 26 letters and 6 digits.
    const struct {
        const char* what;
        HRESULT got;
        HRESULT want;
    } cases[] = {
        {"create existing", stg->CreateStream(u"Other", kElement, 0, 0, &s), STG_E_FILEALREADYEXISTS},
        {"replace an open one", stg->CreateStream(u"Held", kElement | STGM_CREATE, 0, 0, &s), STG_E_ACCESSDENIED},
        {"open an open one", stg->OpenStream(u"held", nullptr, kElement, 0, &s), STG_E_ACCESSDENIED},
        {"not exclusive", stg->OpenStream(u"Other", nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, 0, &s), STG_E_INVALIDFLAG},
        {"transacted stream", stg->CreateStream(u"T", kElement | STGM_TRANSACTED, 0, 0, &s), STG_E_INVALIDFLAG},
        {"missing", stg->OpenStream(u"Nothing", nullptr, kElement, 0, &s), STG_E_FILENOTFOUND},
        {"no out pointer", stg->OpenStorage(u"Other", nullptr, kElement, nullptr, 0, nullptr), STG_E_INVALIDPOINTER},
        {"empty name", stg->CreateStream(u"", kElement, 0, 0, &s), STG_E_INVALIDNAME},
        {"32 units", stg->CreateStream(u"abcdefghijklmnopqrstuvwxyz012345", kElement, 0, 0, &s), STG_E_INVALIDNAME},
        {"a separator", stg->CreateStream(u"a\\b", kElement, 0, 0, &s), STG_E_INVALIDNAME},
        {"destroy an open one", stg->DestroyElement(u"Held"), STG_E_ACCESSDENIED},
        {"rename onto another", stg->RenameElement(u"Other", u"HELD"), STG_E_ACCESSDENIED},
        {"destroy missing", stg->DestroyElement(u"Nothing"), STG_E_FILENOTFOUND},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(s, nullptr);
    IStorage* wrong = nullptr;
    // Other exists, but as a stream, so asking for a storage of that name finds nothing.
    EXPECT_EQ(stg->OpenStorage(u"Other", nullptr, kElement, nullptr, 0, &wrong), STG_E_FILENOTFOUND);

    // 31 units is the longest name; renaming and destroying change the listing.
    WriteText(stg, u"abcdefghijklmnopqrstuvwxyz01234", "long");
    ASSERT_EQ(stg->RenameElement(u"Other", u"Renamed"), S_OK);
    // Destroying Held was refused while it was open; the same call succeeds once this reference is
    // gone.
    held->Release();
    ASSERT_EQ(stg->DestroyElement(u"Held"), S_OK);
    EXPECT_EQ(Names(stg), (std::vector<std::u16string>{u"abcdefghijklmnopqrstuvwxyz01234", u"Renamed"}));
    EXPECT_EQ(ReadText(stg, u"Renamed"), "o");
    stg->Release();
}

TEST_F(StorageTest, AReadOnlyRootRefusesChanges)
{
    HGLOBAL h = Block();
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(Bytes(h), kTransactedCreate, 0, &stg), S_OK);
    WriteText(stg, u"A", "a");
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();

    IStorage* ro = nullptr;
    ASSERT_EQ(Open(BytesOf(h), &ro), S_OK);
    IStream* s = nullptr;
    EXPECT_EQ(ro->CreateStream(u"B", kElement, 0, 0, &s), STG_E_ACCESSDENIED);
    // Asking for write access to an element fails at open under a read-only root. A read-only open
    // succeeds, and then Write is what refuses.
    EXPECT_EQ(ro->OpenStream(u"A", nullptr, kElement, 0, &s), STG_E_ACCESSDENIED);
    ASSERT_EQ(ro->OpenStream(u"A", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
    EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
    s->Release();
    EXPECT_EQ(ro->DestroyElement(u"A"), STG_E_ACCESSDENIED);
    ro->Release();
}

TEST_F(StorageTest, CopyToAndMoveElementToCarryTheWholeTree)
{
    IStorage* src = nullptr;
    IStorage* dst = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(Bytes(Block()), kTransactedCreate, 0, &src), S_OK);
    ASSERT_EQ(StgCreateDocfileOnILockBytes(Bytes(Block()), kTransactedCreate, 0, &dst), S_OK);
    const CLSID cls = tq::MakeGuid("12345678-1234-1234-1234-123456789ABC");
    ASSERT_EQ(src->SetClass(cls), S_OK);
    WriteText(src, u"S1", "one");
    IStorage* sub = nullptr;
    ASSERT_EQ(src->CreateStorage(u"Sub", kElement, 0, 0, &sub), S_OK);
    WriteText(sub, u"S2", "two");
    sub->Release();

    // Interfaces in this list are left out of the copy, so the first CopyTo leaves S1 behind. The
    // second runs over a target that already has Sub and ends with one Sub, not two.
    const IID noStreams[] = {IID_IStream};
    ASSERT_EQ(src->CopyTo(1, noStreams, nullptr, dst), S_OK);
    EXPECT_EQ(Names(dst), (std::vector<std::u16string>{u"Sub/"}));
    ASSERT_EQ(src->CopyTo(0, nullptr, nullptr, dst), S_OK);
    EXPECT_EQ(Names(dst), (std::vector<std::u16string>{u"S1", u"Sub/"}));
    STATSTG st;
    ASSERT_EQ(dst->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_TRUE(IsEqualGUID(st.clsid, cls));

    ASSERT_EQ(src->MoveElementTo(u"S1", dst, u"Moved", STGMOVE_MOVE), S_OK);
    EXPECT_EQ(Names(src), (std::vector<std::u16string>{u"Sub/"}));
    EXPECT_EQ(ReadText(dst, u"Moved"), "one");
    // Copying a storage into itself takes what was there before the copy began.
    ASSERT_EQ(src->CopyTo(0, nullptr, nullptr, src), S_OK);
    EXPECT_EQ(Names(src), (std::vector<std::u16string>{u"Sub/"}));
    src->Release();
    dst->Release();
}

TEST_F(StorageTest, CreatingNeedsWriteAccessAndCreateOverExistingBytes)
{
    HGLOBAL h = Block({1, 2, 3});
    IStorage* stg = nullptr;
    // Three bytes that are no storage still count as existing content: without STGM_CREATE the
    // call refuses to overwrite them. The next two calls fail on their flags, one for lacking
    // write access, the other for STGM_DELETEONRELEASE.
    EXPECT_EQ(StgCreateDocfileOnILockBytes(Bytes(h), STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg),
              STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(StgCreateDocfileOnILockBytes(Bytes(h), STGM_CREATE | STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stg),
              STG_E_INVALIDFLAG);
    EXPECT_EQ(StgCreateDocfileOnILockBytes(Bytes(h), kTransactedCreate | STGM_DELETEONRELEASE, 0, &stg), STG_E_INVALIDFLAG);
    EXPECT_EQ(stg, nullptr);
    ASSERT_EQ(StgCreateDocfileOnILockBytes(Bytes(h), kTransactedCreate, 0, &stg), S_OK);
    // Released without a Commit, yet the block opens as an empty storage, because creation itself
    // writes the initial image.
    stg->Release();
    ASSERT_EQ(Open(BytesOf(h), &stg), S_OK);
    EXPECT_TRUE(Names(stg).empty());
    stg->Release();
}

TEST_F(StorageTest, StorageNestingStopsAtTheFormatsDepth)
{
    HGLOBAL h = Block();
    IStorage* root = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(Bytes(h), kTransactedCreate, 0, &root), S_OK);
    // Entry 0 is the root and the last entry the deepest storage, so the loop ends with 33 entries
    // for 32 levels below the root. Releasing runs from the back, children before parents.
    std::vector<IStorage*> chain{root};
    for (int depth = 1; depth <= 32; ++depth) {
        IStorage* next = nullptr;
        ASSERT_EQ(chain.back()->CreateStorage(u"d", kElement, 0, 0, &next), S_OK) << depth;
        chain.push_back(next);
    }
    IStorage* tooDeep = nullptr;
    EXPECT_EQ(chain.back()->CreateStorage(u"d", kElement, 0, 0, &tooDeep), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->Release();
    // The deepest tree the format holds reads back.
    IStorage* again = nullptr;
    ASSERT_EQ(Open(BytesOf(h), &again), S_OK);
    again->Release();
}

// ---------------------------------------------------------------------------------------------
// Hostile bytes.

struct Image {
    // Holds the body alone, without signature or size. Nothing here is checked, so the methods can
    // also build images the reader must refuse.
    std::vector<uint8_t> b;
    void U8(uint8_t v) { b.push_back(v); }
    void U16(uint16_t v)
    {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    // A storage header takes 24 bytes: 20 zeros and the entry count. The caller must append that
    // many entries itself, each a Name followed by its content.
    void Storage(uint32_t count)
    {
        for (int i = 0; i < 20; ++i)
            U8(0);  // class and state bits
        U32(count);
    }
    // Kind 1 starts a storage and 2 a stream. The length is one byte counting UTF-16 units, not
    // bytes.
    void Name(const std::u16string& name, uint8_t kind)
    {
        U8(kind);
        U8(static_cast<uint8_t>(name.size()));
        for (char16_t c : name)
            U16(c);
    }
    void Stream(const std::u16string& name, const std::string& data)
    {
        Name(name, 2);
        U32(static_cast<uint32_t>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
    }
    // The signature and the body size in front of the body built so far.
    std::vector<uint8_t> Framed(int64_t sizeDelta = 0) const
    {
        Image out;
        for (char c : std::string("TQSTOR01"))
            out.U8(static_cast<uint8_t>(c));
        // sizeDelta makes the stated length differ from the real one. A 24-byte body with a delta
        // of 1 claims 25; with 0xFFFFFFF0 - 24 it claims 0xFFFFFFF0. The sum is made in 64 bits,
        // then cut to 32.
        out.U32(static_cast<uint32_t>(static_cast<int64_t>(b.size()) + sizeDelta));
        out.b.insert(out.b.end(), b.begin(), b.end());
        return out.b;
    }
};

TEST_F(StorageTest, AWellFormedImageOfOurOwnReadsBack)
{
    Image img;
    img.Storage(2);
    img.Stream(u"A", "abc");
    img.Name(u"B", 1);
    img.Storage(1);
    img.Stream(u"C", "");
    IStorage* stg = nullptr;
    ASSERT_EQ(Open(img.Framed(), &stg), S_OK);
    EXPECT_EQ(Names(stg), (std::vector<std::u16string>{u"A", u"B/"}));
    EXPECT_EQ(ReadText(stg, u"A"), "abc");
    stg->Release();
}

TEST_F(StorageTest, BadBytesGiveAFailureCode)
{
    auto image = [](auto build, int64_t sizeDelta = 0) {
        Image img;
        build(img);
        return img.Framed(sizeDelta);
    };
    std::vector<uint8_t> deep;
    {
        // The root plus 33 nested storages, the innermost with a count of 0. Apart from being one
        // level deeper than the 32 that CreateStorage allows, the image is well formed.
        Image img;
        img.Storage(1);
        for (int i = 0; i < 33; ++i) {
            img.Name(u"d", 1);
            img.Storage(i == 32 ? 0 : 1);
        }
        deep = img.Framed();
    }
    // Bytes without the signature give STG_E_FILEALREADYEXISTS; a right signature with a bad body
    // gives STG_E_DOCFILECORRUPT. The foreign row is 12 bytes, as long as signature and size
    // together, so it is not refused for being short. In the unknown-kind row, index 24 is the
    // first byte after the root's header: the kind of its first entry.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        HRESULT want;
    } cases[] = {
        {"empty", {}, STG_E_FILEALREADYEXISTS},
        {"foreign", {'n', 'o', 't', ' ', 'o', 'u', 'r', 's', 0, 0, 0, 0}, STG_E_FILEALREADYEXISTS},
        {"body beyond the bytes", image([](Image& i) { i.Storage(0); }, 1), STG_E_DOCFILECORRUPT},
        {"body size near 4 GiB", image([](Image& i) { i.Storage(0); }, 0xFFFFFFF0ll - 24), STG_E_DOCFILECORRUPT},
        {"bytes after the root", image([](Image& i) { i.Storage(0), i.U8(0); }), STG_E_DOCFILECORRUPT},
        {"count beyond the bytes", image([](Image& i) { i.Storage(0xFFFFFFFFu); }), STG_E_DOCFILECORRUPT},
        {"stream beyond the bytes", image([](Image& i) { i.Storage(1), i.Name(u"A", 2), i.U32(0x7FFFFFFF); }),
         STG_E_DOCFILECORRUPT},
        {"unknown kind", image([](Image& i) { i.Storage(1), i.Stream(u"A", "x"), i.b[24] = 3; }), STG_E_DOCFILECORRUPT},
        {"empty name", image([](Image& i) { i.Storage(1), i.Stream(u"", "x"); }), STG_E_DOCFILECORRUPT},
        {"name of 32", image([](Image& i) { i.Storage(1), i.Stream(std::u16string(32, u'a'), "x"); }),
         STG_E_DOCFILECORRUPT},
        {"separator in a name", image([](Image& i) { i.Storage(1), i.Stream(u"a/b", "x"); }), STG_E_DOCFILECORRUPT},
        {"zero in a name", image([](Image& i) { i.Storage(1), i.Stream(std::u16string(u"a\0b", 3), "x"); }),
         STG_E_DOCFILECORRUPT},
        {"two of one name", image([](Image& i) { i.Storage(2), i.Stream(u"a", "1"), i.Stream(u"A", "2"); }),
         STG_E_DOCFILECORRUPT},
        {"33 storages deep", deep, STG_E_DOCFILECORRUPT},
    };
    for (const auto& c : cases) {
        IStorage* stg = nullptr;
        EXPECT_EQ(Open(c.bytes, &stg), c.want) << c.what;
        EXPECT_EQ(stg, nullptr) << c.what;
    }

    // Every cut of a good image is refused, never read beyond its end.
    Image good;
    good.Storage(2);
    good.Stream(u"A", "abc");
    good.Name(u"B", 1);
    good.Storage(1);
    good.Stream(u"C", "de");
    const std::vector<uint8_t> full = good.Framed();
    // The image is 85 bytes, 12 of frame and 73 of body, so n runs from 0 to 84. Any failure code
    // is accepted, because cuts inside the signature and cuts in the body need not give the same
    // one.
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(n));
        IStorage* stg = nullptr;
        EXPECT_TRUE(FAILED(Open(cut, &stg))) << n;
        EXPECT_EQ(stg, nullptr);
    }
}

}  // namespace
