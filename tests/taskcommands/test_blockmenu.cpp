// A block's context menu as the explorer shows it: its item tree by style and loop kind with the
// block's own items, its state handlers busy and idle, where its insertions and pastes put the
// new block, cut with a failing copy, the execution-delay dialog, and a menu that outlives every
// other holder of its task.
#include <algorithm>
#include <string>
#include <vector>

#include <Hosts/Include/StandInScripts.h>
#include <Hosts/Include/vxExplorerUI.h>
#include <Task/Commands/BlockPopupMenu.h>
#include <Task/Commands/TaskPopupMenuWrapper.h>
#include <Task/Elements/BlockList.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/tqUtilities.h>

#include "common.h"
#include "../stylerules/stylerulekit.h"
#include "../support/support.h"
#include "kit/kitblock.h"
#include "kit/kitstyle.h"

using namespace taskcommands;

namespace {

using Menu = CTQComObject<CvxwBlockPopupMenu>;

constexpr ULONG kPre = 0x10000;
constexpr ULONG kPost = 0x20000;

// The one block type with a place in the insert menu.
constexpr GUID kMenuStep = {0xB10C0B01, 0x7A11, 0x4B10, {0x80, 0x03, 0, 0, 0, 0, 0, 1}};
// A block whose plug-in part answers the explorer's item interfaces.
constexpr GUID kItemStep = {0xB10C0B02, 0x7A11, 0x4B10, {0x80, 0x03, 0, 0, 0, 0, 0, 2}};
constexpr vxwCommandKey kElsewhere{{0x0E15E0E1, 0x7A11, 0x4B10, {0x80, 0x03, 0, 0, 0, 0, 0, 9}}, 4};

class BlockMenuTest : public CommandTest {
protected:
    tqkit::Scenario KitScenario() override
    {
        tqkit::TypeDesc step = blocks::BlockType("M", kMenuStep);
        step.name = u"Menu Step";
        step.menuFolder = u"Basic";
        step.menuFolders = {u"Basic"};
        tqkit::TypeDesc own = blocks::BlockType("I", kItemStep);
        own.itemUI = true;
        tqkit::Scenario scenario = blocks::KitBlockTypes();
        scenario.Type(step).Type(own);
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

    // A menu bound to the block and the task, held by the test.
    CtqComPtr<Menu> MenuFor(CvxwEBlock* block)
    {
        Menu* menu = nullptr;
        EXPECT_EQ(Menu::CreateInstance(&menu), S_OK);
        CtqComPtr<Menu> held(menu);
        held->Init(block, task.get());
        return held;
    }
    // The tree the host builds from the menu's items.
    std::string Tree(Menu* menu, tqexplorer::ItemSink* into = nullptr)
    {
        tqexplorer::RecordingSink sink(into);
        EXPECT_EQ(static_cast<IvxPopupMenu*>(menu)->PopupMenuAddItems(0, sink.Unknown()), S_OK);
        return sink->Tree();
    }
    HRESULT Exec(Menu* menu, const GUID& command, uint32_t id = 0)
    {
        const HRESULT hr = tqexplorer::Execute(static_cast<IvxCommand*>(menu), vxwCommandKey{command, id});
        EXPECT_TRUE(blocks::RunsEnded(task.get())) << "a run did not end";
        return hr;
    }
    uint32_t StateOf(Menu* menu, const GUID& command, uint32_t initial = 0)
    {
        return tqexplorer::UpdateState(static_cast<IvxCommand*>(menu), vxwCommandKey{command, 0}, nullptr, initial)
            .flags;
    }
    static CtqComPtr<IvxwKitBlockControl> Control(CvxwEBlock* block)
    {
        CtqComPtr<IvxwKitBlockControl> control;
        block->m_PluginObject->QueryInterface(IID_IvxwKitBlockControl, reinterpret_cast<void**>(&control));
        return control;
    }
    void StyleAnswer(const char* query, HRESULT answer)
    {
        CtqComPtr<IvxwKitStyleControl> control;
        task->GetActiveStyle()->m_PluginObject->QueryInterface(IID_IvxwKitStyleControl,
                                                              reinterpret_cast<void**>(&control));
        ASSERT_TRUE(control);
        ASSERT_EQ(control->SetAnswer(query, answer), S_OK);
    }
    static uint32_t Id(const GUID& type) { return Manager()->GetIDFromType(type); }
    std::vector<CvxwEBlock*> Blocks()
    {
        std::vector<CvxwEBlock*> out;
        for (const auto& block : list->Snapshot())
            out.push_back(block.get());
        return out;
    }
};

}  // namespace


// The parts of the tree the cases share.
const std::string kHead = "&Run From This Step\n"
                          "Insert Step &Before/\n"
                          "  Basic/\n"
                          "    Menu Step\n"
                          "Insert Step &After/\n"
                          "  Basic/\n"
                          "    Menu Step\n";
const std::string kIntoLoop = "Insert Step &Into Loop/\n"
                              "  Basic/\n"
                              "    Menu Step\n";
const std::string kEdit = "Cu&t\n&Copy\nPaste Be&fore\n&Paste After\n";

TEST_F(BlockMenuTest, TheItemTreeFollowsTheStyleAndTheBlocksLoopKind)
{
    CvxwEBlock* block = Append();
    const CtqComPtr<Menu> menu = MenuFor(block);
    // A block that controls no loop: two insert sub-menus.
    EXPECT_EQ(Tree(menu.get()), kHead + "-\n-\n-\n-\n&Delete\n" + kEdit);

    // The style takes delete away and keeps the rest.
    StyleAnswer("QueryCommand:1EACFD65", S_FALSE);
    EXPECT_EQ(Tree(menu.get()), kHead + "-\n-\n-\n-\n" + kEdit);

    // Either loop bit adds the third sub-menu; an offered execution delay adds its item.
    for (const ULONG bits : {kPre, kPost}) {
        SCOPED_TRACE(bits);
        Control(block)->SetFlagWord("LoopController", bits);
        Control(block)->SetFlagWord("ExecutionDelay", 0);
        EXPECT_EQ(Tree(menu.get()), kHead + kIntoLoop + "-\n-\n-\n-\n" + kEdit);
        Control(block)->SetFlagWord("ExecutionDelay", 1);
        EXPECT_EQ(Tree(menu.get()), kHead + kIntoLoop + "-\n-\n-\nExecution &Delay...\n-\n" + kEdit);
    }
}

TEST_F(BlockMenuTest, WithoutAStyleOnlyTheStructureAndTheBlockTypesShow)
{
    CvxwEBlock* block = Append();
    const CtqComPtr<Menu> menu = MenuFor(block);
    const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
    task->SetActiveStyle(nullptr);
    // No command items; the insert sub-menus keep the block types (and My Steps, which only a
    // style can hide).
    const std::string steps = "  Basic/\n    Menu Step\n  My Steps/\n    Manage My Steps...\n    -\n";
    EXPECT_EQ(Tree(menu.get()), "-\nInsert Step &Before/\n" + steps + "Insert Step &After/\n" + steps + "-\n-\n-\n");
    task->SetActiveStyle(style.get());
}

TEST_F(BlockMenuTest, TheBlocksOwnItemsAreAskedForUnderTheNullParentWhichIsThenRestored)
{
    CvxwEBlock* block = Append(kItemStep);
    const CtqComPtr<Menu> menu = MenuFor(block);
    tqexplorer::RecordingSink sink;
    sink->SetDefaultParent(kElsewhere);
    tqkit::ClearCalls();
    ASSERT_EQ(static_cast<IvxPopupMenu*>(menu.get())->PopupMenuAddItems(0x1, sink.Unknown()), S_OK);
    // The block's plug-in part was asked with the contributed bit on top of the host's flags.
    std::vector<std::string> calls;
    for (const tqkit::Call& call : tqkit::Calls())
        calls.push_back(call.object + ":" + call.what);
    EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                           [](const std::string& call) { return call.find("PopupMenuAddItems(9)") != std::string::npos; }),
              calls.end())
        << ::testing::PrintToString(calls);
    // The menu's own contribution set the null parent and put the host's back; the plug-in
    // manager's sub-menus set theirs and reset them.
    const std::vector<vxwCommandKey> parents = sink->Parents();
    ASSERT_FALSE(parents.empty());
    EXPECT_EQ(tqexplorer::KeyText(parents.front()), tqexplorer::KeyText({GUID_NULL, 0}));
    const auto header = std::find_if(parents.begin(), parents.end(), [](const vxwCommandKey& key) {
        return IsEqualGUID(key.Guid, MENUID_BlockPopupInsertBefore);
    });
    ASSERT_NE(header, parents.end());
    ASSERT_NE(header, parents.begin());
    EXPECT_EQ(tqexplorer::KeyText(*(header - 1)), tqexplorer::KeyText(kElsewhere));
    EXPECT_EQ(tqexplorer::KeyText(sink->Current()), tqexplorer::KeyText(kElsewhere));
}

TEST_F(BlockMenuTest, EveryStateHandlerEnablesWhenIdleAndDisablesWhenBusy)
{
    CvxwEBlock* block = Append();
    const CtqComPtr<Menu> menu = MenuFor(block);
    const std::vector<GUID> idle = {CMDID_BlockPopupRun, CMDID_BlockPopupCut, CMDID_BlockPopupCopy,
                                    CMDID_BlockPopupDelete, CMDID_BlockPopupExecutionDelay};
    const std::vector<GUID> pastes = {CMDID_BlockPopupPasteBefore, CMDID_BlockPopupPasteAfter};
    // The clipboard holds nothing yet: the pastes are off.
    for (const GUID& command : idle)
        EXPECT_EQ(StateOf(menu.get(), command), VX_STATE_ENABLED);
    for (const GUID& command : pastes)
        EXPECT_EQ(StateOf(menu.get(), command, VX_STATE_ENABLED), 0u);
    ASSERT_EQ(Exec(menu.get(), CMDID_BlockPopupCopy), S_OK);
    ASSERT_TRUE(IsClipboardFormatAvailable(BlockFormat()));
    for (const GUID& command : pastes)
        EXPECT_EQ(StateOf(menu.get(), command), VX_STATE_ENABLED);

    // Busy: everything but the toggle is off, whatever the host's record said.
    task->m_InTextState = true;
    for (const std::vector<GUID>* group : {&idle, &pastes})
        for (const GUID& command : *group)
            EXPECT_EQ(StateOf(menu.get(), command, VX_STATE_ENABLED | 0x100), 0x100u);
    task->m_InTextState = false;

    // The toggle shows the block's on/off flag and switches it.
    EXPECT_EQ(StateOf(menu.get(), CMDID_BlockPopupToggleFlag, VX_STATE_CHECKED), VX_STATE_ENABLED);
    ASSERT_EQ(Exec(menu.get(), CMDID_BlockPopupToggleFlag), S_OK);
    EXPECT_EQ(block->GetDisabled(), S_OK);
    EXPECT_EQ(StateOf(menu.get(), CMDID_BlockPopupToggleFlag), VX_STATE_ENABLED | VX_STATE_CHECKED);
    ASSERT_EQ(Exec(menu.get(), CMDID_BlockPopupToggleFlag), S_OK);
    EXPECT_EQ(block->GetDisabled(), S_FALSE);
}

TEST_F(BlockMenuTest, PasteBeforeAndInsertBeforeOnTheFirstBlockGoToTheFront)
{
    CvxwEBlock* first = Append();
    CvxwEBlock* second = Append(kSecond);
    const CtqComPtr<Menu> firstMenu = MenuFor(first);
    const CtqComPtr<Menu> secondMenu = MenuFor(second);
    ASSERT_EQ(Exec(secondMenu.get(), CMDID_BlockPopupCopy), S_OK);
    ASSERT_EQ(Exec(firstMenu.get(), CMDID_BlockPopupPasteBefore), S_OK);
    std::vector<CvxwEBlock*> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_TRUE(IsEqualGUID(blocks[0]->m_Info->m_Type, kSecond));
    EXPECT_EQ(blocks[1], first);

    // Insert before the (new) first block: in front again, as one undo entry.
    CvxwEBlock* front = blocks[0];
    const CtqComPtr<Menu> frontMenu = MenuFor(front);
    const size_t entries = task->GetUndoStack()->GetCount();
    ASSERT_EQ(Exec(frontMenu.get(), CMDID_BlockPopupInsertBefore, Id(kMenuStep)), S_OK);
    blocks = Blocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_TRUE(IsEqualGUID(blocks[0]->m_Info->m_Type, kMenuStep));
    EXPECT_EQ(blocks[1], front);
    EXPECT_EQ(task->GetUndoStack()->GetCount(), entries + 1);
    EXPECT_EQ(task->GetUndoDescription(), u"Insert Step");

    // Into the loop of a first block that ends its loop: in front of it, looped by it.
    CvxwEBlock* closing = blocks[0];
    Control(closing)->SetFlagWord("LoopController", kPost);
    ASSERT_EQ(Exec(MenuFor(closing).get(), CMDID_BlockPopupInsertIntoLoop, Id(kMenuStep)), S_OK);
    blocks = Blocks();
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[1], closing);
    EXPECT_TRUE(IsEqualGUID(blocks[0]->m_Info->m_Type, kMenuStep));
    EXPECT_EQ(blocks[0]->GetLoopControllerBlock(), closing);
}

TEST_F(BlockMenuTest, InsertionsJoinTheLoopTheyAreMadeIn)
{
    CvxwEBlock* controller = Append();
    CvxwEBlock* looped = Append(kSecond);
    CvxwEBlock* last = Append();
    Control(controller)->SetFlagWord("LoopController", kPre);
    ASSERT_TRUE(Lock());
    ASSERT_TRUE(looped->SetLoopController(controller));
    Unlock();

    // After a block inside the loop: the new block has the same controller.
    ASSERT_EQ(Exec(MenuFor(looped).get(), CMDID_BlockPopupInsertAfter, Id(kMenuStep)), S_OK);
    std::vector<CvxwEBlock*> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[1], looped);
    EXPECT_EQ(blocks[2]->GetLoopControllerBlock(), controller);
    EXPECT_EQ(blocks[3], last);

    // Into the loop of a controller that loops nothing: right after it, looped by it.
    Control(last)->SetFlagWord("LoopController", kPre);
    ASSERT_EQ(Exec(MenuFor(last).get(), CMDID_BlockPopupInsertIntoLoop, Id(kMenuStep)), S_OK);
    blocks = Blocks();
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[3], last);
    EXPECT_EQ(blocks[4]->GetLoopControllerBlock(), last);
}

TEST_F(BlockMenuTest, CutWhoseCopyFailsDeletesNothing)
{
    CvxwEBlock* kept = Append();
    CvxwEBlock* failing = Append(blocks::kDataFails);
    const size_t entries = task->GetUndoStack()->GetCount();
    ASSERT_EQ(Exec(MenuFor(failing).get(), CMDID_BlockPopupCut), S_OK);
    EXPECT_EQ(Blocks(), (std::vector<CvxwEBlock*>{kept, failing}));
    EXPECT_FALSE(IsClipboardFormatAvailable(BlockFormat()));
    EXPECT_EQ(task->GetUndoStack()->GetCount(), entries);

    ASSERT_EQ(Exec(MenuFor(kept).get(), CMDID_BlockPopupCut), S_OK);
    EXPECT_EQ(Blocks(), std::vector<CvxwEBlock*>{failing});
    EXPECT_TRUE(IsClipboardFormatAvailable(BlockFormat()));
    EXPECT_FALSE(task->IsLocked());
}

TEST_F(BlockMenuTest, TheExecutionDelayDialogReceivesTheHostWindowAndTheBlock)
{
    CvxwEBlock* block = Append();
    CvxwPluginManager::StaticSetServerSite(site.get());
    // The provider beside this test's framework, where the menu loads it from.
    support::LinkStaged("UI Providers", vxwGetFrameworkFolder() + u"\\UI Providers");
    const tq::wstring path = vxwGetFrameworkFolder() + u"\\UI Providers\\AsstntUI.vxx";
    HMODULE provider = LoadLibraryW(path.c_str());
    ASSERT_NE(provider, nullptr);
    auto read = reinterpret_cast<AsstntUIGetRecordProc>(GetProcAddress(provider, "AsstntUIGetRecord"));
    ASSERT_NE(read, nullptr);
    AsstntUIRecord before{};
    read(&before);
    ASSERT_EQ(Exec(MenuFor(block).get(), CMDID_BlockPopupExecutionDelay), S_OK);
    AsstntUIRecord after{};
    read(&after);
    EXPECT_EQ(after.delayDialogs, before.delayDialogs + 1);
    EXPECT_EQ(after.lastDelayOwner, tqhost::HostWindow(site.get()));
    EXPECT_NE(after.lastDelayOwner, nullptr);
    CtqComPtr<IUnknown> asBlock;
    block->GetUnknown()->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&asBlock));
    EXPECT_EQ(after.lastDelayBlock, asBlock.get());
    CvxwPluginManager::StaticSetServerSite(nullptr);
    FreeLibrary(provider);
}

TEST_F(BlockMenuTest, AMenuWithoutABlockOffersNoBlockItemAndDoesNothing)
{
    Append();
    Menu* raw = nullptr;
    ASSERT_EQ(Menu::CreateInstance(&raw), S_OK);
    const CtqComPtr<Menu> menu(raw);
    menu->Init(nullptr, task.get());
    EXPECT_TRUE(Reported(u"Creating a popup menu for a NULL block."));
    // No task either: only the structure, no block-type items.
    EXPECT_EQ(Tree(menu.get()), "-\nInsert Step &Before/\nInsert Step &After/\n-\n-\n-\n");
    for (const GUID& command : {CMDID_BlockPopupDelete, CMDID_BlockPopupCut, CMDID_BlockPopupRun,
                                CMDID_BlockPopupToggleFlag, CMDID_BlockPopupPasteAfter})
        EXPECT_EQ(Exec(menu.get(), command), S_OK);
    EXPECT_EQ(Exec(menu.get(), CMDID_BlockPopupInsertAfter, Id(kMenuStep)), S_OK);
    EXPECT_EQ(Blocks().size(), 1u);
    // A null sink fails before anything is built.
    EXPECT_EQ(static_cast<IvxPopupMenu*>(menu.get())->PopupMenuAddItems(0, nullptr), E_FAIL);
}

TEST_F(BlockMenuTest, AMenuKeptPastItsTasksLastReleaseKeepsTheTaskAlive)
{
    CvxwEBlock* block = Append();
    CtqComPtr<Menu> menu = MenuFor(block);
    task->SetServerSite(nullptr);
    site = nullptr;
    // Every holder but the menu lets go.
    list = nullptr;
    area = nullptr;
    task = nullptr;
    listener.Clear();
    EXPECT_NE(Tree(menu.get()).find("Insert Step &Before/"), std::string::npos);
    EXPECT_EQ(Exec(menu.get(), CMDID_BlockPopupDelete), S_OK);
    // The hints of the deletion hold the block: they go while its task still lives.
    listener.Clear();
    menu = nullptr;
}

// ---- The task pop-up menu wrapper and the task's operation that shows a block's menu ----------

namespace {

class PopupWrapperTest : public BlockMenuTest {
protected:
    // A site that picks the item with the label, for the task and as the explorer's site.
    void UseExplorerSite(const std::string& pick)
    {
        tqhost::HostOptions options;
        options.popupPick = pick;
        UseSite(options);
        CvxwPluginManager::StaticSetServerSite(site.get());
    }
    void TearDown() override
    {
        CvxwPluginManager::StaticSetServerSite(nullptr);
        BlockMenuTest::TearDown();
    }
    CtqComPtr<IvxwEBlock> Interface(CvxwEBlock* block)
    {
        CtqComPtr<IvxwEBlock> out;
        block->GetUnknown()->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&out));
        return out;
    }
    bool SiteShowed(const std::string& line)
    {
        const std::vector<std::string> calls = tqhost::SiteCalls();
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }
};

}  // namespace

TEST_F(PopupWrapperTest, ABlocksMenuIsShownAtThePointAndThePickedDeleteIsOneUndoableStep)
{
    CvxwEBlock* kept = Append();
    CvxwEBlock* block = Append(kSecond);
    UseExplorerSite("&Delete");
    const CtqComPtr<IvxwEBlock> target = Interface(block);
    ASSERT_EQ(task->GetTaskInterface()->ShowBlockPopupMenu(target.get(), 120, 45), S_OK);
    EXPECT_TRUE(SiteShowed("ShowPopupMenu(x=120,y=45)"));
    EXPECT_EQ(tqhost::ShownPopupTree(), kHead + "-\n-\n-\n-\n&Delete\n" + kEdit);
    EXPECT_EQ(tqhost::PickedPopupResult(), S_OK);
    EXPECT_TRUE(blocks::RunsEnded(task.get()));
    EXPECT_EQ(Blocks(), std::vector<CvxwEBlock*>{kept});
    ASSERT_EQ(CommandTest::Exec(CMDID_Undo), S_OK);
    EXPECT_TRUE(blocks::RunsEnded(task.get()));
    ASSERT_EQ(Blocks().size(), 2u);
    EXPECT_EQ(Blocks()[1], block);
}

TEST_F(PopupWrapperTest, ACommandTheMenuDoesNotHandleReachesTheTask)
{
    CvxwEBlock* first = Append();
    Append(kSecond);
    // The task's own delete (of the current block) is no command of the block's menu.
    ASSERT_TRUE(Lock());
    task->InternalMakeCurrentBlock(first);
    Unlock();
    CtqComPtr<IvxPopupMenu> menu;
    ASSERT_EQ(vxwGetBlockPopupMenu(Interface(first).get(), &menu.p), S_OK);
    CTQComObject<CvxwTaskPopupMenuWrapper>* created = nullptr;
    ASSERT_EQ(CTQComObject<CvxwTaskPopupMenuWrapper>::CreateInstance(&created), S_OK);
    const CtqComPtr<CTQComObject<CvxwTaskPopupMenuWrapper>> wrapper(created);
    wrapper->Init(task->GetTaskInterface(), menu.get(), nullptr, GUID_NULL);
    EXPECT_EQ(tqexplorer::Execute(static_cast<IvxCommand*>(wrapper.get()), vxwCommandKey{CMDID_DeleteBlock, 0}), S_OK);
    EXPECT_TRUE(blocks::RunsEnded(task.get()));
    EXPECT_EQ(Blocks().size(), 1u);
    // A command no one knows goes through both and comes back unhandled.
    EXPECT_EQ(tqexplorer::Execute(static_cast<IvxCommand*>(wrapper.get()), vxwCommandKey{kMenuStep, 0}), S_FALSE);
}

TEST_F(PopupWrapperTest, WithoutAServerSiteNothingIsShown)
{
    CvxwEBlock* block = Append();
    CtqComPtr<IvxPopupMenu> menu;
    ASSERT_EQ(vxwGetBlockPopupMenu(Interface(block).get(), &menu.p), S_OK);
    IvxPopupMenu* none = reinterpret_cast<IvxPopupMenu*>(&menu);
    EXPECT_EQ(vxwGetBlockPopupMenu(nullptr, &none), E_POINTER);
    EXPECT_EQ(none, nullptr);
    const ULONG before = menu->AddRef() - 1;
    menu->Release();
    EXPECT_EQ(vxwDisplayPopupMenu(task->GetTaskInterface(), menu.get(), &GUID_NULL, nullptr, 1, 2), E_FAIL);
    // The wrapper let go of the menu again.
    EXPECT_EQ(menu->AddRef() - 1, before);
    menu->Release();
    // The task has its site but the explorer has none: E_FAIL; without the task's site as well.
    EXPECT_EQ(task->GetTaskInterface()->ShowBlockPopupMenu(Interface(block).get(), 0, 0), E_FAIL);
    task->SetServerSite(nullptr);
    EXPECT_EQ(task->GetTaskInterface()->ShowBlockPopupMenu(Interface(block).get(), 0, 0), E_FAIL);
    EXPECT_FALSE(SiteShowed("ShowPopupMenu(x=0,y=0)"));
}

namespace {

// The active style records its calls and answers as scripted (StyleRulesKit.vxw).
class StyleMenuTest : public PopupWrapperTest {
protected:
    void SetUp() override
    {
        const tq::wstring path = tqkit::PluginKitTest::InstallPlugin(u"StyleRulesKit.vxw");
        PopupWrapperTest::SetUp();
        if (HasFatalFailure())
            return;
        module = LoadPlugin(path);
        ASSERT_NE(module, nullptr);
        script = reinterpret_cast<stylerulekit::ScriptFn>(GetProcAddress(module, "srScript"));
        ASSERT_NE(script, nullptr);
        ASSERT_NE(ActivateStyle(task.get(), stylerulekit::kB), nullptr);
    }
    void TearDown() override
    {
        if (script)
            script("B", nullptr);
        PopupWrapperTest::TearDown();
    }
    HMODULE module = nullptr;
    stylerulekit::ScriptFn script = nullptr;
};

}  // namespace

TEST_F(StyleMenuTest, AStyleThatSuppliesAnotherMenuIsShownAndAnsweredFirst)
{
    CvxwEBlock* shown = Append();
    CvxwEBlock* other = Append(kSecond);
    CtqComPtr<IvxPopupMenu> replacement;
    ASSERT_EQ(vxwGetBlockPopupMenu(Interface(other).get(), &replacement.p), S_OK);
    const ULONG before = replacement->AddRef() - 1;
    replacement->Release();
    stylerulekit::Script scripted;
    scripted.answers[17] = S_OK;  // every command kept
    scripted.answers[93] = S_OK;
    scripted.popupMenu = replacement.get();
    script("B", &scripted);

    CTQComObject<CvxwTaskPopupMenuWrapper>* created = nullptr;
    ASSERT_EQ(CTQComObject<CvxwTaskPopupMenuWrapper>::CreateInstance(&created), S_OK);
    CtqComPtr<CTQComObject<CvxwTaskPopupMenuWrapper>> wrapper(created);
    CtqComPtr<IvxPopupMenu> original;
    ASSERT_EQ(vxwGetBlockPopupMenu(Interface(shown).get(), &original.p), S_OK);
    wrapper->Init(task->GetTaskInterface(), original.get(), shown->GetUnknown(), GUID_NULL);
    tqexplorer::RecordingSink sink;
    ASSERT_EQ(static_cast<IvxPopupMenu*>(wrapper.get())->PopupMenuAddItems(0, sink.Unknown()), S_OK);
    EXPECT_NE(sink->Tree().find("&Delete"), std::string::npos);
    // The wrapper holds the style's menu (with the reference the style gave it) instead.
    EXPECT_TRUE(tqIsSameComObject(wrapper->WrappedMenu(), replacement.get()));
    EXPECT_EQ(replacement->AddRef() - 1, before + 1);
    replacement->Release();
    // Its delete is the other block's.
    EXPECT_EQ(tqexplorer::Execute(static_cast<IvxCommand*>(wrapper.get()), vxwCommandKey{CMDID_BlockPopupDelete, 0}),
              S_OK);
    EXPECT_TRUE(blocks::RunsEnded(task.get()));
    EXPECT_EQ(Blocks(), std::vector<CvxwEBlock*>{shown});
    wrapper = nullptr;
    EXPECT_EQ(replacement->AddRef() - 1, before);
    replacement->Release();
}

TEST_F(StyleMenuTest, AStyleThatReturnsTheSameMenuThroughAnotherInterfaceChangesNothing)
{
    CvxwEBlock* shown = Append();
    CtqComPtr<IvxPopupMenu> original;
    ASSERT_EQ(vxwGetBlockPopupMenu(Interface(shown).get(), &original.p), S_OK);
    // The menu's command interface: the same object, another pointer.
    CtqComPtr<IvxCommand> sameObject;
    ASSERT_EQ(original->QueryInterface(IID_IvxCommand, reinterpret_cast<void**>(&sameObject.p)), S_OK);
    ASSERT_NE(static_cast<void*>(sameObject.get()), static_cast<void*>(original.get()));
    const ULONG before = original->AddRef() - 1;
    original->Release();
    stylerulekit::Script scripted;
    scripted.answers[17] = S_OK;
    scripted.answers[93] = S_OK;
    scripted.popupMenu = sameObject.get();
    scripted.popupMenuAsGiven = true;
    script("B", &scripted);

    CTQComObject<CvxwTaskPopupMenuWrapper>* created = nullptr;
    ASSERT_EQ(CTQComObject<CvxwTaskPopupMenuWrapper>::CreateInstance(&created), S_OK);
    CtqComPtr<CTQComObject<CvxwTaskPopupMenuWrapper>> wrapper(created);
    wrapper->Init(task->GetTaskInterface(), original.get(), shown->GetUnknown(), GUID_NULL);
    tqexplorer::RecordingSink sink;
    ASSERT_EQ(static_cast<IvxPopupMenu*>(wrapper.get())->PopupMenuAddItems(0, sink.Unknown()), S_OK);
    EXPECT_NE(sink->Tree().find("&Delete"), std::string::npos);
    // The wrapper goes on with the pointer it had, and what the style handed back is released.
    EXPECT_EQ(static_cast<void*>(wrapper->WrappedMenu()), static_cast<void*>(original.get()));
    wrapper = nullptr;
    EXPECT_EQ(original->AddRef() - 1, before);
    original->Release();
}
