// The task's editing commands as the host sends them: insertion, deletion, cut, copy and paste of
// kit blocks on the stand-in clipboard, removing every block after the site's question, undo and
// redo with the views' pending changes and with an action that throws, the undo and redo item
// texts with and without a standalone application, and the state handlers' enabled bits.
#include <functional>
#include <thread>

#include <Task/Core/Language.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Hosting/StandaloneApp.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/ApplyFeature.h>
#include <Task/Styles/EBlockViews.h>

#include "common.h"

using namespace taskcommands;
using tqkit::U8;

namespace {

// A blocklet type hosted by the kit's full block.
constexpr GUID kEditBlocklet = {0xB1E70E01, 0x7A11, 0x4B10, {0x80, 0x02, 0, 0, 0, 0, 0, 0x01}};

// Undone or redone, it fails: the command's dispatch reports the code it throws.
class ThrowingAction : public CtqAction {
public:
    ThrowingAction() : CtqAction(u"Throws") {}
    void Do(bool) override { throw static_cast<HRESULT>(E_FAIL); }
};

// The application installed for the scope.
struct InstalledApp {
    explicit InstalledApp(CvxwStandaloneApp* app) { CvxwStandaloneApp::Install(app); }
    ~InstalledApp() { CvxwStandaloneApp::Install(nullptr); }
};

class EditCommandTest : public CommandTest {
protected:
    tqkit::Scenario KitScenario() override
    {
        tqkit::TypeDesc blocklet;
        blocklet.tag = "EL";
        blocklet.kind = tqkit::Kind::Blocklet;
        blocklet.type = kEditBlocklet;
        blocklet.blockType = kFull;
        blocklet.name = u"Edit Blocklet";
        tqkit::Scenario scenario = blocks::KitBlockTypes();
        scenario.Type(blocklet);
        return scenario;
    }
    void SetUp() override
    {
        CommandTest::SetUp();
        if (HasFatalFailure())
            return;
        UseKitStyle();
        UseSite();
    }
    void TearDown() override
    {
        if (views)
            views->Release();
        views = nullptr;
        CommandTest::TearDown();
    }

    // The host's execute call, returning once the run a change started (the exit runs the task
    // when needed) has ended: a run may make a block current.
    HRESULT Exec(const GUID& command, uint32_t id = 0)
    {
        const HRESULT result = CommandTest::Exec(command, id);
        EXPECT_TRUE(blocks::RunsEnded(task.get())) << "a run did not end";
        return result;
    }
    // The dynamic id the host sends for a type: the plug-in manager's index of it.
    static uint32_t Id(const GUID& type) { return Manager()->GetIDFromType(type); }
    void MakeCurrent(CvxwEBlock* block)
    {
        ASSERT_TRUE(Lock());
        task->InternalMakeCurrentBlock(block);
        Unlock();
    }
    CvxwEBlock* Current() { return task->CurrentBlock().get(); }
    std::vector<CvxwEBlock*> Blocks()
    {
        std::vector<CvxwEBlock*> out;
        for (const auto& block : list->Snapshot())
            out.push_back(block.get());
        return out;
    }
    size_t Entries() { return task->GetUndoStack()->GetCount(); }
    // A block of the type inserted by the command, current.
    CvxwEBlock* Insert(const GUID& type = kFull)
    {
        Exec(CMDID_InsertBlock, Id(type));
        return Current();
    }
    // The block's views made, bound to this thread, holding a change.
    void GiveDirtyViews(CvxwEBlock* block)
    {
        ASSERT_EQ(block->CreateViews(&GUID_NULL, TRUE, &views), S_OK);
        CvxwEBlockViews* own = block->m_CurrentViews;
        ASSERT_TRUE(own->BindViewThread());
        static_cast<CvxwApplyFeature*>(own)->m_ApplyEnabled = 1;
    }
    bool ViewsDirty(CvxwEBlock* block)
    {
        return static_cast<CvxwApplyFeature*>(block->m_CurrentViews)->m_ApplyEnabled != 0;
    }
    size_t HintsMarked(bool CvxwUpdateHint::*flag) { return HintsWith(flag).size(); }
    static bool ClipboardHasBlock(UINT format) { return IsClipboardFormatAvailable(format) != FALSE; }

    IUnknown* views = nullptr;
};

}  // namespace

TEST_F(EditCommandTest, InsertAppendsAfterTheLastBlockAndMakesTheNewBlockCurrent)
{
    CvxwEBlock* only = Insert(kSecond);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(Blocks(), std::vector<CvxwEBlock*>{only});
    EXPECT_TRUE(IsEqualGUID(only->m_Info->m_Type, kSecond));

    CvxwEBlock* second = Insert();
    CvxwEBlock* third = Insert();
    MakeCurrent(only);
    CvxwEBlock* appended = Insert(kSecond);
    EXPECT_EQ(Blocks(), (std::vector<CvxwEBlock*>{only, second, third, appended}));
    EXPECT_TRUE(IsEqualGUID(appended->m_Info->m_Type, kSecond));
    // Each insertion is one entry: undo takes the appended block out again.
    const size_t entries = Entries();
    Exec(CMDID_Undo);
    EXPECT_EQ(Entries(), entries);
    EXPECT_EQ(Blocks(), (std::vector<CvxwEBlock*>{only, second, third}));
    EXPECT_FALSE(task->IsLocked());
}

TEST_F(EditCommandTest, DeletingTheLastBlockMakesTheNewLastCurrentAndTheOnlyBlockLeavesNone)
{
    CvxwEBlock* first = Insert();
    CvxwEBlock* second = Insert();
    CvxwEBlock* last = Insert();
    const tq::wstring name = last->GetNameText();
    Exec(CMDID_DeleteBlock);
    EXPECT_EQ(Blocks(), (std::vector<CvxwEBlock*>{first, second}));
    EXPECT_EQ(Current(), second);
    // One entry named after the block, which undo puts back where it stood, current.
    EXPECT_EQ(U8(task->GetUndoDescription()), U8(u"Delete " + name));
    Exec(CMDID_Undo);
    EXPECT_EQ(Blocks(), (std::vector<CvxwEBlock*>{first, second, last}));
    EXPECT_EQ(Current(), last);

    Exec(CMDID_DeleteAllBlocks);  // the site answers OK: nothing removed
    ASSERT_EQ(list->GetCount(), 3u);
    for (int i = 0; i < 3; ++i)
        Exec(CMDID_DeleteBlock);
    EXPECT_TRUE(Blocks().empty());
    EXPECT_EQ(Current(), nullptr);
    // Without a current block the command changes nothing and still leaves the lock.
    const size_t entries = Entries();
    Exec(CMDID_DeleteBlock);
    EXPECT_EQ(Entries(), entries);
    EXPECT_FALSE(task->IsLocked());
}

TEST_F(EditCommandTest, UndoWithPendingViewChangesDropsOnlyTheViewsChanges)
{
    Insert();
    CvxwEBlock* viewed = Insert(blocks::kWithViews);
    GiveDirtyViews(viewed);
    const size_t entries = Entries();
    const tq::wstring undoName = task->GetUndoDescription();
    tqkit::ClearCalls();
    listener.Clear();
    Exec(CMDID_Undo);
    EXPECT_EQ(tqkit::Count("view:element:V", "OnViewNotification(4)"), 1u);
    // Neither applied nor undone: the stack keeps its entries and its position.
    EXPECT_EQ(Entries(), entries);
    EXPECT_FALSE(task->GetUndoStack()->CanRedo());
    EXPECT_EQ(task->GetUndoDescription(), undoName);
    EXPECT_EQ(Blocks().size(), 2u);
    EXPECT_EQ(HintsMarked(&CvxwUpdateHint::m_Undone), 0u);
    EXPECT_FALSE(ViewsDirty(viewed));
    EXPECT_EQ(task->m_ViewUndoCounter.load(), 0u);
    // With clean views the next undo takes back the last action.
    Exec(CMDID_Undo);
    EXPECT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(HintsMarked(&CvxwUpdateHint::m_Undone), 1u);
}

TEST_F(EditCommandTest, RedoWithNothingToRedoEntersAndLeavesTheLockWithoutAHint)
{
    Insert();
    Exec(CMDID_Undo);
    Exec(CMDID_Redo);
    EXPECT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(HintsMarked(&CvxwUpdateHint::m_Redone), 1u);
    ASSERT_FALSE(task->GetUndoStack()->CanRedo());

    listener.Clear();
    const size_t notified = task->HostNotifications().size();
    Exec(CMDID_Redo);
    EXPECT_EQ(HintsMarked(&CvxwUpdateHint::m_Redone), 0u);
    // The structural exit told the host.
    const std::vector<DWORD> after = task->HostNotifications();
    ASSERT_GT(after.size(), notified);
    EXPECT_EQ(after.back() & 0x400u, 0x400u);
    EXPECT_FALSE(task->IsLocked());
}

TEST_F(EditCommandTest, UndoAndRedoTextsFollowTheApplicationsContextOfTheWindowsThread)
{
    Insert();
    Insert(kSecond);
    Exec(CMDID_Undo);
    const tq::wstring undo = task->GetUndoDescription();
    const tq::wstring redo = task->GetRedoDescription();
    ASSERT_FALSE(undo.empty());
    ASSERT_FALSE(redo.empty());
    const std::string undoText = U8(u"&Undo " + undo);
    const std::string redoText = U8(u"&Redo " + redo);

    // Without an application the undo item keeps the host's text; the redo item is named.
    EXPECT_EQ(U8(StateText(CMDID_Undo, u"Host")), "Host");
    EXPECT_EQ(U8(StateText(CMDID_Redo, u"Host")), redoText);

    CvxwStandaloneApp app;
    InstalledApp installed(&app);
    const uint32_t thread = GetCurrentThreadId();
    const struct {
        const char* name;
        bool registered, dialog, site;
        std::string undo, redo;
    } cases[] = {
        {"edit context", true, false, true, undoText, redoText},
        {"dialog mode", true, true, true, "Host", "Host"},
        {"another thread's context", false, false, true, "Host", redoText},
        {"no site", true, false, false, "Host", redoText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.RemoveContext(thread);
        if (c.registered)
            app.RegisterContext(thread, task->GetTaskInterface(), c.dialog, false);
        if (c.site)
            UseSite();
        else
            task->SetServerSite(nullptr);
        EXPECT_EQ(U8(StateText(CMDID_Undo, u"Host")), c.undo);
        EXPECT_EQ(U8(StateText(CMDID_Redo, u"Host")), c.redo);
        // No record text from the host: the formatted text or none.
        EXPECT_EQ(U8(StateText(CMDID_Redo)), c.redo == "Host" ? "" : c.redo);
    }
    app.RemoveContext(thread);
}

TEST_F(EditCommandTest, PasteBeforeTheFirstBlockPutsThePastedBlockInFront)
{
    CvxwEBlock* first = Insert();
    CvxwEBlock* second = Insert(kSecond);
    CvxwEBlock* third = Insert();
    MakeCurrent(second);
    Exec(CMDID_CopyBlock);
    ASSERT_TRUE(ClipboardHasBlock(BlockFormat()));
    // The copy changed nothing.
    EXPECT_EQ(Blocks(), (std::vector<CvxwEBlock*>{first, second, third}));

    MakeCurrent(first);
    Exec(CMDID_PasteBefore);
    std::vector<CvxwEBlock*> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(std::vector<CvxwEBlock*>(blocks.begin() + 1, blocks.end()),
              (std::vector<CvxwEBlock*>{first, second, third}));
    EXPECT_TRUE(IsEqualGUID(blocks[0]->m_Info->m_Type, kSecond));
    EXPECT_EQ(Current(), blocks[0]);

    // After: the pasted block follows the current one.
    MakeCurrent(second);
    ASSERT_EQ(Current(), second);
    Exec(CMDID_PasteAfter);
    blocks = Blocks();
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[2], second);
    EXPECT_EQ(Current(), blocks[3]);
    EXPECT_TRUE(IsEqualGUID(blocks[3]->m_Info->m_Type, kSecond));
}

TEST_F(EditCommandTest, DeleteAllRemovesTheBlocksOnlyWhenTheSiteAnswersYes)
{
    const struct {
        const char* name;
        bool site;
        int button;
        bool writes;
        HRESULT result;
        bool removed;
    } cases[] = {
        {"yes", true, IDYES, true, S_OK, true},
        {"no", true, IDNO, true, S_OK, false},
        {"no answer written", true, IDNO, false, S_OK, true},
        {"box not shown", true, IDYES, true, E_FAIL, false},
        {"no site", false, IDYES, true, S_OK, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        task->SetServerSite(nullptr);
        while (list->GetCount() < 2)
            Insert();
        tqhost::HostOptions options;
        options.messageBoxButton = c.button;
        options.messageBoxWritesButton = c.writes;
        options.messageBoxResult = c.result;
        if (c.site)
            UseSite(options);
        tqhost::ClearSiteCalls();
        const size_t entries = Entries();
        Exec(CMDID_DeleteAllBlocks);
        EXPECT_EQ(list->GetCount(), c.removed ? 0u : 2u);
        EXPECT_EQ(Entries(), entries + (c.removed ? 1 : 0));
        EXPECT_FALSE(task->IsLocked());
        if (c.site) {
            const std::vector<std::string> calls = tqhost::SiteCalls();
            EXPECT_NE(std::find(calls.begin(), calls.end(),
                                "ShowMessageBox(style=0x42034,caption=Command Style,"
                                "text=Delete all steps of this Command Style task?)"),
                      calls.end());
        }
    }
}

TEST_F(EditCommandTest, CutDeletesOnlyWhatTheClipboardTook)
{
    CvxwEBlock* kept = Insert();
    CvxwEBlock* failing = Insert(blocks::kDataFails);
    const UINT format = BlockFormat();
    const size_t entries = Entries();
    // Its stream cannot be written: the block stays, the clipboard stays empty.
    Exec(CMDID_CutBlock);
    EXPECT_EQ(Blocks(), (std::vector<CvxwEBlock*>{kept, failing}));
    EXPECT_FALSE(ClipboardHasBlock(format));
    EXPECT_EQ(Entries(), entries);

    // Without a site there is no window for the clipboard.
    MakeCurrent(kept);
    task->SetServerSite(nullptr);
    Exec(CMDID_CutBlock);
    EXPECT_EQ(Blocks().size(), 2u);
    UseSite();

    Exec(CMDID_CutBlock);
    EXPECT_EQ(Blocks(), std::vector<CvxwEBlock*>{failing});
    EXPECT_TRUE(ClipboardHasBlock(format));
    EXPECT_EQ(Entries(), entries + 1);
    EXPECT_FALSE(task->IsLocked());
}

TEST_F(EditCommandTest, WithoutABlockFormatNothingIsCopiedOrCut)
{
    const UINT format = BlockFormat();
    Insert();
    const CtqComPtr<CvxwEStyle> kit = task->GetActiveStyle();
    task->SetActiveStyle(nullptr);
    Exec(CMDID_CutBlock);
    Exec(CMDID_CopyBlock);
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_FALSE(ClipboardHasBlock(format));
    task->SetActiveStyle(kit.get());
}

TEST_F(EditCommandTest, BlockletsAreInsertedIntoTheCurrentBlockAndCutOnlyWhenCopied)
{
    CvxwEBlock* host = Insert();
    Exec(CMDID_InsertBlocklet, Id(kEditBlocklet));
    CtqComPtr<IvxwEBlocklet> blocklet;
    host->GetCurrentBlocklet(&blocklet);
    ASSERT_TRUE(blocklet);
    EXPECT_EQ(Blocks().size(), 1u);

    task->SetServerSite(nullptr);
    Exec(CMDID_CutBlocklet);  // no window for the clipboard: the blocklet stays
    CtqComPtr<IvxwEBlocklet> still;
    host->GetCurrentBlocklet(&still);
    EXPECT_EQ(still.get(), blocklet.get());

    UseSite();
    Exec(CMDID_CutBlocklet);
    EXPECT_TRUE(ClipboardHasBlock(BlockFormat()));
    CtqComPtr<IvxwEBlocklet> after;
    host->GetCurrentBlocklet(&after);
    EXPECT_EQ(after.get(), nullptr);
    EXPECT_FALSE(task->IsLocked());
}

TEST_F(EditCommandTest, AThrowingActionLeavesTheFlagsRestoredTheTaskUnlockedAndTheNextEditUndoable)
{
    // One to undo (done), then one to redo (not done yet).
    for (const GUID& command : {CMDID_Undo, CMDID_Redo}) {
        ASSERT_TRUE(Lock());
        auto* action = new ThrowingAction;
        if (command == CMDID_Undo) {
            action->SetDoneFlag(true);
            task->GetUndoStack()->AddAction(action);
        } else {
            task->GetUndoStack()->Append(action);
        }
        Unlock();
        EXPECT_EQ(Exec(command), E_FAIL);
        EXPECT_TRUE(Reported(u"A task command failed in its execute handler (0x80004005)."));
        EXPECT_FALSE(task->IsInUndoRedo());
        EXPECT_EQ(task->m_ViewUndoCounter.load(), 0u);
        EXPECT_FALSE(task->IsLocked());
        EXPECT_FALSE(task->IsTransactionOpen());
    }
    CvxwEBlock* block = Insert();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(U8(task->GetUndoDescription()), U8(vxwLoadResourceString(544)));
    Exec(CMDID_Undo);
    EXPECT_TRUE(Blocks().empty());
    Exec(CMDID_Redo);
    EXPECT_EQ(Blocks(), std::vector<CvxwEBlock*>{block});
}

TEST_F(EditCommandTest, TheStateHandlersEnableByIdlenessAndWhatTheCommandNeeds)
{
    // One column per state handler, with the commands it serves.
    struct Column {
        const char* name;
        std::vector<std::pair<GUID, uint32_t>> commands;
    };
    const std::vector<Column> columns = {
        {"idle, ranged", {{CMDID_InsertBlock, Id(kFull)}, {CMDID_InsertBlocklet, Id(kEditBlocklet)}}},
        {"idle", {{CMDID_Refresh, 0}}},
        {"block", {{CMDID_DeleteBlock, 0}, {CMDID_CutBlock, 0}, {CMDID_CopyBlock, 0}}},
        {"blocklet", {{CMDID_DeleteBlocklet, 0}, {CMDID_CutBlocklet, 0}, {CMDID_CopyBlocklet, 0}}},
        {"delete all", {{CMDID_DeleteAllBlocks, 0}}},
        {"paste after", {{CMDID_PasteAfter, 0}}},
        {"paste before", {{CMDID_PasteBefore, 0}}},
        {"undo", {{CMDID_Undo, 0}}},
        {"redo", {{CMDID_Redo, 0}}},
        {"apply", {{CMDID_Apply, 0}}},
    };
    CvxwEBlock* plain = Insert();
    CvxwEBlock* viewed = Insert(blocks::kWithViews);
    CvxwEBlock* host = Insert();
    Exec(CMDID_InsertBlocklet, Id(kEditBlocklet));
    ASSERT_EQ(Current(), host);
    // Something to undo and something to redo.
    Exec(CMDID_ViewToolbar);
    Exec(CMDID_Undo);
    ASSERT_TRUE(task->GetUndoStack()->CanUndo() && task->GetUndoStack()->CanRedo());
    const std::vector<uint8_t> bytes(8, 0x42);
    ASSERT_TRUE(tqsim::PutForeignClipboardData(BlockFormat(), bytes.data(), bytes.size()));

    // The other thread's hold of the task lock, for the rows that need it.
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder;
    const auto holdLock = [&] {
        holder = std::thread([&] {
            const bool locked = task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false);
            SetEvent(held);
            WaitForSingleObject(release, 60000);
            if (locked)
                task->DoModifyExit(0, 0, false);
        });
        ASSERT_EQ(WaitForSingleObject(held, 60000), WAIT_OBJECT_0);
    };
    const auto freeLock = [&] {
        SetEvent(release);
        holder.join();
        ResetEvent(held);
        ResetEvent(release);
    };
    HANDLE complete = Engine()->GetExecuteCompleteEvent();
    const auto dirty = [&](bool on) {
        if (!views)
            GiveDirtyViews(viewed);
        static_cast<CvxwApplyFeature*>(viewed->m_CurrentViews)->m_ApplyEnabled = on ? 1 : 0;
    };

    // Bits per column in the order above: enabled or not.
    const struct {
        const char* name;
        std::function<void()> enter, leave;
        std::vector<bool> enabled;
    } rows[] = {
        {"idle", [] {}, [] {}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"text state", [&] { task->m_InTextState = true; }, [&] { task->m_InTextState = false; },
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"lock held elsewhere, changes allowed while executing", holdLock, freeLock, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"lock held elsewhere",
         [&] {
             task->m_AllowModificationWhileExecuting = false;
             holdLock();
         },
         [&] {
             freeLock();
             task->m_AllowModificationWhileExecuting = true;
         },
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"engine executing, changes allowed while executing", [&] { ResetEvent(complete); },
         [&] { SetEvent(complete); }, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"engine executing",
         [&] {
             task->m_AllowModificationWhileExecuting = false;
             ResetEvent(complete);
         },
         [&] {
             SetEvent(complete);
             task->m_AllowModificationWhileExecuting = true;
         },
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // A reserved engine holds the blocks pre-executed for a run: it counts as executing.
        {"engine reserved",
         [&] {
             task->m_AllowModificationWhileExecuting = false;
             Engine()->m_Reserved = true;
         },
         [&] {
             Engine()->m_Reserved = false;
             task->m_AllowModificationWhileExecuting = true;
         },
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"pending view changes",
         [&] {
             MakeCurrent(viewed);
             dirty(true);
         },
         [&] { dirty(false); }, {1, 1, 1, 0, 1, 1, 1, 1, 1, 1}},
        {"no current block", [&] { MakeCurrent(nullptr); }, [] {}, {1, 1, 0, 0, 1, 1, 0, 1, 1, 0}},
        {"empty clipboard", [&] {
             tqsim::ResetClipboard();
             MakeCurrent(plain);
         },
         [] {}, {1, 1, 1, 0, 1, 0, 0, 1, 1, 0}},
        // Last: the undo history goes.
        {"nothing to undo, pending view changes",
         [&] {
             task->GetUndoStack()->Clear();
             MakeCurrent(viewed);
             dirty(true);
         },
         [&] { dirty(false); }, {1, 1, 1, 0, 1, 0, 0, 1, 0, 1}},
        {"nothing to undo", [] {}, [] {}, {1, 1, 1, 0, 1, 0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.enter();
        for (size_t i = 0; i < columns.size(); ++i)
            for (const auto& [command, id] : columns[i].commands)
                for (uint32_t initial : {0x0u, 0x8u | 0x1u}) {
                    const uint32_t expected = (initial & ~0x2u) | (row.enabled[i] ? 0x2u : 0u);
                    EXPECT_EQ(State(command, id, initial), expected) << columns[i].name << " from 0x" << initial;
                }
        row.leave();
    }
    CloseHandle(held);
    CloseHandle(release);

    // The view-toolbar item: checked by the setting, enabled as the dispatch marked it.
    for (uint32_t setting : {0u, 1u}) {
        task->m_ViewToolbarSetting = setting;
        EXPECT_EQ(State(CMDID_ViewToolbar, 0, 0x8), 0x8u | 0x2u | setting);
        EXPECT_EQ(State(CMDID_ViewToolbar, 0, 0x1), 0x2u | setting);
    }
}

TEST_F(EditCommandTest, ViewToolbarTogglesTheSettingAsOneUndoableAction)
{
    const uint32_t before = task->m_ViewToolbarSetting;
    const size_t entries = Entries();
    Exec(CMDID_ViewToolbar);
    EXPECT_EQ(task->m_ViewToolbarSetting, before ? 0u : 1u);
    EXPECT_EQ(Entries(), entries + 1);
    Exec(CMDID_Undo);
    EXPECT_EQ(task->m_ViewToolbarSetting, before);
}
