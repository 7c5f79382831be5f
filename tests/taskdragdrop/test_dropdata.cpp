// The drag object: which formats each kind of drag offers and lists, the storage that carries the
// object's address (exactly 8 bytes, the same by GetData and GetDataHere, whatever medium was
// asked), text refused without an element that has a text form, the receiver's operations, the
// references it holds and its time as a live drag object.
#include <cstring>

#include "common.h"

namespace {

using namespace taskdragdrop;

// A new drag object, emptied and released when it goes.
struct Object {
    Object() { data.Attach(tqCreateObject<CvxwDropData>()); }
    // The destructor body runs before the data member is destroyed, so the drag's hold on the
    // block ends and its live registration is gone even when an ASSERT leaves the test early.
    ~Object() { data->ClearLists(); }
    CvxwDropData* operator->() { return data.get(); }
    CtqComPtr<CTQComObject<CvxwDropData>> data;
};

// The format is cast because CLIPFORMAT is 16 bits wide. A lindex of -1 with DVASPECT_CONTENT asks
// for the whole content.
FORMATETC Format(UINT format, DWORD tymed = TYMED_HGLOBAL)
{
    return FORMATETC{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, tymed};
}

// The result keeps the enumerator's order and any duplicates, so comparing it with a vector checks
// both. If the enumerator cannot be had, the failure is recorded and the result is empty.
std::vector<UINT> Listed(CvxwDropData* data)
{
    std::vector<UINT> out;
    CtqComPtr<IEnumFORMATETC> list;
    EXPECT_EQ(data->EnumFormatEtc(1, &list), S_OK);
    FORMATETC entry{};
    ULONG fetched = 0;
    while (list && list->Next(1, &entry, &fetched) == S_OK && fetched == 1) {
        EXPECT_EQ(entry.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
        EXPECT_EQ(entry.dwAspect, static_cast<DWORD>(DVASPECT_CONTENT));
        EXPECT_EQ(entry.lindex, -1);
        EXPECT_EQ(entry.ptd, nullptr);
        out.push_back(entry.cfFormat);
    }
    return out;
}

// The bytes of the "Contents" stream of the storage in the medium (the medium is released).
std::vector<uint8_t> ContentsOf(STGMEDIUM& medium)
{
    std::vector<uint8_t> bytes;
    EXPECT_EQ(medium.tymed, static_cast<DWORD>(TYMED_ISTORAGE));
    // The medium's handles share a union, so pstg may be read only once tymed says that it is a
    // storage.
    if (medium.tymed != TYMED_ISTORAGE || !medium.pstg)
        return bytes;
    IStorage* held = medium.pstg;
    // ReleaseStgMedium drops the medium's reference to the storage. Without this extra one the
    // storage could be gone before its stream is read.
    held->AddRef();
    ReleaseStgMedium(&medium);
    CtqHGlobalStorage storage(held);
    IStream* contents = storage.GetContentsStream();
    EXPECT_NE(contents, nullptr);
    if (!contents)
        return bytes;
    STATSTG stat{};
    EXPECT_EQ(contents->Stat(&stat, STATFLAG_NONAME), S_OK);
    // The size comes from the stream itself, so a record of 9 bytes gives a vector of 9 and fails
    // the comparison with the 8 expected, instead of being cut to fit.
    bytes.resize(static_cast<size_t>(stat.cbSize.QuadPart));
    ULONG read = 0;
    if (!bytes.empty()) {
        EXPECT_EQ(contents->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
    }
    return bytes;
}

// TEST_F takes its suite name from the class, so the empty class keeps these tests apart from
// those run on DragTest directly.
class DropDataTest : public DragTest {};

// What a drag accepts in QueryGetData and what it enumerates are separate answers. A copy block
// accepts formats 0 and 2 but lists 0 alone, and a record without a command accepts format 2 and
// lists nothing.
TEST_F(DropDataTest, EachDragKindOffersAndListsItsFormats)
{
    CvxwEBlock* block = Insert(u"A");
    ASSERT_NE(block, nullptr);
    // The two records differ in their first 16 bytes: a 1 at the front makes format 3 available,
    // while a value in the last four bytes alone does not.
    const BYTE command[20] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9};
    BYTE zeroCommand[20] = {};
    zeroCommand[16] = 7;  // only the last word set: no command
    struct Case {
        const char* name;
        std::function<void(CvxwDropData&)> init;
        std::array<bool, 4> offered;  // formats 0..3
        std::vector<int> listed;      // indexes into the formats
    };
    const std::vector<Case> cases = {
        {"copy block", [&](CvxwDropData& d) { d.InitForBlock(task.get(), block); }, {true, false, true, false}, {0}},
        {"move block", [&](CvxwDropData& d) { d.InitForMoveBlock(task.get(), block); }, {false, true, true, false}, {1}},
        {"record", [&](CvxwDropData& d) { d.InitForRecord(task.get(), command); }, {false, false, true, true}, {3}},
        {"record without command", [&](CvxwDropData& d) { d.InitForRecord(task.get(), zeroCommand); },
         {false, false, true, false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object object;
        c.init(*object.data);
        // The indexes in the cases stand for the same formats in the object and in the test only
        // while both arrays agree.
        EXPECT_EQ(object->m_Formats, formats);
        for (size_t i = 0; i < 4; ++i) {
            // The query names a storage although the enumerated entries say global memory, and an
            // offered format is accepted all the same.
            FORMATETC asked = Format(formats[i], TYMED_ISTORAGE);
            EXPECT_EQ(object->QueryGetData(&asked), c.offered[i] ? S_OK : DV_E_FORMATETC) << "format " << i;
        }
        // No element here has a text form.
        for (UINT text : {CF_TEXT, CF_UNICODETEXT}) {
            FORMATETC asked = Format(text);
            EXPECT_EQ(object->QueryGetData(&asked), DV_E_FORMATETC);
        }
        std::vector<UINT> expected;
        for (int i : c.listed)
            expected.push_back(formats[static_cast<size_t>(i)]);
        EXPECT_EQ(Listed(object.data.get()), expected);
    }
}

TEST_F(DropDataTest, TheRecordStorageHoldsExactlyTheObjectsAddressByEitherCall)
{
    CvxwEBlock* block = Insert(u"A");
    Object object;
    object->InitForMoveBlock(task.get(), block);
    // The record carries the address of the IvxwDropData part, which can differ from the start of
    // the whole object. Widening to 64 bits makes it 8 bytes whatever the pointer size, and memcpy
    // keeps the machine's byte order.
    const uint64_t address = reinterpret_cast<uintptr_t>(static_cast<IvxwDropData*>(object.data.get()));
    std::vector<uint8_t> expected(8);
    std::memcpy(expected.data(), &address, 8);
    // The medium asked for plays no part for the framework formats.
    for (DWORD tymed : {static_cast<DWORD>(TYMED_ISTORAGE), static_cast<DWORD>(TYMED_HGLOBAL)}) {
        SCOPED_TRACE(tymed);
        FORMATETC asked = Format(formats[1], tymed);
        STGMEDIUM here{};
        ASSERT_EQ(object->GetDataHere(&asked, &here), S_OK);
        // With no pUnkForRelease, ReleaseStgMedium releases the storage itself, which ContentsOf
        // relies on.
        EXPECT_EQ(here.pUnkForRelease, nullptr);
        EXPECT_EQ(ContentsOf(here), expected);
        STGMEDIUM got{};
        ASSERT_EQ(object->GetData(&asked, &got), S_OK);
        EXPECT_EQ(ContentsOf(got), expected);
    }
    // The copy format, the data-array format (rendered only for items or a copy block) and other
    // formats are refused by both calls alike.
    for (UINT refused : {formats[0], formats[2], formats[3], static_cast<UINT>(CF_TEXT),
                         static_cast<UINT>(CF_UNICODETEXT), 0xBEEFu}) {
        // For a move block QueryGetData accepts format 2, yet both calls here refuse to render it.
        // A positive query is therefore no promise of data.
        FORMATETC asked = Format(refused);
        STGMEDIUM none{};
        EXPECT_EQ(object->GetDataHere(&asked, &none), DV_E_FORMATETC) << refused;
        EXPECT_EQ(object->GetData(&asked, &none), DV_E_FORMATETC) << refused;
        // A refused call leaves the medium empty, so the caller has nothing to release.
        EXPECT_EQ(none.tymed, static_cast<DWORD>(TYMED_NULL));
    }
    // A copy drag renders its own format and the data-array format as the same record.
    Object copy;
    // Both drag objects are alive at once and have different addresses, so the bytes also show
    // which object rendered them.
    copy->InitForBlock(task.get(), block);
    const uint64_t copyAddress = reinterpret_cast<uintptr_t>(copy->RecordAddress());
    std::vector<uint8_t> copyBytes(8);
    std::memcpy(copyBytes.data(), &copyAddress, 8);
    for (UINT format : {formats[0], formats[2]}) {
        FORMATETC asked = Format(format, TYMED_ISTORAGE);
        STGMEDIUM medium{};
        ASSERT_EQ(copy->GetData(&asked, &medium), S_OK);
        EXPECT_EQ(ContentsOf(medium), copyBytes);
    }
}

TEST_F(DropDataTest, TextNeedsAnElementWithATextForm)
{
    CvxwEBlock* block = Insert(u"A");
    struct Case {
        const char* name;
        bool copyBlock;
        DWORD tymed;
    };
    // The missing text form is reported ahead of the wrong medium: a request for a stream gets
    // DV_E_FORMATETC too. An object that does have text answers such a request with DV_E_TYMED.
    for (const Case& c : {Case{"nothing dragged", false, TYMED_HGLOBAL}, Case{"nothing dragged", false, TYMED_ISTREAM},
                          Case{"block without a text form", true, TYMED_HGLOBAL},
                          Case{"block without a text form", true, TYMED_ISTREAM}}) {
        SCOPED_TRACE(c.name);
        Object object;
        // The record branch passes twenty zero bytes from a temporary that ends with its
        // statement, so the pointer must not be used after the call returns.
        if (c.copyBlock)
            object->InitForBlock(task.get(), block);
        else
            object->InitForRecord(task.get(), std::array<BYTE, 20>{}.data());
        EXPECT_FALSE(object->m_OffersText);
        for (UINT text : {CF_TEXT, CF_UNICODETEXT}) {
            FORMATETC asked = Format(text, c.tymed);
            STGMEDIUM medium{};
            EXPECT_EQ(object->GetDataHere(&asked, &medium), DV_E_FORMATETC);
        }
    }
}

TEST_F(DropDataTest, TheReceiversOperationsAndTheFixedAnswers)
{
    CvxwEBlock* block = Insert(u"A");
    const BYTE record[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    {
        Object object;
        object->InitForBlock(task.get(), block);
        BYTE identity[16] = {};
        EXPECT_EQ(object->GetCopyBlockIdentity(identity), S_OK);
        EXPECT_EQ(std::memcmp(identity, &block->m_BlockID, 16), 0);
        CtqComPtr<IvxwEBlock> moved;
        EXPECT_EQ(object->GetMoveBlock(&moved), E_FAIL);
        IUnknown** items = nullptr;
        ULONG count = 0;
        // A copied block counts as the drag's single item. The caller owns both the array and the
        // reference in each entry, hence the Release before CoTaskMemFree.
        ASSERT_EQ(object->GetItems(&items, &count), S_OK);
        ASSERT_EQ(count, 1u);
        EXPECT_TRUE(tqIsSameComObject(items[0], block->GetElementIdentity()));
        items[0]->Release();
        CoTaskMemFree(items);
        // Having no groups is a success with a count of 0, whereas GetItems on a record drag fails
        // with E_FAIL.
        EXPECT_EQ(object->GetGroups(&items, &count), S_OK);
        EXPECT_EQ(count, 0u);
        GUID source = GUID_NULL;
        EXPECT_EQ(object->GetSourceTaskGuid(&source), S_OK);
        EXPECT_TRUE(IsEqualGUID(source, task->m_TaskGuid));
        EXPECT_EQ(object->ReservedDropOperation(), S_OK);
    }
    {
        Object object;
        object->InitForRecord(task.get(), record);
        BYTE back[20] = {};
        EXPECT_EQ(object->GetDragRecord(back), S_OK);
        EXPECT_EQ(std::memcmp(back, record, 20), 0);
        BYTE identity[16];
        EXPECT_EQ(object->GetCopyBlockIdentity(identity), E_FAIL);
        IUnknown** items = nullptr;
        ULONG count = 0;
        EXPECT_EQ(object->GetItems(&items, &count), E_FAIL);
        IUnknown* base = nullptr;
        EXPECT_EQ(object->GetCopyBlockBase(&base), E_FAIL);
        FORMATETC f = Format(formats[3]);
        FORMATETC out{};
        EXPECT_EQ(object->GetCanonicalFormatEtc(&f, &out), DATA_S_SAMEFORMATETC);
        STGMEDIUM medium{};
        EXPECT_EQ(object->SetData(&f, &medium, TRUE), DV_E_FORMATETC);
        // The 77 makes it visible that the refused DAdvise still writes 0 to the connection.
        DWORD connection = 77;
        EXPECT_EQ(object->DAdvise(&f, 0, nullptr, &connection), OLE_E_ADVISENOTSUPPORTED);
        EXPECT_EQ(connection, 0u);
        EXPECT_EQ(object->DUnadvise(1), OLE_E_ADVISENOTSUPPORTED);
        // Any non-null pointer serves here, since it is never dereferenced. It proves that
        // EnumDAdvise sets the result to null even though it fails.
        IEnumSTATDATA* advises = reinterpret_cast<IEnumSTATDATA*>(&connection);
        EXPECT_EQ(object->EnumDAdvise(&advises), OLE_E_ADVISENOTSUPPORTED);
        EXPECT_EQ(advises, nullptr);
    }
}

// The object holds what it names until the drag ends, and is honoured as a drag object only
// until then.
TEST_F(DropDataTest, HoldsItsBlockAndTaskAndIsLiveUntilItsListsAreCleared)
{
    CvxwEBlock* block = Insert(u"A");
    // Release returns the count that is left, so the pair reads the count without changing it: 3
    // goes to 4 and back, and 3 is returned.
    const auto refs = [](IUnknown* object) {
        object->AddRef();
        return object->Release();
    };
    const ULONG blockRefs = refs(block->GetElementIdentity());
    CtqComPtr<CTQComObject<CvxwDropData>> object;
    object.Attach(tqCreateObject<CvxwDropData>());
    // This plain pointer holds no reference. The object itself lives to the end of the test, so
    // the later failed lookup comes from ClearLists and not from destruction.
    const void* address = object->RecordAddress();
    // The object is live from its creation, before any Init call has given it something to drag.
    EXPECT_TRUE(vxwFindDragSource(address));
    object->InitForMoveBlock(task.get(), block);
    EXPECT_EQ(refs(block->GetElementIdentity()), blockRefs + 1);
    object->ClearLists();
    EXPECT_EQ(refs(block->GetElementIdentity()), blockRefs);
    EXPECT_EQ(object->m_SourceTask, nullptr);
    EXPECT_FALSE(vxwFindDragSource(address));
    // The address no longer renders a record that a drop would take, and a second clearing is
    // harmless.
    object->ClearLists();
    // This is the format that a move block renders with S_OK while its drag is live, so the
    // refusal below is the effect of the clearing.
    FORMATETC asked = Format(formats[1], TYMED_ISTORAGE);
    STGMEDIUM medium{};
    EXPECT_EQ(object->GetDataHere(&asked, &medium), DV_E_FORMATETC);
}

}  // namespace
