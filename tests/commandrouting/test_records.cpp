// The explorer's item identity records (their order and their one deep copy), the provider
// registry without a provider, and the item text query against the configuration store's
// stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <objbase.h>
#include <tq/paths.h>

#include <Hosts/Include/StandInScripts.h>
#include <vxProvider/vxProvider.h>

#include "kit/fixture.h"

namespace {

constexpr GUID kKind = tq::MakeGuid("01FB7F2C-69E3-4DBC-B3DB-5BD35B8B6F76");
constexpr GUID kEntry = tq::MakeGuid("7A1C0E55-3B2D-4F60-8C9E-1D2B3C4D5E6F");

// A record that frees what it owns.
struct Record {
    Record()
    {
        std::memset(&r, 0, sizeof r);
        r.cbSize = sizeof(TQIM);
    }
    Record(const GUID& kind, const GUID& object, const char16_t* name, LONG number) : Record()
    {
        r.ItemType = kind;
        r.ObjectID = object;
        r.Location = name ? SysAllocString(name) : nullptr;
        r.Instance = number;
    }
    ~Record() { Free(); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    void Free()
    {
        SysFreeString(r.Location);
        CoTaskMemFree(r.Path);
        r.Location = nullptr;
        r.Path = nullptr;
        r.PathCount = 0;
    }
    void SetEntries(ULONG count)
    {
        CoTaskMemFree(r.Path);
        r.Path = static_cast<GUID*>(CoTaskMemAlloc(count * sizeof(GUID)));
        for (ULONG i = 0; i < count; ++i) {
            r.Path[i] = kEntry;
            r.Path[i].Data1 += i;
        }
        r.PathCount = count;
    }
    TQIM r;
};

GUID Guid(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t last = 0)
{
    return GUID{d1, d2, d3, {0, 0, 0, 0, 0, 0, 0, last}};
}

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

struct CompareCase {
    const char* name;
    GUID kindA, objectA;
    const char16_t* nameA;
    LONG numberA;
    GUID kindB, objectB;
    const char16_t* nameB;
    LONG numberB;
    int expected;
};

TEST(ExplorerItemInfo, CompareOrdersKindObjectNameNumber)
{
    const GUID g = Guid(1, 1, 1);
    const CompareCase cases[] = {
        {"equal", g, g, u"a", 1, g, g, u"a", 1, 0},
        {"kind decides first", Guid(1, 0, 0), Guid(9, 0, 0), u"z", 9, Guid(2, 0, 0), Guid(1, 0, 0), u"a", 0, -1},
        {"second GUID part is unsigned", Guid(1, 0x7FFF, 0), g, nullptr, 0, Guid(1, 0x8000, 0), g, nullptr, 0, -1},
        {"first part is unsigned", Guid(0x80000000u, 0, 0), g, nullptr, 0, Guid(1, 0, 0), g, nullptr, 0, 1},
        {"last bytes are unsigned", Guid(1, 1, 1, 0x80), g, nullptr, 0, Guid(1, 1, 1, 0x7F), g, nullptr, 0, 1},
        {"object decides next", g, Guid(1, 1, 2), u"a", 0, g, Guid(1, 1, 3), u"a", 0, -1},
        {"a null name equals an empty one", g, g, nullptr, 4, g, g, u"", 4, 0},
        {"a null name sorts before a set one", g, g, nullptr, 9, g, g, u"a", 0, -1},
        {"a set name sorts after an empty one", g, g, u"a", 0, g, g, u"", 9, 1},
        {"names in code-unit order", g, g, u"\u00e9", 0, g, g, u"z", 0, 1},
        {"a prefix sorts first", g, g, u"ab", 9, g, g, u"abc", 0, -1},
        {"numbers are signed", g, g, u"a", -1, g, g, u"a", 1, -1},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        Record a(c.kindA, c.objectA, c.nameA, c.numberA), b(c.kindB, c.objectB, c.nameB, c.numberB);
        EXPECT_EQ(Sign(CompareExplorerItemInfo(a.r, b.r)), c.expected);
        EXPECT_EQ(Sign(CompareExplorerItemInfo(b.r, a.r)), -c.expected);
    }
    // Neither the size word nor the entries take part.
    Record a(kKind, kEntry, u"x", 1), b(kKind, kEntry, u"x", 1);
    a.SetEntries(3);
    b.r.cbSize = 0;
    EXPECT_EQ(CompareExplorerItemInfo(a.r, b.r), 0);
}

TEST(ExplorerItemInfo, CopyIsDeepAndLeavesTheSizeWord)
{
    Record source(kKind, kEntry, u"Lab", -7), destination(Guid(5, 5, 5), Guid(6, 6, 6), u"old", 3);
    source.SetEntries(2);
    destination.SetEntries(4);
    destination.r.cbSize = 1234;
    destination.r.reserved1 = 0xAB;
    ASSERT_EQ(CopyExplorerItemInfo(&destination.r, &source.r), S_OK);
    EXPECT_EQ(destination.r.cbSize, 1234u);
    EXPECT_EQ(destination.r.reserved1, 0xABu);
    EXPECT_EQ(CompareExplorerItemInfo(destination.r, source.r), 0);
    ASSERT_EQ(destination.r.PathCount, 2u);
    EXPECT_NE(destination.r.Path, source.r.Path);
    EXPECT_NE(destination.r.Location, source.r.Location);
    EXPECT_EQ(std::memcmp(destination.r.Path, source.r.Path, 2 * sizeof(GUID)), 0);
    source.Free();  // the copy stands on its own (ASan)
    EXPECT_EQ(std::u16string(destination.r.Location), u"Lab");
    EXPECT_EQ(destination.r.Path[1].Data1, kEntry.Data1 + 1);

    // No entries: a null array; an empty name: a null name.
    Record empty(kKind, kEntry, u"", 0);
    ASSERT_EQ(CopyExplorerItemInfo(&destination.r, &empty.r), S_OK);
    EXPECT_EQ(destination.r.Path, nullptr);
    EXPECT_EQ(destination.r.PathCount, 0u);
    EXPECT_EQ(destination.r.Location, nullptr);
}

TEST(ExplorerItemInfo, CopyOntoItselfAndBadCountsChangeNothingUnsafe)
{
    Record record(kKind, kEntry, u"self", 2);
    record.SetEntries(3);
    const BSTR name = record.r.Location;
    const GUID* entries = record.r.Path;
    EXPECT_EQ(CopyExplorerItemInfo(&record.r, &record.r), S_OK);
    EXPECT_EQ(record.r.Location, name);
    EXPECT_EQ(record.r.Path, entries);
    EXPECT_EQ(std::u16string(record.r.Location), u"self");  // not freed (ASan)
    EXPECT_EQ(record.r.PathCount, 3u);

    struct Bad {
        const char* name;
        ULONG count;
        bool array;
    };
    const Bad bad[] = {
        {"entries without an array", 2, false},
        {"a byte size beyond 32 bits", std::numeric_limits<ULONG>::max() / sizeof(GUID) + 1, true},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        Record source(kKind, kEntry, u"from a program", 1);
        GUID one = kEntry;
        source.r.Path = b.array ? &one : nullptr;
        source.r.PathCount = b.count;
        Record destination(kKind, kEntry, u"kept?", 5);
        destination.SetEntries(1);
        destination.r.cbSize = 99;
        EXPECT_EQ(CopyExplorerItemInfo(&destination.r, &source.r), E_INVALIDARG);
        EXPECT_EQ(destination.r.Location, nullptr);
        EXPECT_EQ(destination.r.Path, nullptr);
        EXPECT_EQ(destination.r.PathCount, 0u);
        EXPECT_EQ(destination.r.cbSize, 99u);
        source.r.Path = nullptr;  // not the record's own
        source.r.PathCount = 0;
    }
    EXPECT_EQ(CopyExplorerItemInfo(nullptr, &record.r), E_POINTER);
}

class Provider : public tqkit::PluginKitTest {};

TEST_F(Provider, NoProviderExistsAndTheServerSiteReportsOnce)
{
    Record record(kKind, kEntry, u"any", 0);
    EXPECT_EQ(CvxProvider::GetGlobalProvider(nullptr), nullptr);
    EXPECT_EQ(CvxProvider::GetGlobalProvider(&record.r), nullptr);
    Monitor().Clear();
    EXPECT_EQ(CvxProvider::GetServerSite(), nullptr);
    const std::vector<tq::wstring> lines = Reports();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"Provider not yet created."), tq::wstring::npos);
    EXPECT_NE(lines[0].find(u"s_GlobalProvider"), tq::wstring::npos);
    const std::vector<tq::wstring> functions = Monitor().Functions();
    ASSERT_EQ(functions.size(), 1u);
    EXPECT_EQ(functions[0], u"CvxProvider::GetServerSite");
}

TEST_F(Provider, TheItemTextComesFromTheStoreObjectsHostObject)
{
    const tq::wstring vxs = tq::HostPathToWindows(std::string(TQKIT_STAGE_DIR) + "/VexStore/vxs.dll");
    HMODULE module = LoadLibraryW(vxs.c_str());
    ASSERT_NE(module, nullptr);
    const auto newObject = reinterpret_cast<vxsSimNewObjectProc>(GetProcAddress(module, "vxsSimNewObject"));
    ASSERT_NE(newObject, nullptr);

    struct Case {
        const char* name;
        DWORD form;
        tq::wstring text;
        HRESULT result;
    };
    const Case cases[] = {
        {"the text", 0, u"\\\\LAB::RT::Station 1", S_OK},
        {"a host object without the text interface", 1, u"", E_NOINTERFACE},
        {"no host object", 2, u"", E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IUnknown* object = nullptr;
        ASSERT_EQ(newObject(u"\\\\LAB::RT::Station 1", c.form, &object), S_OK);
        IvxsObject* store = nullptr;
        ASSERT_EQ(object->QueryInterface(IID_IvxsObject, reinterpret_cast<void**>(&store)), S_OK);
        HRESULT result = 0x12345678;
        EXPECT_EQ(QueryExplorerItemText(store, &result), c.text);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(QueryExplorerItemText(store), c.text);  // the code is optional
        store->Release();
        EXPECT_EQ(object->Release(), 0u);
    }
    HRESULT result = S_OK;
    EXPECT_TRUE(QueryExplorerItemText(nullptr, &result).empty());
    EXPECT_EQ(result, E_POINTER);
    FreeLibrary(module);
}

}  // namespace
