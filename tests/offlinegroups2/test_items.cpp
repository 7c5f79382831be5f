// An offline group as an explorer item: its pop-up menu and commands go to the contributors of the
// task's tools first and to the item base after them. The removal of a data that is not the
// group's, the group's last release while a reference is taken during its clean-up, and a snapshot
// refresh whose hints reach a listener that reads view data.
#include <memory>
#include <string>

#include "common.h"

namespace offlinegroups {
namespace {

constexpr vxwCommandKey kContributed = {{0xC0117B00, 1, 2, {3, 4, 5, 6, 7, 8, 9, 1}}, 7};
constexpr vxwCommandKey kOther = {{0xC0117B00, 1, 2, {3, 4, 5, 6, 7, 8, 9, 2}}, 8};

// A command object that records what reaches it, in one journal shared by the test.
class Journal {
public:
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Lines.push_back(line);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        std::vector<std::string> lines;
        lines.swap(m_Lines);
        return lines;
    }

private:
    std::mutex m_Lock;
    std::vector<std::string> m_Lines;
};

// The contributor of a tool: adds its items, handles kContributed. When it ends while its subject
// is being cleaned up, it can take a reference to the subject (kept in `keep`).
class Contributor : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxPopupMenu, public IvxCommand {
public:
    TQ_BEGIN_INTERFACE_MAP(Contributor)
        TQ_INTERFACE_ENTRY(IvxPopupMenu)
        TQ_INTERFACE_ENTRY(IvxCommand)
    TQ_END_INTERFACE_MAP()

    ~Contributor()
    {
        if (keep)
            *keep = subject;
    }
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown*) override
    {
        journal->Add("contributor items " + std::to_string(flags));
        return S_OK;
    }
    STDMETHOD(Execute)(vxwCommandKey key) override
    {
        journal->Add("contributor " + std::to_string(key.ID));
        return key == kContributed ? S_OK : S_FALSE;
    }
    STDMETHOD(UpdateState)(vxCommandState*) override { return S_FALSE; }
    STDMETHOD(QueryCommand)(vxwCommandKey, uint32_t*) override { return S_FALSE; }
    STDMETHOD(QueryCommandInfo)(vxwCommandKey, uint32_t, uint32_t*) override { return S_FALSE; }

    Journal* journal = nullptr;
    IUnknown* subject = nullptr;
    CtqComPtr<IUnknown>* keep = nullptr;
};

// A tool of the task that contributes to the pop-up menus of offline groups.
class ContributingTool : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwPopupMenuContributorSource {
public:
    TQ_BEGIN_INTERFACE_MAP(ContributingTool)
        TQ_INTERFACE_ENTRY(IvxwPopupMenuContributorSource)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(GetPopupMenuContributor)(IUnknown* item, IUnknown** contributor) override
    {
        *contributor = nullptr;
        if (!CvxwOfflineDataGroup::FromUnknown(item))
            return S_FALSE;
        auto* made = tqCreateObject<Contributor>();
        made->journal = journal;
        made->subject = item;
        made->keep = keep;
        *contributor = static_cast<IvxPopupMenu*>(made);
        return S_OK;
    }

    Journal* journal = nullptr;
    CtqComPtr<IUnknown>* keep = nullptr;
};

// The item base's own router: what reaches the base after the contributors.
class BaseRouter : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxCommand {
public:
    TQ_BEGIN_INTERFACE_MAP(BaseRouter)
        TQ_INTERFACE_ENTRY(IvxCommand)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(Execute)(vxwCommandKey key) override
    {
        journal->Add("base " + std::to_string(key.ID));
        return S_OK;
    }
    STDMETHOD(UpdateState)(vxCommandState*) override { return S_FALSE; }
    STDMETHOD(QueryCommand)(vxwCommandKey, uint32_t*) override { return S_FALSE; }
    STDMETHOD(QueryCommandInfo)(vxwCommandKey, uint32_t, uint32_t*) override { return S_FALSE; }

    Journal* journal = nullptr;
};

class ItemTest : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        if (HasFatalFailure())
            return;
        CtqComPtr<ContributingTool> tool;
        tool.Attach(tqCreateObject<ContributingTool>());
        tool->journal = &journal;
        tool->keep = std::addressof(kept);
        CvxwToolManager& tools = task->GetToolManager();
        CtqSingleLock guard(tools.m_Lock);
        CvxwToolManager::ToolRecord record;
        record.Tool = tool->GetUnknown();
        tools.m_Tools.emplace(GUID_NULL, std::move(record));
    }
    void TearDown() override
    {
        {
            CvxwToolManager& tools = task->GetToolManager();
            CtqSingleLock guard(tools.m_Lock);
            tools.m_Tools.clear();
        }
        kept = nullptr;
        GroupTest::TearDown();
    }
    template <class I>
    static CtqComPtr<I> As(IUnknown* object)
    {
        CtqComPtr<I> out;
        EXPECT_EQ(object->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&out.p)), S_OK);
        return out;
    }

    Journal journal;
    CtqComPtr<IUnknown> kept;
};

TEST_F(ItemTest, TheContributorsOfTheLastPopupMenuComeBeforeTheItemBase)
{
    for (bool logged : {false, true}) {
        SCOPED_TRACE(logged);
        CtqComPtr<CvxwOfflineDataGroup> group;
        if (logged)
            group = Make<CvxwLoggedDataGroup>();
        else
            group = Make<CvxwSnapshotDataGroup>();
        IUnknown* identity = group->GetIdentity();
        // The item base's interfaces are the group's, with the group's identity.
        const CtqComPtr<IvxPopupMenu> menu = As<IvxPopupMenu>(identity);
        const CtqComPtr<IvxCommand> command = As<IvxCommand>(identity);
        ASSERT_TRUE(menu && command);
        EXPECT_TRUE(tqIsSameComObject(menu, identity));
        CtqComPtr<BaseRouter> router;
        router.Attach(tqCreateObject<BaseRouter>());
        router->journal = &journal;
        group->AddCommandRouter(router);

        // Before any pop-up menu no contributor is known: the base has the command.
        EXPECT_EQ(command->Execute(kContributed), S_OK);
        EXPECT_EQ(journal.Take(), (std::vector<std::string>{"base 7"}));

        EXPECT_EQ(menu->PopupMenuAddItems(4, nullptr), S_FALSE);
        EXPECT_EQ(journal.Take(), (std::vector<std::string>{"contributor items 4"}));
        // The contributor's command never reaches the base; another one goes on to it.
        EXPECT_EQ(command->Execute(kContributed), S_OK);
        EXPECT_EQ(journal.Take(), (std::vector<std::string>{"contributor 7"}));
        EXPECT_EQ(command->Execute(kOther), S_OK);
        EXPECT_EQ(journal.Take(), (std::vector<std::string>{"contributor 8", "base 8"}));
        // A new menu replaces the contributors of the last one.
        EXPECT_EQ(menu->PopupMenuAddItems(0, nullptr), S_FALSE);
        EXPECT_EQ(group->m_PopupContributors.size(), 1u);
        journal.Take();
    }
}

TEST_F(ItemTest, AReferenceTakenDuringTheLastCleanupKeepsTheGroupAlive)
{
    auto log = Make<CvxwLoggedDataGroup>();
    CvxwEData* item = Item(*log, u"Item");
    ASSERT_TRUE(item);
    const CtqComPtr<CvxwEData> held(item);
    IUnknown* const identity = log->GetIdentity();
    // The contributor of the menu, released by the clean-up, takes a reference to its subject.
    ASSERT_EQ(As<IvxPopupMenu>(identity)->PopupMenuAddItems(0, nullptr), S_FALSE);
    log = nullptr;
    ASSERT_TRUE(kept);
    EXPECT_TRUE(held->m_CleanupDone.load());
    EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_OK);
    const CtqComPtr<CvxwOfflineDataGroup> alive = CvxwOfflineDataGroup::FromUnknown(kept);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(alive->CopyDataList().empty());
    BSTR name = nullptr;
    EXPECT_EQ(alive->GetName(&name), S_OK);
    EXPECT_EQ(tqkit::TakeBstr(name), u"Group");
    // The reference goes: now the group ends, once, without cleaning up again.
    kept = nullptr;
    const_cast<CtqComPtr<CvxwOfflineDataGroup>&>(alive) = nullptr;
    EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_FALSE);
    EXPECT_FALSE(Reported(u"messed up"));
}

TEST_F(ItemTest, OnlyTheGroupsOwnDataAreRemoved)
{
    auto log = Make<CvxwLoggedDataGroup>();
    auto other = Make<CvxwLoggedDataGroup>(u"Other");
    CvxwEData* top = Item(*log, u"Top");
    ASSERT_TRUE(top);
    CvxwEData* member = Item(*log, u"Member", static_cast<IvxwData*>(static_cast<IvxwEData8*>(top)));
    CvxwEData* foreign = Item(*other, u"Foreign");
    CvxwEBlock* block = Add("B");
    ASSERT_TRUE(member && foreign && block);
    CvxwEData* live = Output(block, u"Live");
    ASSERT_TRUE(live);
    CvxwActionStack* undo = task->GetUndoStack();
    const size_t entries = undo->GetCount();

    struct Case {
        const char* what;
        IvxwEData* data;
    } refused[] = {{"null", nullptr}, {"another group's", AsEData(foreign)}, {"live data", AsEData(live)}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(log->RemoveData(c.data), E_INVALIDARG);
        EXPECT_EQ(undo->GetCount(), entries);
    }
    EXPECT_FALSE(foreign->m_IsDeleted);
    EXPECT_FALSE(live->m_IsDeleted);
    EXPECT_EQ(other->CopyDataList().size(), 1u);
    Delivered();

    // A member of the group's data is the group's: marked deleted and reported, the list stays.
    EXPECT_EQ(log->RemoveData(AsEData(member)), S_OK);
    EXPECT_EQ(undo->GetCount(), entries + 1);
    EXPECT_TRUE(member->m_IsDeleted);
    EXPECT_EQ(log->CopyDataList(), (vxwDataList{top}));
    bool reported = false;
    for (const auto& hint : Delivered())
        for (const auto& removed : hint->m_RemovedData)
            reported = reported || tqIsSameComObject(removed, member->GetUnknown());
    EXPECT_TRUE(reported);
    undo->Undo();
    EXPECT_FALSE(member->m_IsDeleted);
    EXPECT_EQ(log->CopyDataList(), (vxwDataList{top}));
    EXPECT_FALSE(Reported(u"in list."));
}

TEST_F(ItemTest, ASnapshotRefreshSendsItsHintsAfterItsLocks)
{
    CvxwEBlock* block = Add("B");
    ASSERT_TRUE(block);
    CvxwEData* x = Output(block, u"X");
    ASSERT_TRUE(x);
    auto snapshot = Make<CvxwSnapshotDataGroup>();
    ASSERT_EQ(snapshot->UpdateValues(1, 0, 0), S_OK);
    ASSERT_EQ(snapshot->CopyDataList().size(), 1u);
    Delivered();

    block->RemoveOutputData(x);
    CvxwEData* y = Output(block, u"Y");
    ASSERT_TRUE(y);
    // Outside the task lock the hints are delivered on this thread at once.
    Exit();
    listener.Clear();
    // A listener that reads view data while it is told.
    std::vector<HRESULT> reads;
    listener.m_Reaction = [&](CvxwUpdateHint* hint) {
        if (hint->m_AddedData.empty() && hint->m_RemovedData.empty())
            return;
        const HRESULT hr = task->LockViewData(2000, FALSE);
        reads.push_back(hr);
        if (hr == S_OK)
            task->UnlockViewData();
    };
    const HRESULT refreshed = snapshot->UpdateValues(1, 1, 0);
    ASSERT_TRUE(Enter());
    listener.m_Reaction = nullptr;
    EXPECT_EQ(refreshed, S_OK);
    // One hint for the added copy, one for the removed one; neither waited for the refresh.
    EXPECT_EQ(reads, (std::vector<HRESULT>{S_OK, S_OK}));
    ASSERT_EQ(snapshot->CopyDataList().size(), 1u);
    EXPECT_EQ(SourceOf(snapshot->CopyDataList()[0]), IdOf(y));
}

}  // namespace
}  // namespace offlinegroups
