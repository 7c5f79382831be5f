// The task's changed-data list: what the mirroring tables feed into it, how an action transaction
// empties it, and the selection with its hints.
#include "common.h"

using namespace symboltable;
using datakit::kTypePlain;

TEST_F(SymbolTableTest, MirroringTablesOfTheTaskFeedTheChangedDataList)
{
    CvxwSymbolTable quiet(task.get(), false);
    CvxwSymbolTable ownerless(nullptr, true);
    const struct {
        CvxwSymbolTable* table;
        bool listed;
    } cases[] = {{table, true}, {task->GetSymbolTable2(), true}, {&quiet, false}, {&ownerless, false},
                 {task->GetSymbolTable(), false}};
    for (const auto& c : cases) {
        list->Empty();
        auto data = Make(kTypePlain, u"Fed", nullptr, c.table);
        ASSERT_TRUE(data);
        EXPECT_EQ(Listed(list->GetData(), data), c.listed);
        // Registering again lists it once; unregistering takes it out.
        c.table->AddData(data);
        EXPECT_EQ(list->GetData().size(), c.listed ? 1u : 0u);
        c.table->RemoveData(data);
        EXPECT_FALSE(Listed(list->GetData(), data));
    }
}

TEST_F(SymbolTableTest, ClearingATableTakesItsDataOutOfTheListAndTheSelection)
{
    auto other = std::make_unique<CvxwSymbolTable>(task.get(), true);
    auto mine = Make(kTypePlain, u"Mine", nullptr, other.get());
    auto kept = Make(kTypePlain, u"Kept");
    ASSERT_TRUE(mine && kept);
    list->SelectData(mine, 0, 0);
    listener.Clear();
    other->Clear();
    EXPECT_FALSE(Listed(list->GetData(), mine));
    EXPECT_TRUE(Listed(list->GetData(), kept));
    EXPECT_FALSE(list->GetSelectedData());
    EXPECT_EQ(Selections(), std::vector<IvxwEData*>{nullptr});
}

TEST_F(SymbolTableTest, AnActionTransactionEmptiesTheListWhenItOpensAndTakesItWhenItCloses)
{
    ASSERT_TRUE(Enter());
    auto before = Make(kTypePlain, u"Before");
    ASSERT_TRUE(Listed(list->GetData(), before));
    ASSERT_TRUE(task->StartActionTransaction(u"Edit"));
    EXPECT_TRUE(list->GetData().empty());
    auto during = Make(kTypePlain, u"During");
    EXPECT_TRUE(Listed(list->GetData(), during));
    task->EndActionTransaction(false);
    EXPECT_TRUE(list->GetData().empty());
    task->DoModifyExit(0, 0, false);
}

TEST_F(SymbolTableTest, SelectionSendsAHintOnlyWhenItChanges)
{
    auto a = Make(kTypePlain, u"A");
    auto b = Make(kTypePlain, u"B");
    ASSERT_TRUE(a && b);
    IvxwEData* ia = AsEData(a);
    IvxwEData* ib = AsEData(b);
    listener.Clear();
    list->SelectData(a, 1, 2);
    list->SelectData(a, 1, 2);  // already selected: no hint
    EXPECT_EQ(list->GetSelectedData().get(), a.get());
    list->SelectData(b, 0, 0);
    list->DeselectData(a);  // not the selected one: nothing
    list->DeselectData(b);
    list->DeselectData(b);  // nothing selected: nothing
    list->SelectData(nullptr, 0, 0);  // always told, with no data
    list->SelectData(a, 0, 0);
    CvxwSymbolTable quiet(task.get(), true);
    list->DeselectIfOwnedBy(&quiet);  // not its data
    list->DeselectIfOwnedBy(table);
    const std::vector<IvxwEData*> want = {ia, ib, nullptr, nullptr, ia, nullptr};
    EXPECT_EQ(Selections(), want);
    EXPECT_FALSE(list->GetSelectedData());
}

TEST_F(SymbolTableTest, UnregisteringTheSelectedDataClearsTheSelection)
{
    auto a = Make(kTypePlain, u"A");
    ASSERT_TRUE(a);
    list->SelectData(a, 0, 0);
    listener.Clear();
    // Re-registering goes through the unregistration too.
    table->RemoveData(a);
    EXPECT_FALSE(list->GetSelectedData());
    EXPECT_EQ(Selections(), std::vector<IvxwEData*>{nullptr});
    // A table that does not mirror leaves the selection alone.
    CvxwSymbolTable quiet(task.get(), false);
    quiet.AddData(a);
    list->SelectData(a, 0, 0);
    quiet.RemoveData(a);
    EXPECT_EQ(list->GetSelectedData().get(), a.get());
    list->SelectData(nullptr, 0, 0);
}

TEST_F(SymbolTableTest, TaskInterfaceSelectsAndFindsByName)
{
    IvxwTask12* chain = task->GetTaskInterface();
    auto a = Make(kTypePlain, u"Alpha", nullptr, task->GetSymbolTable2());
    ASSERT_TRUE(chain && a);
    IvxwEData* out = nullptr;
    EXPECT_EQ(chain->GetSelectedData(&out), S_FALSE);
    EXPECT_EQ(out, nullptr);
    listener.Clear();
    EXPECT_EQ(chain->SelectData(AsEData(a)), S_OK);
    ASSERT_EQ(chain->GetSelectedData(&out), S_OK);
    EXPECT_TRUE(tqIsSameComObject(out, a->GetElementIdentity()));
    out->Release();
    EXPECT_EQ(chain->SelectData(nullptr), S_OK);
    EXPECT_EQ(chain->GetSelectedData(&out), S_FALSE);
    EXPECT_EQ(Selections(), (std::vector<IvxwEData*>{AsEData(a), nullptr}));

    BSTR name = SysAllocString(u"ALPHA");
    ASSERT_EQ(chain->FindDataByName(name, &out), S_OK);
    EXPECT_TRUE(tqIsSameComObject(out, a->GetElementIdentity()));
    out->Release();
    SysFreeString(name);
    name = SysAllocString(u"Beta");
    EXPECT_EQ(chain->FindDataByName(name, &out), S_FALSE);
    EXPECT_EQ(out, nullptr);
    SysFreeString(name);
    EXPECT_EQ(chain->FindDataByName(nullptr, nullptr), E_POINTER);
    task->GetSymbolTable2()->RemoveData(a);
}
