// The symbol table: folded names and shared names, identities through aliases (circles too),
// the unique data and tool names, the process's temporary table, and the task's lookups over its
// tables and external inputs.
#include "common.h"

using namespace symboltable;
using datakit::kTypeA;
using datakit::kTypeHigh;
using datakit::kTypeLow;
using datakit::kTypePlain;

namespace {

GUID Id(uint32_t n)
{
    return GUID{n, 0x51, 0x51, {0x51, 0, 0, 0, 0, 0, 0, 0}};
}

}  // namespace

TEST_F(SymbolTableTest, NamesAreFoundWhateverTheirCase)
{
    auto data = Make(kTypePlain, u"Voltage");
    ASSERT_TRUE(data);
    const struct {
        const char16_t* name;
        bool found;
    } cases[] = {{u"Voltage", true}, {u"VOLTAGE", true}, {u"vOlTaGe", true}, {u"Volt", false}, {u"Voltage ", false}};
    for (const auto& c : cases)
        EXPECT_EQ(table->FindDataByName(c.name), c.found ? data.get() : nullptr) << tq::ToUtf8(c.name);
}

TEST_F(SymbolTableTest, TwoDataUnderOneNameAreBothKept)
{
    auto first = Make(kTypePlain, u"Same");
    auto second = Make(kTypePlain, u"SAME");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(table->FindDataByName(u"same"), first.get());
    table->RemoveData(first);
    EXPECT_EQ(table->FindDataByName(u"same"), second.get());
    EXPECT_EQ(table->FindDataById(second->m_Id), second.get());
    // Unregistering what is not registered changes nothing.
    table->RemoveData(first);
    EXPECT_EQ(table->FindDataByName(u"same"), second.get());
}

TEST_F(SymbolTableTest, RenamedButUnregisteredDataIsFoundUnderNeitherName)
{
    auto data = Make(kTypePlain, u"Before");
    ASSERT_TRUE(data);
    data->m_Name = u"After";
    EXPECT_EQ(table->FindDataByName(u"before"), nullptr);
    EXPECT_EQ(table->FindDataByName(u"after"), nullptr);
    EXPECT_EQ(table->FindDataById(data->m_Id), data.get());
    table->AddData(data);
    EXPECT_EQ(table->FindDataByName(u"after"), data.get());
    EXPECT_EQ(table->FindDataByName(u"before"), nullptr);
}

TEST_F(SymbolTableTest, AliasesResolveAndCirclesEnd)
{
    auto data = Make(kTypePlain, u"Target");
    ASSERT_TRUE(data);
    const GUID target = data->m_Id;
    // A long chain resolves: the walk ends at an identity met twice, not after some depth.
    const uint32_t kChain = 200;
    table->AddAlias(Id(1), target);
    for (uint32_t n = 2; n <= kChain; ++n)
        table->AddAlias(Id(n), Id(n - 1));
    // Circles: onto itself, through two, and one that leads into a circle.
    table->AddAlias(Id(500), Id(500));
    table->AddAlias(Id(501), Id(502));
    table->AddAlias(Id(502), Id(501));
    table->AddAlias(Id(503), Id(501));
    const struct {
        GUID id;
        CvxwEData* found;
    } cases[] = {{target, data.get()}, {Id(1), data.get()}, {Id(kChain), data.get()}, {Id(kChain + 1), nullptr},
                 {Id(500), nullptr},   {Id(501), nullptr},  {Id(503), nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(table->FindDataById(c.id), c.found) << c.id.Data1;
        EXPECT_EQ(table->FindItemById(c.id).get(), c.found ? c.found->GetElementIdentity() : nullptr) << c.id.Data1;
    }
}

TEST_F(SymbolTableTest, UniqueNamesCountOnFromTheParentsCounter)
{
    auto group = Make(kTypePlain, u"G");
    auto base = Make(kTypePlain, u"G - B");
    ASSERT_TRUE(group && base);
    // The example: counter 3, "G - B 3" free: "B 3", the counter then holds 4.
    group->m_UniqueNameMap[u"B"] = 3;
    tq::wstring name;
    EXPECT_EQ(table->MakeUniqueName(name, group, nullptr, u"B"), u"B 3");
    EXPECT_EQ(group->m_UniqueNameMap[u"B"], 4u);
    // Numbers in use are skipped (case folded), and the counter stands past the one found.
    auto four = Make(kTypePlain, u"g - b 4");
    EXPECT_EQ(table->MakeUniqueName(name, group, nullptr, u"B"), u"B 5");
    EXPECT_EQ(group->m_UniqueNameMap[u"B"], 6u);
    // The asking data itself does not count as a holder of the base.
    EXPECT_EQ(table->MakeUniqueName(name, group, base, u"B"), u"B");
    // Without a parent: no counter, from 1.
    EXPECT_EQ(table->MakeUniqueName(name, nullptr, nullptr, u"G"), u"G 1");
}

TEST(UniqueToolName, SkipsTheNamesOfTheTasksToolsOfTheType)
{
    const struct {
        std::vector<const char16_t*> names;
        const char16_t* base;
        const char16_t* result;
    } cases[] = {
        {{}, u"B", u"B"},
        {{u"B"}, u"B", u"B 1"},
        {{u"B", u"B 1"}, u"B", u"B 2"},  // the example
        {{u"B 1"}, u"B", u"B"},
        {{u"b"}, u"B", u"B"},  // tool names are compared as they are
        {{nullptr}, u"", u" 1"},  // a null name counts as ""
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<TestTool>> tools;
        ToolTask task;
        for (const char16_t* n : c.names) {
            tools.push_back(std::make_unique<TestTool>(n));
            task.tools.push_back(tools.back().get());
        }
        tq::wstring name;
        EXPECT_EQ(vxwBuildNameMapFromObject(name, &task, task.toolType, c.base), c.result) << tq::ToUtf8(c.result);
        // Every reference the array carried is given back.
        for (const auto& tool : tools)
            EXPECT_EQ(tool->refs, 1u);
        EXPECT_EQ(task.refs, 1u);
    }
}

TEST(UniqueToolName, FailingNamesAnotherTypeAndNoTask)
{
    TestTool named(u"B");
    TestTool failing(u"B 1", true);
    ToolTask task;
    task.tools = {&named, &failing};
    tq::wstring name;
    // A tool whose name query fails names nothing, and its reference is given back all the same.
    EXPECT_EQ(vxwBuildNameMapFromObject(name, &task, task.toolType, u"B"), u"B 1");
    EXPECT_EQ(failing.refs, 1u);
    EXPECT_EQ(named.refs, 1u);
    EXPECT_EQ(vxwBuildNameMapFromObject(name, &task, GUID_NULL, u"B"), u"B");
    EXPECT_EQ(vxwBuildNameMapFromObject(name, &named, task.toolType, u"B"), u"B");  // not a task
    EXPECT_EQ(vxwBuildNameMapFromObject(name, nullptr, task.toolType, u"B"), u"B");

    // All 999 numbers taken: the last one.
    std::vector<tq::wstring> texts{u"T"};
    for (int i = 1; i <= 999; ++i)
        texts.push_back(u"T " + tq::FromUtf8(std::to_string(i)));
    std::vector<std::unique_ptr<TestTool>> tools;
    ToolTask full;
    for (const auto& text : texts) {
        tools.push_back(std::make_unique<TestTool>(text.c_str()));
        full.tools.push_back(tools.back().get());
    }
    EXPECT_EQ(vxwBuildNameMapFromObject(name, &full, full.toolType, u"T"), u"T 999");
}

TEST_F(SymbolTableTest, TemporaryDataWithoutTaskShareTheProcessTable)
{
    const CtqComPtr<IvxwEData> first = vxwCreateTemporaryData(nullptr, kTypeA);
    const CtqComPtr<IvxwEData> second = vxwCreateTemporaryData(nullptr, kTypePlain);
    const CtqComPtr<IvxwEData> own = vxwCreateTemporaryData(task.get(), kTypeA);
    ASSERT_TRUE(first && second && own);
    CvxwSymbolTable* process = vxwGetTemporaryDataTable();
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(vxwGetTemporaryDataTable(), process);
    EXPECT_EQ(CvxwEData::FromUnknown(first)->m_SymbolTable, process);
    EXPECT_EQ(CvxwEData::FromUnknown(second)->m_SymbolTable, process);
    EXPECT_TRUE(process->m_Mirror);
    EXPECT_EQ(process->m_Task, nullptr);
    // A task's temporary data go into its first table, which mirrors nothing.
    EXPECT_EQ(CvxwEData::FromUnknown(own)->m_SymbolTable, task->GetSymbolTable());
    EXPECT_FALSE(task->GetSymbolTable()->m_Mirror);
    EXPECT_TRUE(task->GetSymbolTable2()->m_Mirror);
    EXPECT_FALSE(Listed(list->GetData(), CvxwEData::FromUnknown(own)));
    for (const auto& made : {first, second})
        process->RemoveData(CvxwEData::FromUnknown(made));
}

TEST_F(SymbolTableTest, TaskLookupByNameSearchesTheWorkAreaThenTheGeneralTable)
{
    CvxwWorkArea* area = task->GetActiveWorkAreaObject();
    ASSERT_TRUE(area && area->m_SymbolTable);
    auto inArea = Make(kTypePlain, u"Both", nullptr, area->m_SymbolTable);
    auto general = Make(kTypePlain, u"Both", nullptr, task->GetSymbolTable2());
    auto onlyGeneral = Make(kTypePlain, u"General", nullptr, task->GetSymbolTable2());
    auto temporary = Make(kTypePlain, u"Temporary", nullptr, task->GetSymbolTable());
    ASSERT_TRUE(inArea && general && onlyGeneral && temporary);
    EXPECT_EQ(vxwFindDataByName(list, u"BOTH"), inArea.get());
    EXPECT_EQ(vxwFindDataByName(list, u"general"), onlyGeneral.get());
    EXPECT_EQ(vxwFindDataByName(list, u"Temporary"), nullptr);
    EXPECT_EQ(vxwFindDataByName(nullptr, u"Both"), nullptr);
    area->m_SymbolTable->RemoveData(inArea);
    EXPECT_EQ(vxwFindDataByName(list, u"Both"), general.get());
    for (CvxwEData* data : {general.get(), onlyGeneral.get()})
        task->GetSymbolTable2()->RemoveData(data);
    task->GetSymbolTable()->RemoveData(temporary);
}

TEST_F(SymbolTableTest, ExternalInputsAreIndexedInOrderWithTheirConvertedData)
{
    auto x = Make(kTypeA, u"X");
    auto y = Make(kTypePlain, u"Y");
    auto stranger = Make(kTypePlain, u"Stranger");
    ASSERT_TRUE(x && y && stranger);
    // Made in the other order than their keys sort: the walk takes the key order.
    CvxwEData* high = x->FindTypeAliasedData(kTypeHigh, true);
    CvxwEData* low = x->FindTypeAliasedData(kTypeLow, true);
    ASSERT_TRUE(high && low);
    // y first: the list keeps the order in which inputs came, not the order of their ids.
    task->AddExternalInput(y->m_Id, y->GetElementIdentity());
    // An outside object among them: kept and found by its id, passed over by the data index.
    TestTool outside(u"Outside");
    const GUID outsideId = Id(900);
    task->AddExternalInput(outsideId, &outside);
    task->AddExternalInput(x->m_Id, x->GetElementIdentity());
    task->AddExternalInput(x->m_Id, x->GetElementIdentity());  // listed once
    const std::vector<CvxwEData*> order = {y.get(), x.get(), low, high};
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(task->GetExternalInputIndex(order[i]->GetElementIdentity()), static_cast<int32_t>(i));
        EXPECT_EQ(task->GetExternalInputFromIndex(static_cast<int32_t>(i)).get(), order[i]->GetElementIdentity());
    }
    EXPECT_FALSE(task->GetExternalInputFromIndex(4));
    EXPECT_FALSE(task->GetExternalInputFromIndex(-1));
    EXPECT_EQ(CountReports(u"Could not find data."), 0u);
    EXPECT_EQ(task->GetExternalInputIndex(stranger->GetElementIdentity()), -1);
    EXPECT_EQ(CountReports(u"Could not find data."), 1u);
    // Only the inputs themselves are external input data; their converted data are not.
    EXPECT_TRUE(task->IsExternalInputData(x->GetElementIdentity()));
    EXPECT_TRUE(task->IsExternalInputData(static_cast<IvxwEData*>(AsEData(y))));
    EXPECT_FALSE(task->IsExternalInputData(low->GetElementIdentity()));
    EXPECT_FALSE(task->IsExternalInputData(stranger->GetElementIdentity()));
    EXPECT_EQ(task->FindExternalInputById(x->m_Id).get(), x->GetElementIdentity());
    EXPECT_FALSE(task->FindExternalInputById(stranger->m_Id));

    // The task's search: the external inputs first by default, the work area first on request.
    std::vector<CtqComPtr<CvxwEData>> found;
    task->FindData(found, nullptr);
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[0].get(), y.get());
    EXPECT_EQ(found[1].get(), x.get());

    EXPECT_EQ(task->FindExternalInputById(outsideId).get(), static_cast<IUnknown*>(&outside));
    EXPECT_TRUE(task->IsExternalInputData(&outside));
    task->RemoveExternalInput(outsideId);
    EXPECT_FALSE(task->IsExternalInputData(&outside));
    EXPECT_EQ(outside.refs, 1u);

    task->RemoveExternalInput(y->m_Id);
    EXPECT_EQ(task->GetExternalInputIndex(x->GetElementIdentity()), 0);
    task->RemoveExternalInput(x->m_Id);
    EXPECT_FALSE(task->IsExternalInputData(x->GetElementIdentity()));
}
