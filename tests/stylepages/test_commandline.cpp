// The style's command-line switches against a real task of the kit's block types: blocks inserted
// (type, name, order), the run started, the docking preference, and the host kept modal behind
// the busy dialog on a later call. Then what reaches the plug-ins and the sub-styles.
#include <thread>

#include <Hosts/Include/StandInScripts.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskPersistence.h>

#include "../support/support.h"
#include "common.h"
#include <Hosts/Include/vxExplorerSite.h>
#include "kit/engine.h"
#include "kit/taskpage.h"

using namespace stylepages;
using tqkit::U8;

namespace {

// Applies command lines to a style tree and checks what they change: the task's blocks, the
// engine's count of starts, the docking preference, the calls on the host's site and the calls the
// plug-ins record. NewTask gives a test a fresh task with the tree as its active style and clears
// the counts and recorded calls of the set-up. SetPreference then fixes the starting preference,
// and after the line has run the helpers Blocks, Starts, Preference, ModalCalls and Called read
// the results. The engine is shared by the tasks of one test, so the previous task is detached
// before the next is made.
constexpr GUID kBlockA = {0xB10C0A44, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 0xA1}};
constexpr GUID kBlockB = {0xB10C0A44, 0x7A11, 0x4B10, {0x80, 0x01, 0, 0, 0, 0, 0, 0xB2}};
// The text form of kBlockA, and it must stay in step with it: the bytes 80 01 give "8001" and the
// last six give "0000000000A1". It is a macro so that it joins the string literals next to it.
#define TYPE_A u"{B10C0A44-7A11-4B10-8001-0000000000A1}"
#define TYPE_B u"{B10C0A44-7A11-4B10-8001-0000000000B2}"
// No block type of the task: inserting it fails.
#define TYPE_UNKNOWN u"{B10C0A44-7A11-4B10-8001-0000000000C3}"
// Stands for "no preference stored" in both directions: Preference passes it as the default to
// read back, and SetPreference takes it as a request to store nothing. A case therefore cannot use
// it as a real value.
constexpr ULONG kNoValue = 0xDEAD;

tqkit::TypeDesc BlockType(const char* tag, const GUID& type)
{
    tqkit::TypeDesc desc;
    desc.tag = tag;
    desc.kind = tqkit::Kind::Block;
    desc.type = type;
    // The name a block shows when the line gives none, as in the expected "B:Step B".
    desc.name = tq::FromUtf8(std::string("Step ") + tag);
    return desc;
}

class CommandLines : public PagesTest {
protected:
    // Runs inside PagesTest::SetUp before the plug-in manager is first asked for, so the block
    // types are in place when the manager reads its modules.
    void InstallOthers() override
    {
        tqkit::Scenario scenario;
        scenario.Type(BlockType("A", kBlockA)).Type(BlockType("B", kBlockB));
        // The scenario is set before the module it describes is installed.
        tqkit::SetScenario(u"KitAlpha.vxw", scenario);
        InstallPlugin(u"KitAlpha.vxw");
        // The UI provider's stand-in shows the busy dialog.
        const tq::wstring explorer = tq::HostPathToWindows(tq::SandboxRoot() + "/Explorer");
        support::MakeFolder(explorer);
        support::SetMachineString(u"Vex Explorer", u"SelfRegisteredPath", explorer);
        support::LinkStaged("UI Providers", explorer + u"\\UI Providers");
    }
    void TearDown() override
    {
        // A test that never called NewTask has no task and no engine to put back.
        if (task) {
            task->GetTaskInterface()->SetServerSite(nullptr);
            // Puts back the engine the page had before NewTask, while the page still exists.
            page.area->SetExecutionEngine(page.previous);
        }
        // The task and its site go before the base class tears down, because that step unloads the
        // module whose style objects the task may still hold.
        page = {};
        task = nullptr;
        site = nullptr;
        PagesTest::TearDown();
    }
    // A fresh task with the tree as its style, and an explorer site as its site when asked.
    CvxwEStyle* NewTask(bool withSite)
    {
        // The table test calls this once per row, so the previous row's task has to let go of its
        // site and engine first.
        if (task) {
            task->GetTaskInterface()->SetServerSite(nullptr);
            page.area->SetExecutionEngine(page.previous);
        }
        page = tqkit::NewTaskOnEngine(&engine);
        task = page.task;
        CvxwEStyle* style = ActivateStyle(task.get(), kRoot);
        // Without a site the pointer stays null, and the call below then sets no site on the task.
        site = withSite ? tqhost::CreateHostSite() : CtqComPtr<IUnknown>();
        task->GetTaskInterface()->SetServerSite(site.get());
        {
            // The engine's counter is touched only under the engine's lock, here and in Starts.
            CtqSingleLock guard(engine.lock);
            // The engine outlives each task, so without this reset a row would also count the
            // starts of the rows before it.
            engine.continuousMarks = 0;
        }
        // Drops what was recorded while the style was made and activated, so Called lists only
        // what the test itself causes.
        tqkit::ClearCalls();
        return style;
    }
    // The task's blocks in order, as "<A or B>:<name>".
    std::vector<std::string> Blocks()
    {
        std::vector<std::string> out;
        IvxwTask12* chain = task->GetTaskInterface();
        ULONG count = 0;
        chain->GetBlockCount(&count);
        for (ULONG i = 0; i < count; ++i) {
            IvxwEBlock* block = nullptr;
            chain->GetBlockFromIndex(static_cast<LONG>(i), &block);
            // An index that gives no block is left out of the list, so the comparison with the
            // expected blocks fails instead of the test crashing.
            if (!block)
                continue;
            GUID type = GUID_NULL;
            block->GetTypeID(&type);
            BSTR name = nullptr;
            block->GetName(&name);
            // A type that is neither A nor B shows as "?", which no expected list contains.
            out.push_back(std::string(IsEqualGUID(type, kBlockA) ? "A" : IsEqualGUID(type, kBlockB) ? "B" : "?") + ":" +
                          U8(tqkit::TakeBstr(name)));
            // Gives back the reference GetBlockFromIndex handed out.
            block->Release();
        }
        return out;
    }
    uint32_t Starts()
    {
        CtqSingleLock guard(engine.lock);
        return engine.continuousMarks;
    }
    static ULONG Preference()
    {
        // Style type, option group and name must be the same here as in SetPreference, or the two
        // would work on different values.
        BSTR name = SysAllocString(u"vxwDockParametersView");
        ULONG value = 0;
        static_cast<IvxwPluginManager8*>(CvxwPluginManager::GetManager(false))
            ->GetPreferenceUInt(&kRoot, &kvxwTaskOptionGroup, name, kNoValue, &value);
        SysFreeString(name);
        return value;
    }
    static void SetPreference(ULONG value)
    {
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
        // Clears all user preferences, not just this one, so a value written by an earlier line
        // cannot pass for the result of the next.
        manager->ResetUserPreferences();
        if (value == kNoValue)
            return;
        BSTR name = SysAllocString(u"vxwDockParametersView");
        static_cast<IvxwPluginManager8*>(manager)->SetPreferenceUInt(&kRoot, &kvxwTaskOptionGroup, name, value);
        SysFreeString(name);
    }
    // The site's modal-state and window calls, in order (the task's change notices left out).
    static std::vector<std::string> ModalCalls()
    {
        std::vector<std::string> out;
        for (const std::string& call : tqhost::SiteCalls())
            if (call.rfind("SetModalState", 0) == 0 || call == "GetHostWindow")
                out.push_back(call);
        return out;
    }
    static AsstntUIRecord BusyRecord()
    {
        AsstntUIRecord record = {};
        auto get = support::StandIn<AsstntUIGetRecordProc>(support::Staged("UI Providers") + u"\\AsstntUI.vxx",
                                                           "AsstntUIGetRecord");
        if (get)
            get(&record);
        return record;
    }

    // Declared before the page and the task so that it is destroyed after them, since the task is
    // made to run on it.
    tqkit::QuietEngine engine;
    tqkit::TaskPage page;
    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<IUnknown> site;
};

// A row's before and after are preference values, with kNoValue for none. An empty siteCalls also
// means that no busy dialog is expected.
struct Row {
    const char* name;
    const char16_t* line;
    bool firstTime;
    bool site;
    ULONG before;
    std::vector<std::string> blocks;
    uint32_t starts;
    ULONG after;
    std::vector<std::string> siteCalls;
};

// A later call on a task with a site makes the host modal, asks for its window and then ends the
// modal state, in exactly this order.
const std::vector<std::string> kModal = {"SetModalState(1)", "GetHostWindow", "SetModalState(0)"};

TEST_F(CommandLines, EachCommandLineAppliesItsSwitches)
{
    // Names start two characters after the brace: "}=Last" gives "Last", while "} Named" gives no
    // name and the block keeps "Step B". For docking, the plain switch writes 1 only where nothing
    // is stored, so 5 stays 5, while the forced one turns 5 into 1. With the always form and the
    // forced form on one line, the 5 stays.
    const Row rows[] = {
        {"two inserts, in order, with their names", u"/VXWINSERTBLOCK:" TYPE_A u"=First /VXWINSERTBLOCK:" TYPE_B u"=Second",
         true, true, kNoValue, {"A:First", "B:Second"}, 0, kNoValue, {}},
        {"a name at the end starts at the second character after the brace",
         u"/VXWSTARTEXECUTION /VXWINSERTBLOCK:" TYPE_A u"=Last", true, true, kNoValue, {"A:Last"}, 1, kNoValue, {}},
        {"a blank right after the brace: no name", u"/VXWINSERTBLOCK:" TYPE_B u" Named /VXWSTARTEXECUTION", true, true,
         kNoValue, {"B:Step B"}, 1, kNoValue, {}},
        {"a type that is no GUID inserts nothing and keeps the start",
         u"/VXWINSERTBLOCK:{not a type}=X /VXWSTARTEXECUTION", true, true, kNoValue, {}, 1, kNoValue, {}},
        {"a switch without a closing brace ends the inserts; the others still match the line",
         u"/VXWINSERTBLOCK:" TYPE_A u"=One /VXWINSERTBLOCK:{B10C0A44 /VXWDOCKCONFIGVIEW /VXWSTARTEXECUTION", true, true,
         kNoValue, {"A:One"}, 1, 1, {}},
        {"a brace at the very end", u"/VXWSTARTEXECUTION /VXWINSERTBLOCK:" TYPE_A, true, true, kNoValue, {"A:Step A"}, 1,
         kNoValue, {}},
        {"a brace one character before the end", u"/VXWINSERTBLOCK:" TYPE_A u"=", true, true, kNoValue, {"A:Step A"}, 0,
         kNoValue, {}},
        {"the start switch on a later call does nothing", u"/VXWSTARTEXECUTION", false, true, kNoValue, {}, 0, kNoValue,
         kModal},
        {"the always-start switch, first time", u"/VXWALWAYSSTARTEXECUTION", true, true, kNoValue, {}, 1, kNoValue, {}},
        {"the always-start switch, later", u"/VXWALWAYSSTARTEXECUTION", false, true, kNoValue, {}, 1, kNoValue, kModal},
        {"dock: a kept value stays", u"/VXWDOCKCONFIGVIEW", true, true, 5, {}, 0, 5, {}},
        {"dock: written where there is none", u"/VXWDOCKCONFIGVIEW", true, true, kNoValue, {}, 0, 1, {}},
        {"dock on a later call: nothing", u"/VXWDOCKCONFIGVIEW", false, true, kNoValue, {}, 0, kNoValue, kModal},
        {"forced dock overwrites, first time", u"/VXWFORCEDOCKCONFIGVIEW", true, true, 5, {}, 0, 1, {}},
        {"forced dock on a later call: nothing", u"/VXWFORCEDOCKCONFIGVIEW", false, true, 5, {}, 0, 5, kModal},
        {"the always form wins over the forced one", u"/VXWALWAYSDOCKCONFIGVIEW /VXWFORCEDOCKCONFIGVIEW", true, true, 5,
         {}, 0, 5, {}},
        {"always-dock later, where there is none", u"/VXWALWAYSDOCKCONFIGVIEW", false, true, kNoValue, {}, 0, 1, kModal},
        {"always-forced dock overwrites on a later call", u"/VXWALWAYSFORCEDOCKCONFIGVIEW", false, true, 5, {}, 0, 1,
         kModal},
        {"a later call without switches keeps the host modal meanwhile", u"", false, true, kNoValue, {}, 0, kNoValue,
         kModal},
        {"a type the task does not know inserts nothing and is no failure",
         u"/VXWINSERTBLOCK:" TYPE_UNKNOWN u"=Lost /VXWINSERTBLOCK:" TYPE_B u"=Kept /VXWALWAYSSTARTEXECUTION", true, true,
         kNoValue, {"B:Kept"}, 1, kNoValue, {}},
        {"a later call without a site: no modal state, no busy dialog",
         u"/VXWINSERTBLOCK:" TYPE_A u"=Quiet /VXWALWAYSSTARTEXECUTION", false, false, kNoValue, {"A:Quiet"}, 1, kNoValue,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CvxwEStyle* style = NewTask(row.site);
        ASSERT_NE(style, nullptr);
        // Set after the task is made and before the line runs, so that the line finds exactly this
        // value.
        SetPreference(row.before);
        // The dialog's counters run on through all rows, so only the difference across one call
        // says anything.
        const AsstntUIRecord busyBefore = BusyRecord();
        BSTR line = SysAllocString(row.line);
        // S_OK is expected for every row, also for those whose insert fails or whose type is no
        // GUID.
        EXPECT_EQ(style->ProcessCommandLineV7(line, nullptr, row.firstTime), S_OK);
        SysFreeString(line);
        EXPECT_EQ(Blocks(), row.blocks);
        EXPECT_EQ(Starts(), row.starts);
        EXPECT_EQ(Preference(), row.after);
        EXPECT_EQ(ModalCalls(), row.siteCalls);
        const AsstntUIRecord busy = BusyRecord();
        // The dialog goes with the modal calls: one display and one cancel when there are any,
        // none otherwise.
        const uint32_t shown = row.siteCalls.empty() ? 0u : 1u;
        EXPECT_EQ(busy.displays - busyBefore.displays, shown);
        EXPECT_EQ(busy.cancels - busyBefore.cancels, shown);
        // No dialog may be left open, whichever path the line took.
        EXPECT_EQ(busy.open, 0u);
        // Checked only when this row showed the dialog, since the message could otherwise be one
        // from an earlier row.
        if (shown) {
            EXPECT_EQ(tq::wstring(busy.lastMessage), u"Applying the command line...");
        }
    }
}

TEST_F(CommandLines, OnlyTheTasksRootAppliesTheSwitchesAndEveryPlugInGetsTheLine)
{
    Script older;
    // Y then answers up to IvxwStyle6 and has to be reached through the older call, which carries
    // no second text.
    older.versions = 6;
    // Set before the tree is made, so Y's object has this version from its first interface query.
    SetScripts({{"Y", older}});
    CvxwEStyle* root = NewTask(true);
    ASSERT_NE(root, nullptr);
    const std::u16string text = u"/VXWINSERTBLOCK:" TYPE_A u"=Sub /VXWALWAYSSTARTEXECUTION /VXWALWAYSFORCEDOCKCONFIGVIEW";
    BSTR line = SysAllocString(text.c_str());
    BSTR second = SysAllocString(u"second");
    SetPreference(kNoValue);

    // A sub-style passes the line to its plug-in and applies nothing.
    CvxwEStyle* x = Sub(root, kX);
    ASSERT_NE(x, nullptr);
    // This form takes no second text, and the plug-in sees the line itself in that place: the same
    // text appears twice in the expected call.
    EXPECT_EQ(x->ProcessCommandLineV6(line, FALSE), S_OK);
    EXPECT_TRUE(Blocks().empty());
    EXPECT_EQ(Starts(), 0u);
    EXPECT_EQ(Preference(), kNoValue);
    EXPECT_TRUE(ModalCalls().empty());
    const std::string narrow = U8(text);
    EXPECT_EQ(Called(), (std::vector<std::string>{"X CommandLine2(" + narrow + "," + narrow + ",0)"}));

    // The root: its switches first, then its plug-in and every sub-style's, the older interface
    // where a plug-in has no newer one.
    tqkit::ClearCalls();
    // The same line that left the task alone through X now inserts the block, starts the run and
    // writes the preference.
    EXPECT_EQ(root->ProcessCommandLineV7(line, second, TRUE), S_OK);
    EXPECT_EQ(Blocks(), (std::vector<std::string>{"A:Sub"}));
    EXPECT_EQ(Starts(), 1u);
    EXPECT_EQ(Preference(), 1u);
    EXPECT_EQ(Called(), (std::vector<std::string>{"Root CommandLine2(" + narrow + ",second,1)",
                                                  "X CommandLine2(" + narrow + ",second,1)",
                                                  "Y CommandLine(" + narrow + ",1)",
                                                  "Z CommandLine2(" + narrow + ",second,1)"}));
    SysFreeString(line);
    SysFreeString(second);
}

TEST_F(CommandLines, AStyleWithoutATaskAppliesNoSwitchButPassesTheLineOn)
{
    CtqComPtr<CvxwEStyle> style = Make(kRoot);
    SetPreference(kNoValue);
    BSTR line = SysAllocString(u"/VXWALWAYSFORCEDOCKCONFIGVIEW /VXWINSERTBLOCK:" TYPE_A u"=None");
    EXPECT_EQ(style->ProcessCommandLineV6(line, FALSE), S_OK);
    SysFreeString(line);
    // Even the always-forced switch, which on a task overwrites any value, writes nothing here.
    EXPECT_EQ(Preference(), kNoValue);
    // One call for each style of the tree: the root, X, Y and Z.
    EXPECT_EQ(Called().size(), 4u);
}

TEST_F(CommandLines, TheTaskInterfaceHandsItsCommandLinesToTheStyleInOneBatch)
{
    NewTask(true);
    const std::u16string text = u"/VXWINSERTBLOCK:" TYPE_A u"=Given /VXWALWAYSSTARTEXECUTION";
    BSTR line = SysAllocString(text.c_str());
    // The number before the call, so that making the task does not count towards the single notice
    // checked below.
    const size_t notified = task->HostNotifications().size();
    EXPECT_EQ(task->GetTaskInterface()->ProcessCommandLine(line, TRUE), S_OK);
    EXPECT_EQ(Blocks(), (std::vector<std::string>{"A:Given"}));
    EXPECT_EQ(Starts(), 1u);
    // The insert's and the run's changes reach the host once, when the batch closes.
    EXPECT_EQ(task->HostNotifications().size(), notified + 1);
    const std::string narrow = U8(text);
    EXPECT_EQ(Called().front(), "Root CommandLine2(" + narrow + "," + narrow + ",1)");

    // The second form passes a text value on to the plug-ins; a value of another kind is none.
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"second");
    tqkit::ClearCalls();
    // Inserts and starts again, as the line is the same. Only the first call is compared, which is
    // the root plug-in's and shows the text that was passed on.
    EXPECT_EQ(task->GetTaskInterface()->ProcessCommandLine2(line, &value, FALSE), S_OK);
    EXPECT_EQ(Called().front(), "Root CommandLine2(" + narrow + ",second,0)");
    // Frees the string and empties the variant, so it can be given another type without a leak.
    VariantClear(&value);
    value.vt = VT_I4;
    value.lVal = 7;
    tqkit::ClearCalls();
    EXPECT_EQ(task->GetTaskInterface()->ProcessCommandLine2(line, &value, FALSE), S_OK);
    // The two commas enclose an empty text: the number 7 is not converted to a string.
    EXPECT_EQ(Called().front(), "Root CommandLine2(" + narrow + ",,0)");
    SysFreeString(line);
}

// The wizard's end settles an update the task owes the host, once.
TEST_F(CommandLines, TheWizardsEndSendsTheUpdateTheTaskOwes)
{
    CvxwEStyle* style = NewTask(true);
    ASSERT_NE(style, nullptr);
    // The first round owes an update and must send one notice. The second owes none and must send
    // nothing.
    for (bool pending : {true, false}) {
        SCOPED_TRACE(pending);
        task->m_PendingUpdate = pending;
        const std::vector<DWORD> before = task->HostNotifications();
        EXPECT_EQ(style->CreateNewPagesDone(), S_OK);
        const std::vector<DWORD> after = task->HostNotifications();
        EXPECT_FALSE(task->m_PendingUpdate.load());
        ASSERT_EQ(after.size(), before.size() + (pending ? 1u : 0u));
        if (pending) {
            // Tests one bit only, as the notice may carry others.
            EXPECT_EQ(after.back() & 0x200u, 0x200u);
        }
    }
}

TEST_F(CommandLines, AFailedInsertCancelsOnlyTheStart)
{
    NewTask(true);
    SetPreference(kNoValue);
    const std::u16string text =
        u"/VXWINSERTBLOCK:" TYPE_A u"=Late /VXWINSERTBLOCK:" TYPE_B u"=Later /VXWALWAYSSTARTEXECUTION /VXWDOCKCONFIGVIEW";
    BSTR line = SysAllocString(text.c_str());
    // Another thread holds the task: each insert gives up with 0x80040101.
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The holder sets the first event once it has tried to enter the task, and waits on this one
    // before it leaves.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        const bool entered = task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false);
        // Set even if entering failed, as the main thread would otherwise wait for ever.
        SetEvent(held);
        WaitForSingleObject(done, INFINITE);
        if (entered)
            task->DoModifyExit(0, 0, false);
    });
    WaitForSingleObject(held, INFINITE);
    CvxwEStyle* style = task->GetActiveStyle().get();
    // The failed inserts do not show in the result, only in the state checked at the end.
    EXPECT_EQ(style->ProcessCommandLineV7(line, nullptr, TRUE), S_OK);
    // Has to come before the join, since the holder waits for it without a time limit.
    SetEvent(done);
    holder.join();
    // Closed only after the join, because the holder uses both handles.
    CloseHandle(held);
    CloseHandle(done);
    SysFreeString(line);
    // Both inserts were tried and failed, the start was not asked for, the docking still ran.
    EXPECT_TRUE(Blocks().empty());
    EXPECT_EQ(Starts(), 0u);
    // The docking switch stands after the failed inserts and the dropped start, and still turns
    // the missing value into 1.
    EXPECT_EQ(Preference(), 1u);
}

}  // namespace
