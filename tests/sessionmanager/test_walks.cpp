// What the session manager passes on to every item, over kit items A, B and C (B not saved with
// the page): the item operation each walk calls, where it stops and what it answers; the neutral
// answers without items; the in-use list, pop-up contributors with their references, and items
// that act on the manager while they are asked.
#include <chrono>
#include <functional>
#include <future>

#include "common.h"

#include <Hosts/Include/vxExplorerUI.h>
#include <Hosts/Include/vxHostMenu.h>
#include <Hosts/Include/vxItemUI.h>
#include <Task/Plugins/InUseInfoList.h>

using namespace sessionmanager;

namespace {

constexpr HRESULT kAnotherPass = static_cast<HRESULT>(0x00040210);

// An item sink with an insertion point (the explorer's, menu scope only), so that the items'
// plug-in objects get to add theirs.
class MenuSink : public tqexplorer::RecordingSink {
public:
    MenuSink() : tqexplorer::RecordingSink(tqexplorer::kMenuScope) { Get()->SetDefaultParent({GUID_NULL, 5}); }
};

// Whether another thread gets at the item map at once: nobody holds the map lock. A reader that
// does not get there is left to finish once the lock is given back (its future is kept in
// `pending`; waiting for it here would never end).
bool AnotherThreadReadsTheMap(CvxwSessionManager* manager, std::future<size_t>& pending)
{
    pending = std::async(std::launch::async, [manager] { return manager->GetItemCount(); });
    return pending.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

class WalkTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // Made out of key order: the walks go in key order all the same.
        c = Get(kC);
        a = Get(kA);
        b = Get(kB);
        ASSERT_TRUE(a && b && c);
        Control(b.get())->SetResult("IsNonPersistent", S_FALSE);
        tqkit::ClearCalls();
    }
    void TearDown() override
    {
        a = b = c = nullptr;
        ManagerTest::TearDown();
    }
    // The kit items in key order.
    std::vector<CvxwESessionItem*> Items() { return {a.get(), b.get(), c.get()}; }

    ItemPtr a, b, c;
};

// One walk: the kit operation the items answer, how the manager is asked, what an item records
// when it is reached, and the result the manager answers.
struct Walk {
    const char* name;
    const char* operation;
    std::function<HRESULT(CvxwSessionManager&)> call;
    const char* heard;
};

const Walk kWalks[] = {
    {"NotifyClustersRebuilt", "NotifyClustersRebuilt", [](CvxwSessionManager& m) { return m.NotifyClustersRebuilt(); },
     "NotifyClustersRebuilt"},
    {"NotifyPreExecuteQuery", "NotifyPreExecuteQuery", [](CvxwSessionManager& m) { return m.NotifyPreExecuteQuery(5); },
     "NotifyPreExecuteQuery(5)"},
    {"NotifyPreExecuteBlock", "NotifyPreExecuteBlock",
     [](CvxwSessionManager& m) { return m.NotifyPreExecuteBlock(6, nullptr); }, "NotifyPreExecuteBlock(6,null)"},
    {"NotifyPreExecute", "NotifyPreExecute", [](CvxwSessionManager& m) { return m.NotifyPreExecute(7); },
     "NotifyPreExecute(7)"},
    {"NotifyExecutePass", "NotifyExecutePass", [](CvxwSessionManager& m) { return m.NotifyExecutePass(8); },
     "NotifyExecutePass(8)"},
    {"NotifyExecuteReserved", "NotifyExecuteReserved",
     [](CvxwSessionManager& m) { return m.NotifyExecuteReserved(11); }, "NotifyExecuteReserved(11)"},
    {"NotifyExecutionStarting", "NotifyExecutionStarting",
     [](CvxwSessionManager& m) {
         m.NotifyExecutionStarting(9);
         return S_OK;
     },
     "NotifyExecutionStarting(9)"},
    {"NotifyExecutionStopped", "NotifyExecutionStopped",
     [](CvxwSessionManager& m) {
         m.NotifyExecutionStopped(10);
         return S_OK;
     },
     "NotifyExecutionStopped(10)"},
    {"ForwardCodeGeneration", "GenerateCode",
     [](CvxwSessionManager& m) {
         IvxwEBlock* blocks[2] = {nullptr, nullptr};
         return m.ForwardCodeGeneration(blocks, 2);
     },
     "GenerateCode(2)"},
    {"PostLoadFromStorage", "PostLoadFromStorage2",
     [](CvxwSessionManager& m) { return m.PostLoadFromStorage(3, nullptr, 0x4); }, "PostLoadFromStorage2(3)"},
    {"Execute", "Command",
     [](CvxwSessionManager& m) { return static_cast<IvxCommand2&>(m).Execute(vxwCommandKey{GUID_NULL, 41}); },
     "Command(41)"},
    {"UpdateState", "CommandState",
     [](CvxwSessionManager& m) {
         vxCommandState state{};
         state.Key.ID = 42;
         return static_cast<IvxCommand2&>(m).UpdateState(&state);
     },
     "CommandState(42)"},
    {"operation 7", "RouteCommandRequest",
     [](CvxwSessionManager& m) { return static_cast<IvxCommand2&>(m).RouteCommandRequest(nullptr); },
     "RouteCommandRequest"},
    {"operation 8", "RouteKeyState",
     [](CvxwSessionManager& m) {
         vxwCommandKey key{GUID_NULL, 43};
         return static_cast<IvxCommand2&>(m).RouteKeyState(&key);
     },
     "RouteKeyState(43)"},
    {"menu items", "MenuAddItems",
     [](CvxwSessionManager& m) {
         MenuSink sink;
         return static_cast<IvxMenu&>(m).MenuAddItems(1, sink.Unknown());
     },
     "MenuAddItems(9)"},
    {"pop-up menu items", "PopupMenuAddItems",
     [](CvxwSessionManager& m) {
         MenuSink sink;
         return static_cast<IvxPopupMenu&>(m).PopupMenuAddItems(1, sink.Unknown());
     },
     ""},
    {"toolbar items", "ToolbarAddItems",
     [](CvxwSessionManager& m) {
         MenuSink sink;
         return static_cast<IvxToolbar&>(m).ToolbarAddItems(1, sink.Unknown());
     },
     ""},
};

const Walk& FindWalk(const char* name)
{
    for (const Walk& walk : kWalks)
        if (std::string(walk.name) == name)
            return walk;
    ADD_FAILURE() << "no walk " << name;
    return kWalks[0];
}

}  // namespace

TEST_F(ManagerTest, WithoutItemsEveryWalkGivesItsNeutralAnswer)
{
    for (const Walk& walk : kWalks) {
        SCOPED_TRACE(walk.name);
        const std::string name = walk.name;
        const bool command =
            name == "Execute" || name == "UpdateState" || name == "operation 7" || name == "operation 8";
        EXPECT_EQ(walk.call(*manager), command ? S_FALSE : S_OK);
    }
    std::vector<CtqComPtr<IUnknown>> contributors;
    manager->GetPopupMenuContributors(contributors, nullptr);
    EXPECT_TRUE(contributors.empty());
    CvxwInUseInfoList list(nullptr);
    manager->GetInUseInfo(list);
    EXPECT_TRUE(list.m_ItemMap.empty());
}

TEST_F(WalkTest, EachWalkAsksTheItemsInKeyOrderAndStopsWhereItsRuleSays)
{
    struct Case {
        const char* walk;
        std::vector<HRESULT> answers;  // of A, B, C
        HRESULT result;
        size_t reached;  // A, B, C in turn
    };
    const HRESULT kOther = static_cast<HRESULT>(0x00040213);
    const Case cases[] = {
        // Stop at the first negative answer; positive ones are passed over and give 0.
        {"NotifyClustersRebuilt", {S_FALSE, kOther, S_OK}, S_OK, 3},
        {"NotifyClustersRebuilt", {S_FALSE, E_FAIL, S_OK}, E_FAIL, 2},
        {"ForwardCodeGeneration", {S_FALSE, kOther, S_FALSE}, S_OK, 3},
        {"ForwardCodeGeneration", {E_NOTIMPL, S_OK, S_OK}, E_NOTIMPL, 1},
        // Stop at the first nonzero answer.
        {"NotifyPreExecuteQuery", {S_OK, S_OK, S_OK}, S_OK, 3},
        {"NotifyPreExecuteQuery", {S_OK, S_FALSE, S_OK}, S_FALSE, 2},
        {"NotifyPreExecuteBlock", {S_OK, S_OK, E_FAIL}, E_FAIL, 3},
        {"NotifyPreExecuteBlock", {kOther, S_OK, S_OK}, kOther, 1},
        {"NotifyPreExecute", {S_OK, E_ABORT, S_OK}, E_ABORT, 2},
        {"NotifyExecutePass", {S_OK, S_OK, S_FALSE}, S_FALSE, 3},
        {"NotifyExecuteReserved", {S_OK, kOther, S_OK}, kOther, 2},
        // Every item, whatever it answers.
        {"NotifyExecutionStarting", {E_FAIL, E_FAIL, E_FAIL}, S_OK, 3},
        {"NotifyExecutionStopped", {E_FAIL, S_FALSE, E_FAIL}, S_OK, 3},
        {"PostLoadFromStorage", {E_FAIL, E_FAIL, E_FAIL}, S_OK, 3},
        {"PostLoadFromStorage", {kAnotherPass, E_FAIL, S_OK}, kAnotherPass, 3},
        {"PostLoadFromStorage", {S_OK, S_FALSE, kAnotherPass}, kAnotherPass, 3},
        {"menu items", {E_FAIL, S_OK, S_FALSE}, S_OK, 3},
        // Execute and UpdateState reach every item after one handled it.
        {"Execute", {S_FALSE, S_OK, S_FALSE}, S_OK, 3},
        {"Execute", {S_FALSE, S_FALSE, S_FALSE}, S_FALSE, 3},
        // An item's UpdateState answers 1 also when its plug-in object set the state.
        {"UpdateState", {S_OK, S_FALSE, S_OK}, S_FALSE, 3},
        // Operations 7 and 8 stop at the first item that handles them.
        {"operation 7", {S_FALSE, S_OK, S_OK}, S_OK, 2},
        {"operation 7", {S_FALSE, S_FALSE, S_FALSE}, S_FALSE, 3},
        {"operation 8", {S_OK, S_OK, S_OK}, S_OK, 1},
        {"operation 8", {S_FALSE, S_FALSE, S_OK}, S_OK, 3},
    };
    const char* tags[] = {kTagA, kTagB, kTagC};
    for (const Case& c : cases) {
        const Walk& walk = FindWalk(c.walk);
        SCOPED_TRACE(std::string(c.walk) + " answering " + std::to_string(c.answers[0]) + "," +
                     std::to_string(c.answers[1]) + "," + std::to_string(c.answers[2]));
        for (size_t i = 0; i < 3; ++i)
            Control(Items()[i])->SetResult(walk.operation, c.answers[i]);
        tqkit::ClearCalls();
        EXPECT_EQ(walk.call(*manager), c.result);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(tqkit::Count(tags[i], walk.heard), i < c.reached ? 1u : 0u) << tags[i];
        for (size_t i = 0; i < 3; ++i)
            Control(Items()[i])->SetResult(walk.operation, S_OK);
    }
}

// B is not saved with the page: it adds nothing to the in-use list, and hears all the rest.
TEST_F(WalkTest, AnItemThatIsNotSavedIsLeftOutOfTheInUseListOnly)
{
    CvxwInUseInfoList list(nullptr);
    manager->GetInUseInfo(list);
    EXPECT_EQ(list.m_ItemMap.size(), 2u);
    EXPECT_EQ(list.m_ItemMap.count(kA), 1u);
    EXPECT_EQ(list.m_ItemMap.count(kB), 0u);
    EXPECT_EQ(list.m_ItemMap.count(kC), 1u);
    for (const char* tag : {kTagA, kTagB, kTagC})
        EXPECT_EQ(tqkit::Count(tag, "IsNonPersistent"), 1u) << tag;

    for (const Walk& walk : kWalks) {
        if (!*walk.heard)
            continue;  // the kit objects have no pop-up or toolbar items of their own
        SCOPED_TRACE(walk.name);
        // A lets the walk go on: operations 7 and 8 would stop at a handled call.
        const std::string name = walk.name;
        Control(a.get())->SetResult(walk.operation, name == "operation 7" || name == "operation 8" ? S_FALSE : S_OK);
        tqkit::ClearCalls();
        walk.call(*manager);
        EXPECT_EQ(tqkit::Count(kTagB, walk.heard), 1u);
    }
}

TEST_F(WalkTest, PopupMenuContributorsAreAppendedWithTheirOwnReferences)
{
    Control(b.get())->SetResult("GetPopupMenuContributor", E_FAIL);
    std::vector<CtqComPtr<IUnknown>> contributors;
    const CtqComPtr<IUnknown> earlier(Control(c.get()).get());
    contributors.push_back(earlier);  // the caller's list may hold entries already
    manager->GetPopupMenuContributors(contributors, a->GetUnknown());
    ASSERT_EQ(contributors.size(), 3u);
    EXPECT_EQ(contributors[1].get(), Control(a.get()).get());
    EXPECT_EQ(contributors[2].get(), Control(c.get()).get());
    for (const char* tag : {kTagA, kTagB, kTagC})
        EXPECT_EQ(tqkit::Count(tag, "GetPopupMenuContributor"), 1u) << tag;

    // The list's references keep A alive after the manager and the test have let it go.
    manager->RemoveAllItems(true, true);
    a = nullptr;
    EXPECT_EQ(tqkit::Count(kTagA, "Shutdown"), 1u);
    EXPECT_EQ(tqkit::Count(kTagA, "released"), 0u);
    contributors.clear();
    EXPECT_EQ(tqkit::Count(kTagA, "released"), 1u);
}

// The walk holds the items it has yet to reach: A retires and shuts down every item while it is
// asked, and B and C are still asked; all of them go once the walk is done.
TEST_F(WalkTest, ItemsTakenOutDuringAWalkAreStillAskedAndGoAfterIt)
{
    struct Walked {
        CvxwSessionManager* manager;
        bool mapFree;
        std::future<size_t> reader;
    } walked{manager.get(), false, {}};
    Control(a.get())->SetCallback(
        "NotifyPreExecute",
        [](void* p) {
            auto* walked = static_cast<Walked*>(p);
            walked->mapFree = AnotherThreadReadsTheMap(walked->manager, walked->reader);
            walked->manager->RemoveAllItems(true, true);
        },
        &walked);
    a = b = c = nullptr;  // the map's references are the only ones left
    EXPECT_EQ(manager->NotifyPreExecute(7), S_OK);
    EXPECT_TRUE(walked.mapFree);
    EXPECT_EQ(manager->GetItemCount(), 0u);
    std::vector<std::string> heard;
    size_t released = 0;
    for (const tqkit::Call& call : tqkit::Calls()) {
        if (call.what == "released")
            ++released;
        else if (call.what == "NotifyPreExecute(7)" || call.what == "Shutdown")
            heard.push_back(call.object.substr(8) + ":" + call.what + (released ? " (after a release)" : ""));
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"A:NotifyPreExecute(7)", "A:Shutdown", "B:Shutdown", "C:Shutdown",
                                               "B:NotifyPreExecute(7)", "C:NotifyPreExecute(7)"}));
    EXPECT_EQ(released, 3u);
}

// MatchesContext is asked without the map lock: an item may ask the manager for another item
// from it.
TEST_F(WalkTest, AnItemMayAskForAnotherItemWhileItIsAskedWhetherItMatches)
{
    struct Ask {
        CvxwSessionManager* manager;
        ItemPtr made;
        bool mapFree;
        std::future<size_t> reader;
    } ask{manager.get(), nullptr, false, {}};
    Control(a.get())->SetCallback(
        "MatchesContext",
        [](void* p) {
            auto* ask = static_cast<Ask*>(p);
            ask->mapFree = AnotherThreadReadsTheMap(ask->manager, ask->reader);
            ask->made = ask->manager->GetSessionItem(nullptr, false, &kH, true, false);
        },
        &ask);
    sessionitem::CountingView other;  // any object that is no key
    const ItemPtr found = Get(kA, &other);
    EXPECT_EQ(found.get(), a.get());
    EXPECT_TRUE(ask.mapFree);
    ASSERT_TRUE(ask.made);
    EXPECT_EQ(manager->GetItemCount(), 4u);
    EXPECT_EQ(manager->m_CreateLock.GetLockCount(), 0u);
    Control(a.get())->SetCallback("MatchesContext", nullptr, nullptr);
}
