// The data watchers, the data queries of the task interface with the records they fill, the
// enumerator over a caller's record, and the lookup by identity in its order of places.
#include <cstdlib>
#include <cstring>

#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <Task/Data/DataList.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/SymbolTable.h>

#include "common.h"

namespace taskdata {
namespace {

using Lines = std::vector<std::string>;

// A GUID that no item in these tests uses as its type or its identity. It serves as both: the type
// queries must then give an empty result, and the lookup by identity must give S_FALSE.
constexpr GUID kNoType = {0xDA7A00FF, 0x0001, 0x4001, {0x80, 0, 0, 0, 0, 0, 0, 0xFF}};

TEST_F(TaskDataTest, AWatcherIsToldTheItemThenOneAndLeavesOnce)
{
    Watcher first, second, stranger;
    // RefCount adds a reference, releases it and returns what Release reports, so this is the
    // number of references already held. The later checks are relative to it, because the task
    // holds some of its own.
    const ULONG dataRefs = RefCount(AsEData(a));
    ASSERT_EQ(Chain()->SubscribeToData(first.Unknown(), AsEData(a)), S_OK);
    ASSERT_EQ(Chain()->SubscribeToData(second.Unknown(), AsEData(b)), S_OK);
    // Subscribing itself makes both calls before it returns: the item first, passed in both
    // parameters, then the value 1.
    EXPECT_EQ(first.Calls(), (Lines{"SetWatchedData(a,a)", "Notify(1)"}));
    // The record holds the watcher once and the item twice.
    EXPECT_EQ(first.refs.load(), 2u);
    EXPECT_EQ(RefCount(AsEData(a)), dataRefs + 2);

    // A run notice goes to every subscribed watcher, whichever item it watches, so both see the 5.
    task->NotifyRunObservers(5);
    EXPECT_EQ(first.Calls().back(), "Notify(5)");
    EXPECT_EQ(second.Calls().back(), "Notify(5)");

    // The reports column is a running total of the message, so the order of the rows matters. The
    // first row succeeds and leaves it at 0, and the next three fail and raise it to 1, 2 and 3.
    // The side object has a different address from the watcher but forwards QueryInterface to it,
    // so the first row matches only if the task compares the IUnknown each one answers with, not
    // the raw pointers.
    const struct {
        const char* what;
        IUnknown* watcher;
        HRESULT result;
        size_t reports;
    } rows[] = {
        {"another interface of the subscribed object", &first.side, S_OK, 0},
        {"the same watcher again", first.Unknown(), E_FAIL, 1},
        {"a watcher never subscribed", stranger.Unknown(), E_FAIL, 2},
        {"no watcher", nullptr, E_FAIL, 3},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Chain()->UnsubscribeFromData(row.watcher), row.result) << row.what;
        EXPECT_EQ(Count(u"Data watcher not found!"), row.reports) << row.what;
    }
    // The 1 is the count a Watcher starts with, so the task has given back its reference to the
    // watcher, and below both of its references to the item.
    EXPECT_EQ(first.refs.load(), 1u);
    EXPECT_EQ(RefCount(AsEData(a)), dataRefs);
    task->NotifyRunObservers(6);
    EXPECT_EQ(first.Calls().back(), "Notify(5)");
    EXPECT_EQ(second.Calls().back(), "Notify(6)");
    // The watchers live on the stack and end with this body, while the fixture's task lasts until
    // TearDown. One left subscribed would leave the task with a dangling pointer.
    EXPECT_EQ(Chain()->UnsubscribeFromData(second.Unknown()), S_OK);
}

TEST_F(TaskDataTest, SubscriptionsEndWithTheTask)
{
    Watcher watcher;
    {
        // Releasing the creation reference leaves the smart pointer as the owner, so the task ends
        // with this block. The input is declared later and is therefore let go first.
        CtqComPtr<CTQComObject<CvxwTask>> other = tqCreateObject<CvxwTask>();
        other->Release();
        const CtqComPtr<CvxwEData> input = other->DoCreateExternalInputData(datakit::kTypePlain, u"In");
        ASSERT_TRUE(input);
        ASSERT_EQ(other->GetTaskInterface()->SubscribeToData(watcher.Unknown(), AsEData(input.get())), S_OK);
        EXPECT_EQ(watcher.refs.load(), 2u);
    }
    // Nothing unsubscribed, so the fall from 2 to 1 comes from the task's own end. The call list
    // below also shows that this end sends no further notice.
    EXPECT_EQ(watcher.refs.load(), 1u);
    EXPECT_EQ(watcher.Calls(), (Lines{"SetWatchedData(In,In)", "Notify(1)"}));
}

TEST_F(TaskDataTest, QueriesHandOutTheDataTheirRecordSelects)
{
    // Beside the outputs a, b (Plain, producer) and c (A, second): a hidden output and an
    // external input, which the task's search visits first.
    ASSERT_TRUE(Enter());
    // Being the producer's third output, h follows a and b in the expected lists wherever hidden
    // data is included.
    CvxwEData* hidden = Output(producer, u"h", datakit::kTypePlain);
    Exit();
    ASSERT_TRUE(hidden);
    ASSERT_EQ(hidden->SetVisible(FALSE), S_OK);
    ASSERT_TRUE(Input(u"x"));

    IvxwEBlock* producerBlock = producer;
    IvxwEBlock* secondBlock = second;
    // The lists give the order of visit as well as the selection. For the Plain type, FindData
    // gives x, a, b when its third argument is 0 and adds h when it is 1. The work area's query
    // has no such argument: it includes h but leaves out x, which belongs to the task and not to a
    // work area. A null type for a block selects data of any type.
    const struct {
        const char* what;
        std::function<HRESULT(IvxwEData***, ULONG*)> call;
        Lines names;
    } rows[] = {
        {"FindData without hidden data",
         [&](IvxwEData*** d, ULONG* n) { return Chain()->FindData(&datakit::kTypePlain, 1, 0, d, n); },
         {"x", "a", "b"}},
        {"FindData with hidden data",
         [&](IvxwEData*** d, ULONG* n) { return Chain()->FindData(&datakit::kTypePlain, 1, 1, d, n); },
         {"x", "a", "b", "h"}},
        {"FindDataOfType includes hidden data",
         [&](IvxwEData*** d, ULONG* n) { return Chain()->FindDataOfType(&datakit::kTypePlain, 1, d, n); },
         {"x", "a", "b", "h"}},
        {"FindData of another type", [&](IvxwEData*** d, ULONG* n) { return Chain()->FindData(&datakit::kTypeA, 1, 1, d, n); },
         {"c"}},
        {"FindData of a type nobody has",
         [&](IvxwEData*** d, ULONG* n) { return Chain()->FindData(&kNoType, 1, 1, d, n); }, {"empty"}},
        {"the work area's query",
         [&](IvxwEData*** d, ULONG* n) { return Chain()->GetWorkAreaDataOfType(&datakit::kTypePlain, d, n); },
         {"a", "b", "h"}},
        {"the work area's query of a type nobody has",
         [&](IvxwEData*** d, ULONG* n) { return Chain()->GetWorkAreaDataOfType(&kNoType, d, n); }, {"empty"}},
        {"a block's data of its type",
         [&](IvxwEData*** d, ULONG* n) { return Chain()->GetBlockDataOfType(&datakit::kTypePlain, producerBlock, d, n); },
         {"a", "b", "h"}},
        {"a block's data of a type it lacks",
         [&](IvxwEData*** d, ULONG* n) { return Chain()->GetBlockDataOfType(&datakit::kTypeA, producerBlock, d, n); },
         {"empty"}},
        {"a block's data of any type",
         [&](IvxwEData*** d, ULONG* n) { return Chain()->GetBlockDataOfType(nullptr, secondBlock, d, n); }, {"c"}},
    };
    for (const auto& row : rows) {
        // Both outputs start with values that a call must overwrite even when it finds nothing:
        // Taken answers "empty" only for a null array and then expects a count of 0.
        IvxwEData** array = reinterpret_cast<IvxwEData**>(1);
        ULONG count = 99;
        EXPECT_EQ(row.call(&array, &count), S_OK) << row.what;
        EXPECT_EQ(Taken(array, count), row.names) << row.what;
    }
}

TEST_F(TaskDataTest, TheEnumeratorReadsTheCallersRecordNoFurtherThanItsSize)
{
    ASSERT_TRUE(Input(u"x"));
    // Walks the enumerator one item at a time and collects the names. On failure it returns before
    // touching them, so a refused record leaves the list empty, as its row expects.
    const auto enumerated = [&](const vxwDataQuery* query, Lines& names) {
        IUnknown* made = nullptr;
        const HRESULT hr = Chain()->EnumData(query, &made);
        if (FAILED(hr))
            return hr;
        CtqComPtr<IvxwEnumData> walk;
        EXPECT_EQ(made->QueryInterface(tq::uuidof<IvxwEnumData>(), reinterpret_cast<void**>(&walk)), S_OK);
        // QueryInterface gave the walk a reference of its own, so the one handed out by EnumData
        // is dropped here.
        made->Release();
        IvxwEData* item = nullptr;
        ULONG fetched = 0;
        while (walk->Next(1, &item, &fetched) == S_OK && fetched == 1) {
            names.push_back(NameOf(item));
            item->Release();
        }
        return hr;
    };
    // A record of an earlier, shorter form, in memory of exactly its size.
    auto* shortRecord = static_cast<vxwDataQuery*>(std::malloc(80));
    ASSERT_NE(shortRecord, nullptr);
    // The allocation is exactly 80 bytes and cbSize says so. A read of any later field would leave
    // the block, which a memory checker reports.
    std::memset(static_cast<void*>(shortRecord), 0, 80);
    shortRecord->cbSize = 80;
    shortRecord->type = datakit::kTypeA;
    shortRecord->field36 = 1;
    shortRecord->recurse = 1;
    vxwDataQuery sizeless;
    sizeless.cbSize = 2;

    const struct {
        const char* what;
        const vxwDataQuery* query;
        HRESULT result;
        Lines names;
    } rows[] = {
        {"the default record: every visible data, the external inputs first", nullptr, S_OK, {"x", "a", "b", "c"}},
        {"a short record of a type", shortRecord, S_OK, {"c"}},
        {"a record without room for its size", &sizeless, E_INVALIDARG, {}},
    };
    for (const auto& row : rows) {
        Lines names;
        EXPECT_EQ(enumerated(row.query, names), row.result) << row.what;
        EXPECT_EQ(names, row.names) << row.what;
    }
    // The rows hold this pointer without owning it, so it is freed only after the loop.
    std::free(shortRecord);
    // A null query is accepted, as the first row shows, so the E_POINTER here is due to the
    // missing output pointer.
    EXPECT_EQ(Chain()->EnumData(nullptr, nullptr), E_POINTER);
}

TEST_F(TaskDataTest, TheLookupByIdentityPrefersTheWorkAreasThenTheOfflineDataThenTheInputs)
{
    // Only x gets an alias in the snapshot group below. The input y has none, so its row shows the
    // search going on to the external inputs.
    const CtqComPtr<CvxwEData> input = Input(u"x");
    const CtqComPtr<CvxwEData> plainInput = Input(u"y");
    ASSERT_TRUE(input && plainInput);
    // A snapshot of a: its copy answers a's identity and the input's through its group's table.
    IvxwEData* items[] = {AsEData(a)};
    CtqComPtr<IvxwSnapshotDataGroup> made;
    ASSERT_EQ(task->GetOfflineDataManager()->CreateSnapshotGroupFromData(Text(u"snap"), nullptr, items, 1, 0, &made),
              S_OK);
    const CtqComPtr<CvxwOfflineDataGroup> group = CvxwOfflineDataGroup::FromUnknown(made);
    ASSERT_TRUE(group);
    CvxwEData* copy = group->FindDataBySourceId(IdOf(a));
    ASSERT_TRUE(copy);
    // With these aliases, a's identity can be answered by the work area and by the copy, and x's
    // by the copy and by the input. Which object comes back tells which place is searched first.
    group->GetSymbolTable()->AddAlias(IdOf(a), IdOf(copy));
    group->GetSymbolTable()->AddAlias(IdOf(input.get()), IdOf(copy));

    const struct {
        const char* what;
        GUID id;
        HRESULT result;
        CvxwEData* found;
    } rows[] = {
        {"a work area's item before its offline copy", IdOf(a), S_OK, a},
        {"an offline copy before an input", IdOf(input.get()), S_OK, copy},
        {"the copy's own identity", IdOf(copy), S_OK, copy},
        {"an input", IdOf(plainInput.get()), S_OK, plainInput.get()},
        {"an identity nobody has", kNoType, S_FALSE, nullptr},
    };
    for (const auto& row : rows) {
        // Starts as a non-null value, so the last row passes only if a lookup without a result
        // writes null.
        IvxwEData* data = reinterpret_cast<IvxwEData*>(1);
        EXPECT_EQ(Chain()->FindDataById(&row.id, &data), row.result) << row.what;
        EXPECT_EQ(CvxwEData::FromUnknown(data).get(), row.found) << row.what;
        if (data)
            data->Release();
    }
}

TEST_F(TaskDataTest, NamesAndTheSelectionReachTheTasksData)
{
    IvxwEData* data = reinterpret_cast<IvxwEData*>(1);
    // The item was created as "b", so finding it by "B" shows that the name compare ignores case.
    EXPECT_EQ(Chain()->FindDataByName(Text(u"B"), &data), S_OK);
    EXPECT_EQ(CvxwEData::FromUnknown(data).get(), b);
    data->Release();
    // The variable still holds the pointer released above, so the null check proves that a failed
    // lookup clears it.
    EXPECT_EQ(Chain()->FindDataByName(Text(u"nobody"), &data), S_FALSE);
    EXPECT_EQ(data, nullptr);

    EXPECT_EQ(Chain()->SelectData(AsEData(b)), S_OK);
    EXPECT_EQ(Chain()->GetSelectedData(&data), S_OK);
    EXPECT_EQ(CvxwEData::FromUnknown(data).get(), b);
    data->Release();
    // Selecting null is valid and clears the selection, after which the query answers S_FALSE and
    // null instead of an error.
    EXPECT_EQ(Chain()->SelectData(nullptr), S_OK);
    EXPECT_EQ(Chain()->GetSelectedData(&data), S_FALSE);
    EXPECT_EQ(data, nullptr);
}

TEST_F(TaskDataTest, NullPointersOfTheDataOperationsGiveEPointer)
{
    Watcher watcher;
    IvxwEData** array = nullptr;
    ULONG count = 0;
    VARIANT value;
    VariantInit(&value);
    const GUID type = datakit::kTypePlain;
    // No input named "In" exists in this test, so the null value pointer must be refused before
    // the name is looked up: GetInputValue would otherwise answer E_FAIL for the unknown name. The
    // reorder passes a count of 2 because a call with count 0 names no items and succeeds.
    const struct {
        const char* what;
        std::function<HRESULT()> call;
    } rows[] = {
        {"SubscribeToData without watcher", [&] { return Chain()->SubscribeToData(nullptr, AsEData(a)); }},
        {"SubscribeToData without data", [&] { return Chain()->SubscribeToData(watcher.Unknown(), nullptr); }},
        {"FindData", [&] { return Chain()->FindData(&type, 1, 0, nullptr, &count); }},
        {"FindDataOfType", [&] { return Chain()->FindDataOfType(&type, 1, &array, nullptr); }},
        {"GetWorkAreaDataOfType", [&] { return Chain()->GetWorkAreaDataOfType(&type, nullptr, &count); }},
        {"GetBlockDataOfType without block", [&] { return Chain()->GetBlockDataOfType(&type, nullptr, &array, &count); }},
        {"SetInputValue", [&] { return Chain()->SetInputValue(Text(u"In"), nullptr); }},
        {"GetInputValue", [&] { return Chain()->GetInputValue(Text(u"In"), nullptr); }},
        {"ReorderExternalInputs", [&] { return Chain()->ReorderExternalInputs(nullptr, 2); }},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.call(), E_POINTER) << row.what;
    // The subscription without data was refused before the watcher was referenced or told
    // anything.
    EXPECT_EQ(watcher.refs.load(), 1u);
    EXPECT_TRUE(watcher.Calls().empty());
}

}  // namespace
}  // namespace taskdata
