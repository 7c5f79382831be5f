// The data element: creation and binding, the symbol table, the subclass objects and forwarding,
// deletion and replacement, converted data and the running data index, owners and sources that
// end before their data, and the binding entries of programmatic parameters.
#include "common.h"

#include <Hosts/Include/vxExplorerUI.h>
#include <Task/Core/ValidUnknowns.h>

using namespace dataelement;
using namespace datakit;
using elementbase::Declare;
using elementbase::NewParameter;

namespace {

constexpr GUID kUnknownIid = {0x5E1F0C11, 0x2B3A, 0x4C5D, {0x9E, 0x8F, 0x70, 0x61, 0x52, 0x43, 0x34, 0x25}};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TEST_F(DataElementTest, FactoryBindsFilesRegistersAndHandsTheContainer)
{
    auto data = Make(kTypeA, u"Voltage");
    ASSERT_TRUE(data);
    EXPECT_EQ(table->FindDataById(data->m_Id), data.get());
    EXPECT_EQ(table->FindDataByName(u"VOLTAGE"), data.get());
    EXPECT_TRUE(data->m_InSymbolTable);
    EXPECT_EQ(NameOf(data), u"Voltage");
    GUID type = GUID_NULL;
    EXPECT_EQ(data->GetTypeID(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type, kTypeA));
    CtqComPtr<IUnknown> live;
    EXPECT_EQ(vxwIsValidUnknown(data->GetElementIdentity(), reinterpret_cast<IUnknown**>(&live)), S_OK);
    live = nullptr;
    // The type's object gets the container and the first value, and its answer to the last
    // operation of the second chain is the answer of the first value.
    const auto ops = Operations();
    const auto at = [&](const std::string& op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
    EXPECT_LT(at("A:SetContainer"), at("A:InitNew"));
    EXPECT_LT(at("A:InitNew"), at("A:Data6Operation2"));
    EXPECT_LT(at("A:Data6Operation2"), static_cast<long>(ops.size()));
    EXPECT_EQ(CountReports(u"Data does not have a symbol table"), 0u);
}

TEST_F(DataElementTest, PluginManagerMakesTemporaryDataOnlyOfDataTypes)
{
    IUnknown* first = nullptr;
    IUnknown* second = nullptr;
    ASSERT_EQ(manager->CreateDataObjectWithoutTask(&kTypeA, &first), S_OK);
    ASSERT_EQ(manager->CreateDataObject(nullptr, &kTypePlain, &second), S_OK);
    ASSERT_TRUE(first && second);
    const CtqComPtr<CvxwEData> a = CvxwEData::FromUnknown(first);
    const CtqComPtr<CvxwEData> b = CvxwEData::FromUnknown(second);
    first->Release();
    second->Release();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(NameOf(a), u"Temporary Data");
    EXPECT_EQ(NameOf(b), u"Temporary Data");
    // Without a task both live in the one table of the process.
    EXPECT_EQ(a->m_SymbolTable, b->m_SymbolTable);
    EXPECT_EQ(a->m_Task, nullptr);
    // Not registered, or an object that cannot be a data: nothing, and 0.
    for (const GUID& type : {kUnknownIid, kTypeRefusing}) {
        IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
        EXPECT_EQ(manager->CreateDataObject(nullptr, &type, &object), S_OK);
        EXPECT_EQ(object, nullptr);
    }
    // With a task: its table for temporary data.
    const CtqComPtr<IvxwEData> owned = vxwCreateTemporaryData(task.get(), kTypePlain);
    const CtqComPtr<CvxwEData> c = CvxwEData::FromUnknown(owned);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->m_SymbolTable, task->m_SymbolTable);
    EXPECT_EQ(c->m_Task, task.get());
}

TEST_F(DataElementTest, MissingSymbolTableIsReportedThenThrownWithoutReadingIt)
{
    const LONG before = liveObjects();
    CTQComObject<CvxwEData>* made = nullptr;
    ASSERT_EQ(CTQComObject<CvxwEData>::CreateInstance(&made), S_OK);
    CtqComPtr<CvxwEData> data(made);
    IUnknown* plugin = nullptr;
    ASSERT_EQ(static_cast<IvxwBaseInfo*>(static_cast<CvxwEBaseInfo*>(Info(kTypeA)))
                  ->CreateNew(data->GetUnknown(), &plugin, u""),
              S_OK);
    HRESULT thrown = S_OK;
    try {
        data->Init(plugin, nullptr, Info(kTypeA), nullptr, u"x", nullptr);
    } catch (HRESULT hr) {
        thrown = hr;
    }
    EXPECT_EQ(thrown, static_cast<HRESULT>(0x80004005));
    EXPECT_EQ(CountReports(u"Data does not have a symbol table"), 1u);
    // The object handed in is the data's even so, and ends with it.
    data = nullptr;
    EXPECT_EQ(liveObjects(), before);
}

TEST_F(DataElementTest, ObjectWithoutDataInterfaceIsRefusedAndFreed)
{
    const LONG before = liveObjects();
    HRESULT thrown = S_OK;
    try {
        CtqComPtr<CvxwEData> data;
        data.Attach(vxwCreateDataObject(Info(kTypeRefusing), table, u"x", nullptr, nullptr, nullptr, true));
    } catch (HRESULT hr) {
        thrown = hr;
    }
    EXPECT_EQ(thrown, E_NOINTERFACE);
    EXPECT_EQ(liveObjects(), before);
}

// ---------------------------------------------------------------------------------------------
// Subclass objects and the query

TEST_F(DataElementTest, TwoSubclassesAreAskedInEntryOrderBeforeThePlugin)
{
    auto data = Make(kTypeA);
    ASSERT_EQ(data->m_Subclasses.size(), 2u);
    EXPECT_EQ(CountReports(u"Serialization cannot currently handle more than 1 subclass of the same type."), 1u);
    const std::string first = TagOf(data->m_Subclasses[0].object);
    const std::string second = TagOf(data->m_Subclasses[1].object);
    EXPECT_NE(first, second);
    const std::string plugin = TagOf(data->m_PluginObject);

    // Passed on by both subclasses: the plug-in answers.
    clearLog();
    EXPECT_EQ(data->DataOperation12(), 0x1234);
    EXPECT_EQ(Log(), (std::vector<std::string>{first + ":op12", second + ":op12", plugin + ":op12"}));

    // Handled by the first: nobody else is asked.
    clearLog();
    const HRESULT answer = data->DataOperation14();
    EXPECT_EQ(Log(), std::vector<std::string>{first + ":op14"});
    CtqComPtr<IDataKitTagged> tagged;
    data->m_Subclasses[0].object->QueryInterface(tq::uuidof<IDataKitTagged>(), reinterpret_cast<void**>(&tagged));
    EXPECT_EQ(answer, static_cast<HRESULT>(0x100 + tagged->GetSerial()));

    // A type without the optional chain: the copy is reported and fails.
    auto plain = Make(kTypePlain);
    EXPECT_EQ(plain->CopyFrom(AsEData(data)), E_FAIL);
    EXPECT_EQ(CountReports(u"Data type does not support copying"), 1u);
}

TEST_F(DataElementTest, UnknownIdentityEndsWhenASubclassHandsItBackToTheData)
{
    setDelegating(TRUE);
    auto data = Make(kTypeA);
    ASSERT_EQ(data->m_Subclasses.size(), 2u);
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(data->GetUnknown()->QueryInterface(kUnknownIid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // What the aggregated objects do offer is found, the plug-in's first.
    CtqComPtr<IDataKitTagged> tagged;
    ASSERT_EQ(data->GetUnknown()->QueryInterface(tq::uuidof<IDataKitTagged>(), reinterpret_cast<void**>(&tagged)),
              S_OK);
    char tag[8] = {};
    tagged->GetTag(tag, sizeof tag);
    EXPECT_STREQ(tag, "A");
}

// ---------------------------------------------------------------------------------------------
// Symbol table

TEST_F(DataElementTest, OwnerInsideItsUpdateKeepsTheNameUntilTheUpdateFilesIt)
{
    auto block = NewBlock(table, true);
    auto data = Make(kTypePlain, u"Current", AsBlock(block));
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->m_InSymbolTable);
    EXPECT_EQ(data->GetNameText(), u"Current");
    EXPECT_EQ(CountReports(u"Owner not is same work area."), 0u);
    // The update's end files it; once only.
    block->m_InUpdate = false;
    data->AddToSymbolTable();
    EXPECT_TRUE(data->m_InSymbolTable);
    EXPECT_EQ(table->FindDataByName(u"current"), data.get());
    data->m_Name = u"Renamed";
    data->AddToSymbolTable();
    EXPECT_EQ(table->FindDataByName(u"renamed"), nullptr);
    EXPECT_EQ(table->FindDataById(data->m_Id), data.get());

    // An owner whose work area keeps another table is reported.
    CvxwSymbolTable other(task.get(), true);
    auto elsewhere = NewBlock(&other);
    auto stray = Make(kTypePlain, u"Stray", AsBlock(elsewhere));
    EXPECT_EQ(CountReports(u"Owner not is same work area."), 1u);
    stray->ForgetBlock(AsBlock(elsewhere));
    data->ForgetBlock(AsBlock(block));
}

TEST(SymbolTable, FoldsNamesFollowsAliasesAndCountsUniqueNames)
{
    // Only the table: no data needed for aliases of outside items.
    CvxwSymbolTable table(nullptr, false);
    struct Item : IUnknown {
        STDMETHOD(QueryInterface)(REFIID iid, void** out) override
        {
            *out = IsEqualGUID(iid, IID_IUnknown) ? this : nullptr;
            return *out ? S_OK : E_NOINTERFACE;
        }
        STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
        STDMETHOD_(ULONG, Release)() override { return --refs; }
        ULONG refs = 1;
    } item;
    const GUID a = {1, 0, 0, {0}};
    const GUID b = {2, 0, 0, {0}};
    const GUID c = {3, 0, 0, {0}};
    table.AddItem(b, &item);
    EXPECT_EQ(item.refs, 2u);
    table.AddAlias(a, b);
    table.AddAlias(c, c);  // a circle finds nothing and ends
    EXPECT_EQ(table.FindItemById(a).get(), &item);
    EXPECT_FALSE(table.FindItemById(c));
    EXPECT_EQ(table.FindDataById(b), nullptr);  // not a framework data
    table.RemoveItem(b);
    EXPECT_EQ(item.refs, 1u);
}

TEST_F(DataElementTest, UniqueNamesCountOnFromTheGroupsCounter)
{
    auto group = Make(kTypePlain, u"Group");
    auto taken = Make(kTypePlain, u"B");
    tq::wstring name;
    // Free: the base itself.
    EXPECT_EQ(table->MakeUniqueName(name, nullptr, nullptr, u"Free"), u"Free");
    // Taken by another data, not by the asking one.
    EXPECT_EQ(table->MakeUniqueName(name, nullptr, taken, u"B"), u"B");
    EXPECT_EQ(table->MakeUniqueName(name, nullptr, nullptr, u"b"), u"b 1");
    // With a parent: its counter says where to start and holds the next number.
    auto member = Make(kTypePlain, u"Group - B");
    group->m_UniqueNameMap[u"B"] = 3;
    EXPECT_EQ(table->MakeUniqueName(name, group, nullptr, u"B"), u"B 3");
    EXPECT_EQ(group->m_UniqueNameMap[u"B"], 4u);
}

// ---------------------------------------------------------------------------------------------
// Deletion and replacement

TEST_F(DataElementTest, DeletingTwiceNeedsForceAndUndeletingFilesAgain)
{
    auto data = Make(kTypePlain);
    const GUID id = data->m_Id;
    data->SetIsDeleted(true, false);
    EXPECT_FALSE(data->IsNotDeleted());
    EXPECT_EQ(table->FindDataById(id), nullptr);
    // Filed by someone meanwhile: a second delete without force changes nothing, with force it
    // runs again.
    table->AddData(data);
    data->SetIsDeleted(true, false);
    EXPECT_EQ(table->FindDataById(id), data.get());
    data->SetIsDeleted(true, true);
    EXPECT_EQ(table->FindDataById(id), nullptr);
    data->SetIsDeleted(false, false);
    EXPECT_TRUE(data->IsNotDeleted());
    EXPECT_EQ(table->FindDataById(id), data.get());
    // Losing the owner deletes a data that is no external input.
    auto block = NewBlock(table);
    data->SetOwner(AsBlock(block), false);
    EXPECT_TRUE(data->IsNotDeleted());
    data->SetOwner(nullptr, false);
    EXPECT_FALSE(data->IsNotDeleted());
    task->AddExternalInput(id, data->GetElementIdentity());
    data->SetOwner(nullptr, true);
    data->SetIsDeleted(false, false);
    data->SetOwner(nullptr, false);
    EXPECT_TRUE(data->IsNotDeleted());
    task->RemoveExternalInput(id);
}

TEST_F(DataElementTest, ReplacementTakesTheIdAndUndeletingGivesItBack)
{
    auto original = Make(kTypePlain, u"Old");
    auto replacement = Make(kTypePlain, u"New");
    const GUID oldId = original->m_Id;
    const GUID replacementId = replacement->m_Id;
    original->SetIsDeleted(true, false);
    EXPECT_EQ(original->SetReplacement(AsEData(replacement), 0), S_OK);
    EXPECT_TRUE(IsEqualGUID(replacement->m_Id, oldId));
    EXPECT_FALSE(IsEqualGUID(original->m_Id, oldId));
    EXPECT_EQ(table->FindDataById(oldId), replacement.get());
    CtqComPtr<IvxwEData> held;
    EXPECT_EQ(original->GetReplacementData(&held), S_OK);
    EXPECT_TRUE(tqIsSameComObject(held, replacement->GetElementIdentity()));
    held = nullptr;

    original->SetIsDeleted(false, false);
    EXPECT_TRUE(IsEqualGUID(original->m_Id, oldId));
    EXPECT_FALSE(IsEqualGUID(replacement->m_Id, oldId));
    EXPECT_FALSE(IsEqualGUID(replacement->m_Id, replacementId));
    EXPECT_EQ(table->FindDataById(oldId), original.get());
    EXPECT_EQ(original->GetReplacementData(&held), S_FALSE);
    // The replacement now names the original; nothing holds a circle.
    replacement->SetReplacement(nullptr, 0);
}

TEST_F(DataElementTest, LastConsumerDeletesADataMarkedToGoExceptDuringUndo)
{
    IUnknown* consumer = reinterpret_cast<IUnknown*>(0x10);
    struct Case {
        bool marked;
        bool inUndo;
        bool deleted;
    };
    for (const Case c : {Case{false, false, false}, Case{true, true, false}, Case{true, false, true}}) {
        auto data = Make(kTypePlain);
        if (c.marked)
            data->SetDeleteWhenUnused();
        data->AddConsumer(consumer);
        task->m_InUndoRedo = c.inUndo;
        data->EraseEntryLocked(consumer);
        task->m_InUndoRedo = false;
        EXPECT_EQ(!data->IsNotDeleted(), c.deleted) << c.marked << c.inUndo;
        EXPECT_FALSE(task->IsLocked());
    }
}

// ---------------------------------------------------------------------------------------------
// Converted data and the running index

TEST_F(DataElementTest, ConversionsFollowExistingPathsAndMakeEachDataOnce)
{
    auto data = Make(kTypeA);
    CtqComPtr<IvxwEData> found;
    // Its own type, and the null type, are the data itself; without create nothing is made.
    EXPECT_EQ(data->GetTypeAliasedData({GUID_NULL}, true), data.get());
    EXPECT_EQ(data->GetTypeAliasedData({kTypeA, kTypeLow}, true), data.get());
    EXPECT_EQ(data->GetTypeAliasedDataOfType(&kTypeLow, 0, &found), S_FALSE);
    EXPECT_TRUE(data->m_ConvertToData.empty());
    EXPECT_EQ(data->GetTypeAliasedDataOfType(&kUnknownIid, 1, &found), S_FALSE);

    clearLog();
    CvxwEData* chain = data->FindTypeAliasedData(kTypeChain, true);
    ASSERT_NE(chain, nullptr);
    CvxwEData* low = data->m_ConvertToData.at(kTypeLow);
    EXPECT_EQ(low->m_ConvertToData.at(kTypeChain).get(), chain);
    EXPECT_EQ(chain->m_TypeAliasSource, low);
    EXPECT_EQ(low->m_TypeAliasSource, data.get());
    const std::vector<std::string> made = Operations();
    EXPECT_EQ(std::count(made.begin(), made.end(), "Low:InitNew"), 1);
    EXPECT_EQ(std::count(made.begin(), made.end(), "Chain:InitNew"), 1);

    // Again, and over the path itself: nothing new.
    clearLog();
    EXPECT_EQ(data->FindTypeAliasedData(kTypeChain, true), chain);
    std::deque<ConversionInfo> path;
    ASSERT_TRUE(FindConversionPath(Info(kTypeA), kTypeChain, path));
    EXPECT_EQ(path.size(), 2u);
    EXPECT_EQ(data->InstanceTypeConversion(path), chain);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(CountReports(u"Instance Type Conversion is broken"), 0u);
    EXPECT_EQ(CountReports(u"Type conversion already created"), 0u);

    // A convert-from step lands in the other map. The converted data answer for the top parent.
    EXPECT_EQ(data->GetTypeAliasedDataOfType(&kTypeMade, 1, &found), S_OK);
    EXPECT_EQ(data->m_ConvertFromData.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(IdOf(chain), data->m_Id));
    EXPECT_EQ(NameOf(chain), u"Voltage");
    EXPECT_EQ(chain->IsDerivedFrom(AsEData(data)), S_OK);
    EXPECT_EQ(data->IsDerivedFrom(AsEData(chain)), S_FALSE);
    CtqComPtr<IvxwEData> root;
    EXPECT_EQ(chain->GetTypeAliasRoot(&root), S_OK);
    EXPECT_TRUE(tqIsSameComObject(root, data->GetElementIdentity()));

    // Propagation reaches only converted data in use.
    clearLog();
    chain->AddConsumer(reinterpret_cast<IUnknown*>(0x20));
    data->PropagateToTypeAliasedData();
    const std::vector<std::string> sent = Operations();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "A:ConvertTo"), 1);     // into Low, whose Chain is used
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "Low:ConvertTo"), 1);   // into Chain
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "Made:ConvertFrom"), 0);  // nobody uses Made
    chain->EraseEntryLocked(reinterpret_cast<IUnknown*>(0x20));
}

TEST_F(DataElementTest, RunningIndexVisitsConvertedDataInUnsignedKeyOrder)
{
    auto data = Make(kTypeA);
    // Made in the other order than their keys sort: 0x8000 first.
    CvxwEData* high = data->FindTypeAliasedData(kTypeHigh, true);
    CvxwEData* low = data->FindTypeAliasedData(kTypeLow, true);
    CvxwEData* chain = low->FindTypeAliasedData(kTypeChain, true);
    CvxwEData* made = data->FindTypeAliasedData(kTypeMade, true);
    ASSERT_TRUE(high && low && chain && made);
    const std::vector<CvxwEData*> order = {data.get(), low, chain, high, made};
    for (uint32_t i = 0; i < order.size(); ++i) {
        uint32_t index = 0;
        EXPECT_TRUE(data->FindDataIndex(order[i], index));
        EXPECT_EQ(index, i);
        uint32_t at = i;
        EXPECT_EQ(data->GetDataAtIndex(at), order[i]) << i;
    }
    uint32_t beyond = static_cast<uint32_t>(order.size());
    EXPECT_EQ(data->GetDataAtIndex(beyond), nullptr);
    uint32_t index = 0;
    auto stranger = Make(kTypePlain);
    EXPECT_FALSE(data->FindDataIndex(stranger, index));
}

TEST_F(DataElementTest, ConvertedDataWhoseSourceEndedAnswersForItself)
{
    auto data = Make(kTypeA, u"Source");
    CtqComPtr<CvxwEData> low(data->FindTypeAliasedData(kTypeLow, true));
    ASSERT_TRUE(low);
    const GUID lowId = low->m_Id;
    // The source leaves its table and its last reference goes.
    data->SetIsDeleted(true, false);
    data = nullptr;
    EXPECT_EQ(low->m_TypeAliasSource, nullptr);
    EXPECT_EQ(NameOf(low), u"Source");
    EXPECT_TRUE(IsEqualGUID(IdOf(low), lowId));
    EXPECT_EQ(CvxwEData::GetTopLevelOwner(low), nullptr);
    CtqComPtr<IvxwEBlock> owner;
    EXPECT_EQ(low->GetOwnerInterface(&owner), S_OK);
    EXPECT_FALSE(owner);
}

TEST_F(DataElementTest, ConsumerKeepsADataWhoseBlockEnded)
{
    auto block = NewBlock(table);
    auto data = Make(kTypeA, u"Output", AsBlock(block));
    CvxwEData* low = data->FindTypeAliasedData(kTypeLow, true);
    low->m_Owner = AsBlock(block);  // as a move to the block would
    low->m_OwnerIdentity = block->GetElementIdentity();
    auto other = Make(kTypePlain, u"Other", AsBlock(block));
    EXPECT_EQ(CvxwEData::GetTopLevelOwner(data), AsBlock(block));
    CtqComPtr<IvxwEBlock> creator;
    EXPECT_EQ(data->GetCreatorInterface(&creator), S_OK);
    EXPECT_TRUE(creator);
    creator = nullptr;

    // What the block's end does for its outputs, through the interface and directly.
    vxwDataForgetBlock(data->GetElementIdentity(), block->GetElementIdentity());
    other->ForgetBlock(AsBlock(block));
    block = nullptr;

    for (CvxwEData* kept : {data.get(), low, other.get()}) {
        EXPECT_EQ(kept->m_Owner, nullptr);
        EXPECT_EQ(kept->m_Creator, nullptr);
        EXPECT_EQ(CvxwEData::GetTopLevelOwner(kept), nullptr);
        EXPECT_EQ(kept->GetCreator(), nullptr);
        CtqComPtr<IvxwEBlock> none;
        EXPECT_EQ(kept->GetOwnerInterface(&none), S_OK);
        EXPECT_FALSE(none);
        EXPECT_EQ(kept->GetCreatorInterface(&none), S_OK);
        EXPECT_FALSE(none);
        CtqComPtr<IUnknown> area;
        EXPECT_EQ(kept->GetOwnWorkArea(area), S_OK);
        EXPECT_FALSE(area);
    }
    EXPECT_EQ(NameOf(data), u"Output");
}

// ---------------------------------------------------------------------------------------------
// Bindings

TEST_F(DataElementTest, BindingEntriesOncePerOwnerAndNameInOrder)
{
    auto data = Make(kTypePlain);
    auto first = MakeElement(NewPlugin(), u"First");
    auto second = MakeElement(NewPlugin(), u"Second");
    auto gain = Declare(first, NewParameter(u"gain").get());
    auto offset = Declare(first, NewParameter(u"offset").get());
    auto sameName = Declare(second, NewParameter(u"gain").get());
    auto names = [&] {
        std::vector<std::pair<tq::wstring, IUnknown*>> out;
        CtqSingleLock lock(data->m_DataLock);
        for (const CvxwBoundParameter& entry : data->m_BoundProgrammaticParameters)
            out.emplace_back(entry.name, entry.owner);
        return out;
    };
    IUnknown* a = first->GetElementIdentity();
    IUnknown* b = second->GetElementIdentity();
    for (auto* p : {gain.get(), offset.get(), sameName.get()})
        ASSERT_EQ(p->SetBoundData(AsEData(data)), S_OK);
    // Bound again: still one entry. The same name on another block: an entry of its own.
    data->AddBindingParameter(gain);
    using Entries = std::vector<std::pair<tq::wstring, IUnknown*>>;
    EXPECT_EQ(names(), (Entries{{u"gain", a}, {u"offset", a}, {u"gain", b}}));
    GUID id = GUID_NULL;
    EXPECT_EQ(data->GetBindingDataId(&id), S_OK);
    EXPECT_TRUE(IsEqualGUID(id, data->m_Id));

    // Removing one keeps the order of the rest.
    ASSERT_EQ(offset->SetBoundData(nullptr), S_OK);
    EXPECT_EQ(names(), (Entries{{u"gain", a}, {u"gain", b}}));
    ASSERT_EQ(offset->SetBoundData(AsEData(data)), S_OK);

    // Unbinding keeps the entries while no parameter points at the data; rebinding restores them
    // in their order.
    data->UnBindProgrammaticParameters();
    const Entries bound = {{u"gain", a}, {u"gain", b}, {u"offset", a}};
    EXPECT_EQ(names(), bound);
    for (auto* p : {gain.get(), offset.get(), sameName.get()}) {
        CtqComPtr<IvxwEData> held;
        EXPECT_EQ(p->GetBoundData(&held), S_FALSE);
    }
    data->ReBindProgrammaticParameters();
    EXPECT_EQ(names(), bound);
    for (auto* p : {gain.get(), offset.get(), sameName.get()}) {
        CtqComPtr<IvxwEData> held;
        EXPECT_EQ(p->GetBoundData(&held), S_OK);
        EXPECT_TRUE(tqIsSameComObject(held, data->GetElementIdentity()));
    }
    IvxwEProgrammaticParameter** list = nullptr;
    ULONG count = 0;
    EXPECT_EQ(data->GetBoundProgrammaticParameters(&list, &count), S_OK);
    EXPECT_EQ(elementbase::TakeArray(list, count).size(), 3u);

    // Deleting and undeleting the data does the same.
    data->SetIsDeleted(true, false);
    EXPECT_EQ(names(), bound);
    data->SetIsDeleted(false, false);
    EXPECT_EQ(names(), bound);
    EXPECT_EQ(CountReports(u"Programmatic parameter not found"), 0u);
    EXPECT_EQ(CountReports(u"inding parameters did not work"), 0u);
    for (auto* p : {gain.get(), offset.get(), sameName.get()})
        p->SetBoundData(nullptr);
}

TEST_F(DataElementTest, PreAndPostExecuteReachThePlugInOncePerIteration)
{
    auto data = Make(kTypeA);
    const std::string first = TagOf(data->m_Subclasses[0].object);
    const std::string second = TagOf(data->m_Subclasses[1].object);
    const std::string plugin = TagOf(data->m_PluginObject);
    const std::vector<std::string> pre{first + ":PreExecute", second + ":PreExecute", plugin + ":PreExecute"};
    const std::vector<std::string> post{first + ":PostExecute", second + ":PostExecute", plugin + ":PostExecute"};

    // A fresh data counts as post-executed: the first PostExecute asks nobody.
    clearLog();
    EXPECT_EQ(data->PostExecute(0), S_OK);
    EXPECT_TRUE(Log().empty());
    for (int iteration = 0; iteration < 2; ++iteration) {
        clearLog();
        data->PreExecute(0);
        data->PreExecute(0);  // a second block taking the same data in the iteration
        EXPECT_EQ(Log(), pre);
        EXPECT_TRUE(data->m_HasExecuted);
        clearLog();
        data->PostExecute(0);
        data->PostExecute(0);
        EXPECT_EQ(Log(), post);
    }
    EXPECT_FALSE(data->AdvancePlayback(0));
}

// The package's first release releases the data it is handed once more than it owns it: that
// release alone gets one reference more. The module declares the package at the version the
// test names (before the manager loads it).
class CompatibilityPackageTest : public DataElementTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        setenv("DATAKIT_COMPATIBILITY_PACKAGE", GetParam(), 1);
        DataElementTest::SetUp();
    }
    void TearDown() override
    {
        DataElementTest::TearDown();
        unsetenv("DATAKIT_COMPATIBILITY_PACKAGE");
    }
};

TEST_P(CompatibilityPackageTest, OnlyTheFirstReleaseGetsAnExtraReference)
{
    const bool first = std::string(GetParam()) == "1.0.0";
    for (bool withoutTask : {false, true}) {
        SCOPED_TRACE(withoutTask);
        IUnknown* object = nullptr;
        ASSERT_EQ(withoutTask ? manager->CreateDataObjectWithoutTask(&kCompatibilityType, &object)
                              : manager->CreateDataObject(nullptr, &kCompatibilityType, &object),
                  S_OK);
        ASSERT_TRUE(object);
        const CtqComPtr<CvxwEData> data = CvxwEData::FromUnknown(object);
        ASSERT_TRUE(data);
        EXPECT_EQ(NameOf(data), u"Temporary Data");
        // Held here twice (the framework pointer and the added one), by the caller and, for the first
        // release, once more.
        object->AddRef();
        EXPECT_EQ(object->Release(), first ? 4u : 3u);
        object->Release();
        if (first)
            object->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, CompatibilityPackageTest, ::testing::Values("1.0.0", "1.0.1", "2.0.0"));

TEST_F(DataElementTest, CommandsAndMenusOfADataReachItsPluginObject)
{
    auto data = Make(kTypeA, u"Voltage");
    ASSERT_TRUE(data);
    CtqComPtr<IvxCommand> command;
    ASSERT_EQ(data->GetElementIdentity()->QueryInterface(IID_IvxCommand, reinterpret_cast<void**>(&command)), S_OK);
    EXPECT_EQ(command->Execute({GUID_NULL, 12}), S_OK);
    // The host's menu sink (the explorer's, with the menu scope only).
    const tqexplorer::RecordingSink sink(tqexplorer::kMenuScope);
    // The plug-in's items come under the null parent and the previous one is put back; a data's
    // menu answers 0 once its subclasses were offered the sink too.
    EXPECT_EQ(data->MenuAddItems(1, sink.Unknown()), S_OK);
    EXPECT_EQ(sink->Parents().size(), 2u);
    const auto ops = Operations();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "A:Command(12)"), 1);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "A:MenuAddItems(9)"), 1);
    EXPECT_EQ(sink->References(), 1u);
}
