// The command manager of a real task: use counts of keys, keys that differ only in the id, the
// key order, null pointers, the task it answers before a task is set, through the task's
// operation 153, after the task is gone and while nobody holds it, and the emptying by Init.
#include "common.h"

#include <algorithm>
#include <vector>

using namespace commandmanager;

namespace {

constexpr GUID kCommands = tq::MakeGuid("3B0E52A1-7C44-4F0B-9A1D-2E6C8F41B7D0");
constexpr GUID kOther = tq::MakeGuid("3B0E52A1-7C44-4F0B-9A1D-2E6C8F41B7D1");

TEST_F(CommandManagerTest, UsesAreCountedPerKeyAndTheLastUseRemovesTheKey)
{
    const vxwCommandKey a = Key(kCommands, 7);
    const vxwCommandKey sameGuid = Key(kCommands, 8);  // differs from a only in the id
    const vxwCommandKey b = Key(kOther, 7);
    // Each step registers (0) or unregisters (any other value) a key; then the uses of a,
    // sameGuid and b.
    const struct {
        const char* what;
        const vxwCommandKey* key;
        LONG unregister;
        ULONG a, sameGuid, b;
    } steps[] = {
        {"register a", &a, 0, 1, 0, 0},
        {"register a again", &a, 0, 2, 0, 0},
        {"unregister a once: it stays", &a, 1, 1, 0, 0},
        {"unregister the absent key of the same GUID", &sameGuid, 1, 1, 0, 0},
        {"register the key of the same GUID", &sameGuid, 0, 1, 1, 0},
        {"register b", &b, 0, 1, 1, 1},
        {"unregister a with another non-zero value", &a, -1, 0, 1, 1},
        {"unregister the now absent a", &a, 7, 0, 1, 1},
        {"unregister b", &b, 1, 0, 1, 0},
        {"register a after its removal", &a, 0, 1, 1, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(manager->SetCommandRegistered(step.key, step.unregister), S_OK);
        const std::pair<const vxwCommandKey*, ULONG> expected[] = {{&a, step.a}, {&sameGuid, step.sameGuid},
                                                                   {&b, step.b}};
        size_t listed = 0;
        for (const auto& [key, uses] : expected) {
            EXPECT_EQ(Own().GetUseCount(*key), uses);
            EXPECT_EQ(manager->IsCommandRegistered(key), uses ? S_OK : S_FALSE);
            listed += uses ? 1 : 0;
        }
        // Only keys in use are listed.
        EXPECT_EQ(Own().m_Commands.size(), listed);
    }
}

TEST_F(CommandManagerTest, KeysAreOrderedByTheGuidFieldsThenTheIdAllUnsigned)
{
    // Each row: a key, and a key that comes after it.
    const GUID base = tq::MakeGuid("00000001-0001-0001-0101-010101010101");
    auto with = [&](auto change) {
        GUID g = base;
        change(g);
        return g;
    };
    const struct {
        const char* what;
        vxwCommandKey less, more;
    } rows[] = {
        {"first field, unsigned", {base, 1}, {with([](GUID& g) { g.Data1 = 0x80000000u; }), 1}},
        {"first field as a number, not its bytes", {with([](GUID& g) { g.Data1 = 0xFF; }), 1},
         {with([](GUID& g) { g.Data1 = 0x100; }), 1}},
        {"second field, unsigned", {base, 1}, {with([](GUID& g) { g.Data2 = 0x8000; }), 1}},
        {"second field as a number", {with([](GUID& g) { g.Data2 = 0xFF; }), 1},
         {with([](GUID& g) { g.Data2 = 0x100; }), 1}},
        {"third field, unsigned", {base, 1}, {with([](GUID& g) { g.Data3 = 0x8000; }), 1}},
        {"third field as a number", {with([](GUID& g) { g.Data3 = 0xFF; }), 1},
         {with([](GUID& g) { g.Data3 = 0x100; }), 1}},
        {"first last byte, unsigned", {base, 1}, {with([](GUID& g) { g.Data4[0] = 0x80; }), 1}},
        {"eighth last byte", {base, 1}, {with([](GUID& g) { g.Data4[7] = 0x02; }), 1}},
        {"the id, unsigned", {base, 1}, {base, 0x80000000u}},
        {"first field before second", {with([](GUID& g) { g.Data2 = 0xFFFF; }), 1},
         {with([](GUID& g) { g.Data1 = 2; }), 1}},
        {"second field before third", {with([](GUID& g) { g.Data3 = 0xFFFF; }), 1},
         {with([](GUID& g) { g.Data2 = 2; }), 1}},
        {"third field before the bytes", {with([](GUID& g) { g.Data4[0] = 0xFF; }), 1},
         {with([](GUID& g) { g.Data3 = 2; }), 1}},
        {"earlier bytes before later ones", {with([](GUID& g) { g.Data4[7] = 0xFF; }), 1},
         {with([](GUID& g) { g.Data4[6] = 2; }), 1}},
        {"the GUID before the id", {base, 0xFFFFFFFFu}, {with([](GUID& g) { g.Data4[7] = 2; }), 0}},
    };
    const vxwCommandKeyLess less;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_TRUE(less(row.less, row.more));
        EXPECT_FALSE(less(row.more, row.less));
        EXPECT_FALSE(less(row.less, row.less));
    }
    // The registry lists its keys in that order: registered from the last row up, each row's
    // later key first.
    for (size_t i = std::size(rows); i-- > 0;) {
        manager->SetCommandRegistered(&rows[i].more, 0);
        manager->SetCommandRegistered(&rows[i].less, 0);
    }
    std::vector<vxwCommandKey> listed;
    for (const auto& entry : Own().m_Commands)
        listed.push_back(entry.first);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), less));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto at = [&](const vxwCommandKey& key) {
            return std::find_if(listed.begin(), listed.end(),
                                [&](const vxwCommandKey& k) { return !less(k, key) && !less(key, k); });
        };
        EXPECT_LT(at(row.less), at(row.more));
    }
}

TEST_F(CommandManagerTest, NullPointersGiveEPointerAndChangeNothing)
{
    const vxwCommandKey key = Key(kCommands, 1);
    ASSERT_EQ(manager->SetCommandRegistered(&key, 0), S_OK);
    const struct {
        const char* what;
        HRESULT result;
    } rows[] = {
        {"GetTask", manager->GetTask(nullptr)},
        {"register", manager->SetCommandRegistered(nullptr, 0)},
        {"unregister", manager->SetCommandRegistered(nullptr, 1)},
        {"query", manager->IsCommandRegistered(nullptr)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.result, kPointer) << row.what;
    EXPECT_EQ(Own().GetUseCount(key), 1u);
    EXPECT_EQ(Own().m_Commands.size(), 1u);
}

TEST_F(CommandManagerTest, AManagerWithoutATaskAnswersNull)
{
    CTQComObject<CvxwCommandManager>* made = nullptr;
    ASSERT_EQ(CTQComObject<CvxwCommandManager>::CreateInstance(&made), S_OK);
    CtqComPtr<IvxwCommandManager> alone(made);
    EXPECT_FALSE(GetTaskOf(alone.get()));
}

TEST_F(CommandManagerTest, OperationHandsOutTheTasksManagerWhichAnswersTheTask)
{
    // The one manager of the task, each time with a reference of its own.
    EXPECT_EQ(static_cast<void*>(manager.get()),
              static_cast<void*>(static_cast<IvxwCommandManager*>(task->GetCommandManager())));
    EXPECT_EQ(ManagerOf(task.get()).get(), manager.get());
    const CtqComPtr<IvxwTask> answered = GetTaskOf(manager.get());
    EXPECT_EQ(answered.get(), TaskOf(task.get()).get());
    EXPECT_NE(answered.get(), nullptr);
}

TEST_F(CommandManagerTest, InitEmptiesTheRegistryAndKeepsTheTask)
{
    const vxwCommandKey key = Key(kCommands, 3);
    manager->SetCommandRegistered(&key, 0);
    manager->SetCommandRegistered(&key, 0);
    EXPECT_EQ(task->Init(false), S_OK);
    EXPECT_EQ(manager->IsCommandRegistered(&key), S_FALSE);
    EXPECT_TRUE(Own().m_Commands.empty());
    EXPECT_EQ(ManagerOf(task.get()).get(), manager.get());
    EXPECT_EQ(GetTaskOf(manager.get()).get(), TaskOf(task.get()).get());
}

TEST_F(CommandManagerTest, AfterTheTaskIsGoneTheManagerAnswersNullAndStillCounts)
{
    const vxwCommandKey key = Key(kCommands, 4);
    manager->SetCommandRegistered(&key, 0);
    task = nullptr;
    EXPECT_FALSE(GetTaskOf(manager.get()));
    EXPECT_EQ(manager->IsCommandRegistered(&key), S_OK);
    EXPECT_EQ(manager->SetCommandRegistered(&key, 1), S_OK);
    EXPECT_EQ(manager->IsCommandRegistered(&key), S_FALSE);
}

TEST_F(CommandManagerTest, ATaskNobodyHoldsIsNotHandedOut)
{
    // Made without a reference, then bound again by its Init: a reference handed out now would
    // end the task at the plug-in's release.
    CTQComObject<CvxwTask>* loose = nullptr;
    ASSERT_EQ(CTQComObject<CvxwTask>::CreateInstance(&loose), S_OK);
    IvxwCommandManager* commands = loose->GetCommandManager();
    EXPECT_FALSE(GetTaskOf(commands));
    EXPECT_EQ(loose->Init(false), S_OK);
    EXPECT_FALSE(GetTaskOf(commands));
    // Its first holder binds it.
    const CtqComPtr<CTQComObject<CvxwTask>> held(loose);
    EXPECT_EQ(GetTaskOf(commands).get(), TaskOf(loose).get());
}

}  // namespace
