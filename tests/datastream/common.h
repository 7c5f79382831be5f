// The fixture of the data-stream tests: the block-data tests' task, work area, kit blocks and the
// data-element module's types, a producing block, the stored form of a data built from its field
// values, a subclass object of the tests' own that keeps bytes in the subclass chunk, and a stream
// that refuses to make one named child.
#pragma once

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "../blockdata/common.h"

namespace datastream {

using namespace blocks;
using blockdata::BlockDataTest;

// The GUIDs in this block differ from one another in their first field, so no two compare equal;
// kId is the identity a Stored has by default.
constexpr GUID kId = {0xDA7AD001, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kSecondId = {0xDA7AD002, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kThirdId = {0xDA7AD003, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kFourthId = {0xDA7AD004, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kOriginalId = {0x0A1D0001, 0x3333, 0x4444, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kSubTypeOne = {0x5B700001, 0x5555, 0x6666, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kSubTypeTwo = {0x5B700002, 0x5555, 0x6666, {1, 2, 3, 4, 5, 6, 7, 8}};

// Builds header bytes with a version the test picks, where Header() offers no choice: HeaderOf(4,
// 8, 0) is one zero byte, then 4, 8 and 0, each through U32.
inline Bytes HeaderOf(uint32_t major, uint32_t minor, uint32_t build)
{
    return Bytes{0} + U32(major) + U32(minor) + U32(build);
}

// The field values of a stored data; the tree is what the current writer makes of them.
struct Stored {
    std::string name = "Data";
    GUID id = kId;
    uint8_t enabled = 1;
    uint8_t visible = 1;
    std::vector<GUID> subTypes;
    std::string key;
    GUID original = GUID_NULL;
    std::string alternative;
    uint8_t userGroup = 0;
    // Each -1 is cast to uint32_t when written, so the default stores 0xFFFFFFFF four times.
    int32_t references[4] = {-1, -1, -1, -1};
    std::string label = "Data";
    uint8_t nameSet = 0;
    uint8_t deleteWhenUnused = 0;
    bool snapshot = false;
    // Converted data: type and stored data, in key order.
    std::vector<std::pair<GUID, Tree>> to;
    // The children of these entries are numbered on from those of the list above, not from zero
    // again.
    std::vector<std::pair<GUID, Tree>> from;
    // The grouped-data chunk behind its header: the count and entries, and the entries' children.
    Bytes grouped = U32(0);
    // The names are taken as given, and nothing checks them against the entries in the bytes
    // above; a test that sets one has to set the other to match.
    std::vector<std::pair<std::string, Tree>> groupedChildren;
    Bytes subclass;
};

// Orders the direct children by name and leaves deeper levels as they are, so a nested tree has to
// be sorted where it is built. The argument is a copy; the caller's tree keeps its order.
inline Tree Sorted(Tree tree)
{
    std::sort(tree.children.begin(), tree.children.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return tree;
}

// Turns the field values into the expected tree, one child per chunk. The order in which children
// are added does not matter, since the last line sorts them, but the order of the bytes inside a
// chunk does. Text goes in twice: its narrow form among the chunk's own bytes, its wide form in a
// side child of the same chunk.
inline Tree StoredTree(const Stored& d)
{
    Tree tree{Header() + Narrow(d.name) + Guid(d.id) + Bytes{d.enabled, d.visible}, {}};
    tree.children.push_back(Side(Wide(d.name)));
    tree.children.push_back({"vxwConfigParameters", Tree{Header() + U32(0), {}}});
    tree.children.push_back({"vxwPluginData", Tree{}});
    // The count comes before the ids, so an empty list still leaves a chunk with the header and a
    // zero.
    Bytes subTypes = Header() + U32(static_cast<uint32_t>(d.subTypes.size()));
    for (const GUID& type : d.subTypes)
        subTypes = subTypes + Guid(type);
    tree.children.push_back({"vxwSubTypes", Tree{subTypes, {}}});
    tree.children.push_back({"vxwCore:5.5.0", Tree{Header() + Narrow(d.key), {Side(Wide(d.key))}}});
    tree.children.push_back({"vxwCore:4.8.0", Tree{Header() + Guid(d.original) + Narrow(d.alternative) + Bytes{d.userGroup},
                                                   {Side(Wide(d.alternative))}}});
    Bytes references = Header();
    for (int32_t reference : d.references)
        references = references + U32(static_cast<uint32_t>(reference));
    tree.children.push_back(
        {"vxwCore:4.0.0", Tree{references + Narrow(d.label) + Bytes{d.nameSet}, {Side(Wide(d.label))}}});
    tree.children.push_back({"vxwCore:4.5.0", Tree{Header() + Bytes{d.deleteWhenUnused}, {}}});
    // A snapshot's data has no chunk for converted data at all, which is different from a chunk
    // with two zero counts, the result for other data when both lists are empty.
    if (!d.snapshot) {
        Tree aliased{Header(), {}};
        // Runs through both lists without a reset. With two entries in `to` and one in `from`, the
        // own bytes are header, 2, two types, 1, one type, and the children are vxwData:0,
        // vxwData:1 and vxwData:2.
        size_t n = 0;
        for (const auto* entries : {&d.to, &d.from}) {
            aliased.own = aliased.own + U32(static_cast<uint32_t>(entries->size()));
            for (const auto& [type, stored] : *entries) {
                aliased.own = aliased.own + Guid(type);
                aliased.children.push_back({"vxwData:" + std::to_string(n++), stored});
            }
        }
        // Names sort as text, so from eleven entries on vxwData:10 stands before vxwData:2; the
        // number in the name, not the place, ties a child to its entry.
        tree.children.push_back({"vxwTypeAliasedData", Sorted(aliased)});
    }
    tree.children.push_back({"vxwGroupedData", Sorted(Tree{Header() + d.grouped, d.groupedChildren})});
    tree.children.push_back({"vxwSubclass:6.0.1", Tree{Header() + d.subclass, {}}});
    return Sorted(tree);
}

// A subclass object of the tests: it keeps four bytes in the subclass chunk and passes every
// other operation on.
class TestSubclass : public IvxwData {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IvxwBase) || IsEqualGUID(iid, IID_IvxwData)) {
            *out = static_cast<IvxwData*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        // The new count is kept in a local because the object may be gone by the time it is
        // returned.
        const ULONG n = --m_Refs;
        if (n == 0)
            delete this;
        return n;
    }
    STDMETHOD(SetContainer)(IvxwContainer*) override { return kvxwDataNotHandled; }
    // One method serves both directions, and the writing flag decides. When reading, a short read
    // counts as a failure even if the stream reported success: 3 of the 4 bytes give E_FAIL.
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override
    {
        // Counted before anything is transferred, so reads, writes and failed calls all add one.
        ++serialized;
        ULONG done = 0;
        if (flags & kvxwStreamWriting)
            return stream->Write(bytes, sizeof bytes, &done);
        const HRESULT hr = stream->Read(bytes, sizeof bytes, &done);
        return FAILED(hr) || done != sizeof bytes ? E_FAIL : S_OK;
    }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return kvxwDataNotHandled; }
    STDMETHOD(PostCommitToStorage)(void*) override { return kvxwDataNotHandled; }
    STDMETHOD(InitNew)() override { return kvxwDataNotHandled; }
    STDMETHOD(Cleanup)() override { return kvxwDataNotHandled; }
    STDMETHOD(DataOperation7)(ULONGLONG, void**) override { return kvxwDataNotHandled; }
    STDMETHOD(DataOperation8)(void*, void*) override { return kvxwDataNotHandled; }
    STDMETHOD(DataOperation9)(const GUID*, ULONGLONG) override { return kvxwDataNotHandled; }
    STDMETHOD(DataOperation10)(ULONGLONG, ULONG, ULONG, LONG, LONG) override { return kvxwDataNotHandled; }
    STDMETHOD(DataOperation11)(const GUID*, const vxwDataRecord*) override { return kvxwDataNotHandled; }
    STDMETHOD(DataOperation12)() override { return kvxwDataNotHandled; }
    STDMETHOD(DataOperation13)(ULONG) override { return kvxwDataNotHandled; }
    STDMETHOD(DataOperation14)() override { return kvxwDataNotHandled; }

    // Public so that a test can change them before a write or compare them after a read.
    unsigned char bytes[4] = {0x5C, 0x1A, 0x55, 0xED};
    int serialized = 0;

private:
    // Private, so the object can only live on the heap and end through its own Release.
    virtual ~TestSubclass() = default;
    std::atomic<ULONG> m_Refs{1};
};

// Puts a subclass object of the tests first in the data's entries; the data holds it.
inline TestSubclass* AddTestSubclass(CvxwEData* data)
{
    // The object starts with a count of one, and Attach takes that reference over without adding
    // another. The returned pointer carries no reference for the caller: it is good only while the
    // entry, or another holder, keeps the object alive.
    auto* object = new TestSubclass();
    CvxwDataSubclass entry;
    entry.object.Attach(static_cast<IUnknown*>(static_cast<IvxwData*>(object)));
    entry.data = object;
    data->m_Subclasses.insert(data->m_Subclasses.begin(), std::move(entry));
    return object;
}

// A stream over a memory stream that cannot make the child of one name, at any depth.
class RefusingStream : public ItqStream2 {
public:
    // The inner stream has to offer ItqStream2 as well, because the directory and child calls go
    // through m_Tree without a check. Byte calls go through m_Inner.
    RefusingStream(ItqStream* inner, std::u16string refused) : m_Inner(inner), m_Refused(std::move(refused))
    {
        m_Inner->QueryInterface(tq::uuidof<ItqStream2>(), reinterpret_cast<void**>(&m_Tree));
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, tq::uuidof<ItqStream>()) ||
            IsEqualGUID(iid, tq::uuidof<ItqStream2>())) {
            *out = static_cast<ItqStream2*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG n = --m_Refs;
        if (n == 0)
            delete this;
        return n;
    }
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* read) override { return m_Inner->Read(pv, cb, read); }
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* written) override { return m_Inner->Write(pv, cb, written); }
    STDMETHOD(Seek)(LONG offset, DWORD origin, ULONGLONG* position) override
    {
        return m_Inner->Seek(offset, origin, position);
    }
    STDMETHOD(SetSize)(ULONGLONG size) override { return m_Inner->SetSize(size); }
    STDMETHOD(Commit)() override { return m_Inner->Commit(); }
    STDMETHOD(LoadDirectory)(DWORD writable) override { return m_Tree->LoadDirectory(writable); }
    STDMETHOD(CommitDirectory)() override { return m_Tree->CommitDirectory(); }
    // Opening is not refused, even for the refused name; the child is still wrapped, so that
    // creations below it are checked too.
    STDMETHOD(OpenSubStream)(LPCWSTR name, ItqStream** child) override { return Wrap(m_Tree->OpenSubStream(name, child), child); }
    STDMETHOD(CreateSubStream)(LPCWSTR name, ItqStream** child) override
    {
        if (!child)
            return E_POINTER;
        *child = nullptr;
        // The whole name has to match exactly, including case. The refusal comes before the inner
        // stream is asked, so nothing is created there and the caller gets a null child.
        if (name && m_Refused == name)
            return E_ACCESSDENIED;
        return Wrap(m_Tree->CreateSubStream(name, child), child);
    }
    STDMETHOD(DeleteSubStream)(LPCWSTR name) override { return m_Tree->DeleteSubStream(name); }
    STDMETHOD(Rewind)() override { return m_Tree->Rewind(); }
    STDMETHOD(Clear)() override { return m_Tree->Clear(); }

private:
    virtual ~RefusingStream() = default;
    // Replaces a child just opened or created by a refusing one with the same name to refuse,
    // which is how the refusal reaches any depth. A failed result passes through with the child
    // untouched.
    HRESULT Wrap(HRESULT hr, ItqStream** child)
    {
        if (SUCCEEDED(hr) && *child) {
            ItqStream* inner = *child;
            *child = new RefusingStream(inner, m_Refused);
            // The wrapper now holds its own reference, so the one handed out by the inner call is
            // given back. Doing this before the wrapper exists could destroy the child.
            inner->Release();
        }
        return hr;
    }
    CtqComPtr<ItqStream> m_Inner;
    CtqComPtr<ItqStream2> m_Tree;
    std::u16string m_Refused;
    std::atomic<ULONG> m_Refs{1};
};

// The group's members, a reference each.
inline std::vector<CtqComPtr<CvxwEData>> Members(CvxwEData* group)
{
    // The lock covers the copying of the list; the caller then walks its own copy without the
    // lock, and changes to the group no longer affect it.
    CtqSingleLock lock(group->m_DataLock);
    return group->m_GroupedData;
}

// Tests usually build a Stored, compare its tree with what Written produces, or feed a stream to a
// Fresh data through ReadInto.
class DataStreamTest : public BlockDataTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the producing block is appended to what it sets up.
        BlockDataTest::SetUp();
        producer = Append();
        ASSERT_TRUE(producer);
    }

    // A new data of the type in the work area's table, owned and made by the producing block
    // (none when null), with the given identity.
    CtqComPtr<CvxwEData> New(const GUID& type, const tq::wstring& name = u"Data", CvxwEBlock* owner = nullptr,
                             const GUID& id = GUID_NULL)
    {
        CtqComPtr<CvxwEData> data;
        auto* info = dynamic_cast<CvxwEDataInfo*>(Manager()->GetInfoByType(type, false, false));
        EXPECT_NE(info, nullptr);
        // EXPECT_NE only records the failure, and ASSERT_NE cannot be used in a function that
        // returns a value, so the null is handled here and the caller gets an empty pointer.
        if (!info)
            return data;
        data.Attach(vxwCreateDataObject(info, area->m_SymbolTable, name, owner, nullptr, nullptr, true));
        // Only a data with a given identity is renumbered and handed to AddData, in that order, so
        // the table sees it under the new id.
        if (data && !IsEqualGUID(id, GUID_NULL)) {
            data->m_Id = id;
            area->m_SymbolTable->AddData(data);
        }
        return data;
    }
    // A data as it is given to a reader: fresh, of the type, with no identity of note.
    CtqComPtr<CvxwEData> Fresh(const GUID& type = datakit::kTypePlain) { return New(type, u"", producer); }

    // A result other than the expected one is recorded but does not stop the test; the stream is
    // returned either way, holding whatever was written.
    static CtqComPtr<ItqStream> Written(CvxwEData* data, DWORD flags = 0, HRESULT expected = S_OK)
    {
        CtqComPtr<ItqStream> s = NewStream();
        {
            // The inner scope ends the writer before the rewind, so nothing it does on destruction
            // can move the position afterwards.
            CvxwOutStream out(s, nullptr, kvxwStreamWriting | flags);
            EXPECT_EQ(data->Write(out), expected);
        }
        CtqStreamBase::RewindAll(s);
        return s;
    }
    // Rewinds first, so one stream can be read several times. A stream exception, also one from
    // making the reader, becomes E_UNEXPECTED, which lets a test check damaged input by result
    // alone; other exceptions pass through.
    static HRESULT ReadInto(CvxwEData* data, ItqStream* s, DWORD flags = 0)
    {
        CtqStreamBase::RewindAll(s);
        try {
            CvxwInStream in(s, nullptr, kvxwStreamReading | flags);
            return data->Read(in);
        } catch (const CtqStreamException&) {
            return E_UNEXPECTED;
        }
    }
    // Collects the differences into one list and prints them together, so a single failure shows
    // all that Compare reported.
    static void ExpectTree(const Tree& got, const Tree& want)
    {
        std::vector<std::string> differences;
        Compare(got, want, "data", differences);
        EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
    }
    // Set anew by SetUp for each test, and the owner of each data made by Fresh; New uses no owner
    // unless given one.
    CvxwEBlock* producer = nullptr;
};

}  // namespace datastream
