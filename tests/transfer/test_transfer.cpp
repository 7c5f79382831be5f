/*
 * Checks a transfer library that describes clipboard formats, enumerates them over COM, keeps a
 * payload in a structured storage and makes temporary files. The enumerator tests drive one shared
 * position through Next, Skip and Reset, so the order of calls within a test matters. The storage
 * tests write through CtqHGlobalStorage, commit, and read the bytes back with ReadAll. References
 * taken on an enumerator that lives on the stack are given back before it goes out of scope.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <tqtransfer/tqtransfer.h>

namespace {

// Varies just the clipboard format. The medium is TYMED_ISTORAGE, not the default TYMED_HGLOBAL,
// so a test that finds it in a fetched entry knows that the medium was stored along with cfFormat.
CtqFORMATETC Format(CLIPFORMAT cf)
{
    return CtqFORMATETC(cf, TYMED_ISTORAGE);
}

TEST(FormatDescription, DefaultsAreTextContentEveryPageAndGlobalMemory)
{
    const CtqFORMATETC plain;
    EXPECT_EQ(plain.cfFormat, 1);
    EXPECT_EQ(plain.ptd, nullptr);
    EXPECT_EQ(plain.dwAspect, static_cast<DWORD>(DVASPECT_CONTENT));
    EXPECT_EQ(plain.lindex, -1);
    EXPECT_EQ(plain.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
    const CtqFORMATETC mine(0xC123, TYMED_ISTREAM);
    EXPECT_EQ(mine.cfFormat, 0xC123);
    EXPECT_EQ(mine.tymed, static_cast<DWORD>(TYMED_ISTREAM));
    EXPECT_EQ(mine.dwAspect, static_cast<DWORD>(DVASPECT_CONTENT));
    EXPECT_EQ(mine.lindex, -1);
}

TEST(FormatEnumerator, NextSkipAndResetWalkTheFormatsInOrder)
{
    CtqIEnumFORMATETC e(false);
    ASSERT_EQ(e.Add(Format(10)), S_OK);
    ASSERT_EQ(e.Add(Format(11)), S_OK);
    ASSERT_EQ(e.Add(Format(12)), S_OK);

    FORMATETC got[2] = {};
    ULONG fetched = 99;
    EXPECT_EQ(e.Next(2, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(got[0].cfFormat, 10);
    EXPECT_EQ(got[1].cfFormat, 11);
    EXPECT_EQ(got[1].tymed, static_cast<DWORD>(TYMED_ISTORAGE));
    // One format of three is left, so a request for two delivers it, reports 1 and answers
    // S_FALSE. By the same rule the request for zero below is S_OK even at the end.
    EXPECT_EQ(e.Next(2, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[0].cfFormat, 12);
    EXPECT_EQ(e.Next(0, nullptr, &fetched), S_OK);
    EXPECT_EQ(fetched, 0u);

    ASSERT_EQ(e.Reset(), S_OK);
    EXPECT_EQ(e.Skip(3), S_OK);
    EXPECT_EQ(e.Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    ASSERT_EQ(e.Reset(), S_OK);
    // One step too many fails as a whole: the position stays 0 instead of stopping at the end,
    // which is why the Next below still gets format 10.
    EXPECT_EQ(e.Skip(4), S_FALSE);
    EXPECT_EQ(e.m_Position, 0u);
    EXPECT_EQ(e.Skip(0xFFFFFFFFu), S_FALSE);  // no wrap-around
    EXPECT_EQ(e.Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].cfFormat, 10);
}

TEST(FormatEnumerator, TheTwentyFirstFormatIsRefused)
{
    CtqIEnumFORMATETC e(false);
    for (CLIPFORMAT cf = 1; cf <= 20; ++cf)
        ASSERT_EQ(e.Add(Format(cf)), S_OK);
    EXPECT_EQ(e.Add(Format(21)), E_OUTOFMEMORY);
    EXPECT_EQ(e.m_Count, 20u);
    FORMATETC all[21];
    ULONG fetched = 0;
    EXPECT_EQ(e.Next(21, all, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 20u);
    EXPECT_EQ(all[19].cfFormat, 20);
}

TEST(FormatEnumerator, AnswersItsTwoInterfacesAsOneObjectAndOffersNoClone)
{
    CtqIEnumFORMATETC e(false);
    void* unk = nullptr;
    void* enumerator = nullptr;
    ASSERT_EQ(e.QueryInterface(IID_IUnknown, &unk), S_OK);
    ASSERT_EQ(e.QueryInterface(IID_IEnumFORMATETC, &enumerator), S_OK);
    EXPECT_NE(unk, enumerator);
    EXPECT_EQ(unk, static_cast<IUnknown*>(static_cast<CtqIUnknown*>(&e)));
    EXPECT_EQ(enumerator, static_cast<IEnumFORMATETC*>(&e));
    // The first reference plus one for each successful QueryInterface. The two Release calls at
    // the end balance those two and bring the count back to 1.
    EXPECT_EQ(e.m_RefCount, 3u);
    // Starts as a non-null pointer, so the check below proves that a refused interface clears the
    // result. The clone pointer is set up the same way.
    void* other = &e;
    EXPECT_EQ(e.QueryInterface(IID_IStream, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    IEnumFORMATETC* clone = reinterpret_cast<IEnumFORMATETC*>(&e);
    EXPECT_EQ(e.Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(static_cast<IEnumFORMATETC*>(enumerator)->Release(), 2u);
    EXPECT_EQ(static_cast<IUnknown*>(unk)->Release(), 1u);
}

// Makes the deletion visible: the counter belongs to the test, so it can still be read after the
// last Release has destroyed the object.
class CountedEnumerator : public CtqIEnumFORMATETC {
public:
    explicit CountedEnumerator(int* destroyed) : m_Destroyed(destroyed) {}
    ~CountedEnumerator() override { ++*m_Destroyed; }

private:
    int* m_Destroyed;
};

TEST(FormatEnumerator, OneHandedOutIsFreedOnItsLastRelease)
{
    int destroyed = 0;
    IEnumFORMATETC* e = new CountedEnumerator(&destroyed);  // with its first reference
    e->AddRef();
    EXPECT_EQ(e->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(e->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

// ---------------------------------------------------------------------------------------------

std::string ReadAll(IStream* s)
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    // Goes back to the start because writing leaves the position at the end. The loop then takes
    // up to 16 bytes at a time until nothing comes, so "task blob" arrives as one piece of 9
    // bytes, and the position ends up behind the last byte.
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    std::string out;
    char buf[16];
    ULONG n = 0;
    while (s->Read(buf, sizeof buf, &n) == S_OK && n)
        out.append(buf, n);
    return out;
}

TEST(HGlobalStorage, APayloadCommittedReadsBackFromTheSameGlobalMemory)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
    ILockBytes* bytes = nullptr;
    // FALSE keeps the global memory alive when the lock bytes are released, so that the block can
    // be opened a second time below.
    ASSERT_EQ(CreateILockBytesOnHGlobal(block, FALSE, &bytes), S_OK);
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                           &storage),
              S_OK);
    {
        CtqHGlobalStorage payload(storage);  // takes over the reference
        EXPECT_EQ(payload.GetStorage(), storage);
        IStream* contents = payload.GetContentsStream();
        ASSERT_NE(contents, nullptr);
        // A second request while the stream is held gives the held one.
        EXPECT_EQ(payload.GetContentsStream(), contents);
        ASSERT_EQ(contents->Write("task blob", 9, nullptr), S_OK);
        IStream* extra = nullptr;
        ASSERT_EQ(storage->CreateStream(u"Extra", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &extra), S_OK);
        ASSERT_EQ(extra->Write("more", 4, nullptr), S_OK);
        extra->Release();
        ASSERT_EQ(payload.Commit(), S_OK);

        // After the commit the stream is opened again, not made anew.
        IStream* reopened = payload.GetContentsStream();
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(ReadAll(reopened), "task blob");
        // ReadAll left the position behind the ninth byte, so this appends and the stream becomes
        // "task blob!".
        ASSERT_EQ(reopened->Write("!", 1, nullptr), S_OK);
    }  // the destructor commits the held stream and the storage
    bytes->Release();

    ILockBytes* again = nullptr;
    // TRUE hands the block to these lock bytes, whose last release frees it; hence no GlobalFree.
    ASSERT_EQ(CreateILockBytesOnHGlobal(block, TRUE, &again), S_OK);
    IStorage* read = nullptr;
    ASSERT_EQ(StgOpenStorageOnILockBytes(again, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &read), S_OK);
    for (const auto& [name, text] : {std::pair{u"Contents", "task blob!"}, std::pair{u"Extra", "more"}}) {
        IStream* s = nullptr;
        ASSERT_EQ(read->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
        EXPECT_EQ(ReadAll(s), text);
        s->Release();
    }
    read->Release();
    again->Release();
}

TEST(HGlobalStorage, WithoutAStorageItMakesItsOwnInMemory)
{
    CtqHGlobalStorage payload;
    ASSERT_NE(payload.GetStorage(), nullptr);
    IStream* contents = payload.GetContentsStream();
    ASSERT_NE(contents, nullptr);
    ASSERT_EQ(contents->Write("abc", 3, nullptr), S_OK);
    ASSERT_EQ(payload.Commit(), S_OK);
    STATSTG st;
    ASSERT_EQ(payload.GetStorage()->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STORAGE));
    EXPECT_EQ(ReadAll(payload.GetContentsStream()), "abc");
}

// ---------------------------------------------------------------------------------------------

TEST(TempFileName, MakesAnEmptyFileWithAUniqueNameInTheTemporaryFolder)
{
    WCHAR temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const tq::wstring first = tqGetTempFileName(u"TQS", u"");
    const tq::wstring second = tqGetTempFileName(u"TQS", u"");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.compare(0, tq::wstring(temp).size(), temp), 0) << tq::ToUtf8(first);
    // GetTempPathW ends the path with a backslash, so the prefix begins right at its length.
    EXPECT_EQ(first.compare(tq::wstring(temp).size(), 3, u"TQS"), 0) << tq::ToUtf8(first);
    HANDLE f = CreateFileW(first.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(f, nullptr), 0u);
    CloseHandle(f);

    // A folder of the caller's; one that does not exist gives no name.
    const tq::wstring folder = tq::wstring(temp) + u"mine";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const tq::wstring inFolder = tqGetTempFileName(u"ab", folder);
    // Given without a trailing backslash, the folder gets one before the prefix: the 3 added
    // characters are the backslash and the two letters.
    EXPECT_EQ(inFolder.compare(0, folder.size() + 3, folder + u"\\ab"), 0) << tq::ToUtf8(inFolder);
    EXPECT_NE(GetFileAttributesW(inFolder.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(tqGetTempFileName(u"ab", folder + u"\\missing"), u"");
}

}  // namespace
