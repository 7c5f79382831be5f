// What the task menu tests share: a task of kit blocks with a scripted style of TaskMenuKit.vxw
// (standard unless a test says otherwise), the recording site, a kit session item in the active
// work area and the real engine; the situations the builders look at as one-line setters; the
// three builds into the explorer's recording sink, returned as item trees whose texts are the
// resource ids of the items; and every command item of a sink executed as the host does, with the
// handler that took it.
//
// The trees: the framework's resource module is swapped for one whose every text is its own id
// ("#35") and whose icons are one per id, so each line reads
//   <text> [?<help>] [icon=<id>|icon=style|icon=null] [place=<kind>,<value>] [kind=<kind>]  [key=... pos=N mask=0xHEX]
// (help when the record had a help text; icon when the record carries the icon field: the id the
// handle came from, the style's own icon, or a null handle; place for the placement field; kind for a
// kind a menu does not show). Keys are written by the names of kNames, the null GUID as null, and
// any other GUID (a fresh sub-menu key) as new.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <objbase.h>
#include <oleauto.h>
#include <tq/wstring.h>
#include <tqsim/kernel.h>

#include <Hosts/Include/vxExplorerUI.h>
#include <Task/Commands/TaskCommandsDetail.h>
#include <Task/Core/Language.h>
#include <Task/Core/ServiceExports.h>
#include <Task/Hosting/StandaloneApp.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Workspace/TaskManager.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>

#include "../taskcommands/runcommon.h"
#include "kit/kitsessionitem.h"
#include "kit/undo.h"
#include "taskmenukit.h"

namespace taskmenus {

// Who took a command the host executed.
enum class Handler { Task, Style, Session, None };

inline const char* HandlerName(Handler handler)
{
    switch (handler) {
    case Handler::Task: return "task";
    case Handler::Style: return "style";
    case Handler::Session: return "session";
    default: return "none";
    }
}

// The keys of the task's menus that carry no command of the task's tables.
constexpr GUID kMenuInsert = {0x5AF62BCF, 0x3087, 0x425E, {0x82, 0x4B, 0x15, 0x87, 0x9D, 0x2A, 0xC7, 0xDC}};
constexpr GUID kMenuEdit = {0x7F61A83D, 0xDCBC, 0x45FE, {0xB7, 0x41, 0x2C, 0x91, 0xA2, 0x50, 0xC4, 0xAD}};
// The two commands of the run menus that no table of the task holds.
constexpr GUID kRunSettings = {0x845E8955, 0xBBA3, 0x4D59, {0xA4, 0x94, 0xD2, 0x78, 0x28, 0x42, 0x9A, 0x9A}};
constexpr GUID kViewUpdateSettings = {0x03C1A563, 0x45BD, 0x4466, {0x92, 0xD7, 0x00, 0xC1, 0xDC, 0x73, 0xE8, 0x77}};
// The standalone application's storage kind: a task of another kind is stored elsewhere.
constexpr GUID kStandaloneStorage = {0xA293F344, 0x3A7E, 0x4416, {0x9C, 0x24, 0x40, 0xCA, 0x15, 0x7B, 0x12, 0x9F}};
constexpr GUID kOtherStorage = {0x7A5C3E03, 0x0001, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
// The block type with a place in the insert menu, and the kit session item type.
constexpr GUID kMenuStep = {0x7A5C3E04, 0x0001, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr GUID kItemType = {0x7A5C3E04, 0x0002, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr const char* kItemSource = "element:TMS";

// Every key the builders place, by name, with the handler the host's command must reach. The
// two commands without a table go on to the style (which the fixture scripts to take the first)
// and to the session items (which take the second); the style's own items are its own.
struct Named {
    const char* name;
    GUID guid;
    Handler handler;
};
const Named kNames[] = {
    {"InsertBlock", CMDID_InsertBlock, Handler::Task},
    {"DeleteBlock", CMDID_DeleteBlock, Handler::Task},
    {"DeleteAllBlocks", CMDID_DeleteAllBlocks, Handler::Task},
    {"CutBlock", CMDID_CutBlock, Handler::Task},
    {"CopyBlock", CMDID_CopyBlock, Handler::Task},
    {"PasteBefore", CMDID_PasteBefore, Handler::Task},
    {"PasteAfter", CMDID_PasteAfter, Handler::Task},
    {"Undo", CMDID_Undo, Handler::Task},
    {"Redo", CMDID_Redo, Handler::Task},
    {"Run", CMDID_Run, Handler::Task},
    {"RunOnce", CMDID_RunOnce, Handler::Task},
    {"RunByConfiguration", CMDID_RunByConfiguration, Handler::Task},
    {"Stop", CMDID_Stop, Handler::Task},
    {"PlaybackPrevious", CMDID_PlaybackPrevious, Handler::Task},
    {"PlaybackResume", CMDID_PlaybackResume, Handler::Task},
    {"PlaybackNext", CMDID_PlaybackNext, Handler::Task},
    {"PlaybackRate", CMDID_PlaybackRate, Handler::Task},
    {"AnimateExecution", CMDID_AnimateExecution, Handler::Task},
    {"ViewUpdateMode0", CMDID_ViewUpdateMode0, Handler::Task},
    {"ViewUpdateMode1", CMDID_ViewUpdateMode1, Handler::Task},
    {"ViewUpdateMode2", CMDID_ViewUpdateMode2, Handler::Task},
    {"ActivateWorkArea", CMDID_ActivateWorkArea, Handler::Task},
    {"CommitTask", CMDID_CommitTask, Handler::Task},
    {"RevertTask", CMDID_RevertTask, Handler::Task},
    {"SaveLayoutAsDefault", CMDID_SaveLayoutAsDefault, Handler::Task},
    {"RestoreDefaultLayout", CMDID_RestoreDefaultLayout, Handler::Task},
    {"ResetLayout", CMDID_ResetLayout, Handler::Task},
    {"RunEventTracer", CMDID_RunEventTracer, Handler::Task},
    {"DebugPlaceholder", CMDID_DebugPlaceholder, Handler::Task},
    {"ResetClusterIterations", CMDID_ResetClusterIterations, Handler::Task},
    {"TraceBlockStages", CMDID_TraceBlockStages, Handler::Task},
    {"TraceBlockDependencies", CMDID_TraceBlockDependencies, Handler::Task},
    {"TraceRunnableBlocks", CMDID_TraceRunnableBlocks, Handler::Task},
    {"DumpUILayout", CMDID_DumpUILayout, Handler::Task},
    {"ClearUndoHistory", CMDID_ClearUndoHistory, Handler::Task},
    {"GenerateCode", CMDID_GenerateCode, Handler::Task},
    {"StartSingleRun", CMDID_StartSingleRun, Handler::Task},
    {"StartContinuousRun", CMDID_StartContinuousRun, Handler::Task},
    {"StartConfiguredRun", CMDID_StartConfiguredRun, Handler::Task},
    {"StopRun", CMDID_StopRun, Handler::Task},
    {"TraceRunnableBlocksAlt", CMDID_TraceRunnableBlocksAlt, Handler::Task},
    {"Placeholder", CMDID_Placeholder, Handler::Task},
    {"RunSettings", kRunSettings, Handler::Style},
    {"ViewUpdateSettings", kViewUpdateSettings, Handler::Session},
    {"StyleItem", taskmenukit::kItemCommand, Handler::Style},
    {"MenuInsert", kMenuInsert, Handler::None},
    {"MenuEdit", kMenuEdit, Handler::None},
};

inline const Named* FindNamed(const GUID& guid)
{
    for (const Named& named : kNames)
        if (IsEqualGUID(named.guid, guid))
            return &named;
    return nullptr;
}

// The stand-in undo entries whose names the undo and redo items show.
class NamedAction : public CtqAction {
public:
    explicit NamedAction(const char16_t* name) : CtqAction(name) {}
    void Do(bool) override {}
};

class MenuTest : public runcommands::RunCommandTest {
protected:
    tqkit::Scenario KitScenario() override
    {
        tqkit::Scenario scenario = runcommands::RunCommandTest::KitScenario();
        tqkit::TypeDesc step = blocks::BlockType("M", kMenuStep);
        step.name = u"Menu Step";
        step.menuFolder = u"Basic";
        step.menuFolders = {u"Basic"};
        tqkit::TypeDesc item;
        item.tag = "TMS";
        item.kind = tqkit::Kind::SessionItem;
        item.type = kItemType;
        scenario.Type(step).Type(item);
        return scenario;
    }
    void SetUp() override
    {
        runcommands::RunCommandTest::SetUp();
        if (HasFatalFailure())
            return;
        const tq::wstring path = InstallPlugin(u"TaskMenuKit.vxw");
        {
            CtqSingleLock lock(Manager()->m_Lock);
            Manager()->GetModuleInfo(path);
        }
        styleModule = LoadPlugin(path);
        ASSERT_NE(styleModule, nullptr);
        configure = reinterpret_cast<taskmenukit::ConfigureFn>(GetProcAddress(styleModule, "tmConfigure"));
        styleIcon = reinterpret_cast<taskmenukit::StyleIconFn>(GetProcAddress(styleModule, "tmStyleIcon"));
        ASSERT_TRUE(configure && styleIcon);
        script = taskmenukit::Script{};
        // The first command without a table is the style's, as the table of names says.
        script.handled[script.handledCount++] = kRunSettings;
        script.handled[script.handledCount++] = taskmenukit::kItemCommand;
        Apply();
        Standard(true);
        // A task the explorer keeps elsewhere unless a test says otherwise.
        ForeignStorage(true);

        // Texts and icons by id.
        idsModule = LoadPlugin(InstallPlugin(u"TaskMenuIds.dll"));
        ASSERT_NE(idsModule, nullptr);
        savedResources = g_ResourceModule.exchange(idsModule);
        savedImages = g_ImageResourceModule.exchange(idsModule);
        for (const uint32_t id : {164u, 174u, 177u, 178u, 347u, 586u, 587u, 610u, 611u, 625u, 1011u, 1013u, 4009u,
                                  4010u, 4016u, 4017u}) {
            HICON icon = nullptr;
            vxwLoadFrameworkIcon(static_cast<int32_t>(id), GetSystemMetrics(SM_CXSMICON), &icon);
            ASSERT_NE(icon, nullptr) << id;
            iconIds[icon] = id;
        }

        sessionItem = AddSessionItem(area.get());
        ASSERT_TRUE(sessionItem);
        tqkit::ClearCalls();
    }
    void TearDown() override
    {
        // The kit module's item goes with the task.
        sessionItem = nullptr;
        tqsim::ReleaseAllKeys(GetCurrentThreadId());
        if (installedApp) {
            CvxwStandaloneApp::Install(nullptr);
            // The context holds the task, which goes before the modules.
            app.RemoveContext(GetCurrentThreadId());
        }
        vxwSetEnableDebugCommands(0);
        if (task)
            task->m_InTextState = false;
        runcommands::RunCommandTest::TearDown();
        if (idsModule) {
            g_ResourceModule.store(savedResources);
            g_ImageResourceModule.store(savedImages);
            FreeLibrary(idsModule);
        }
        if (configure)
            configure(nullptr);
        // The styles of the module went with the task and the plug-in manager.
        if (styleModule)
            FreeLibrary(styleModule);
    }

    // ---- the situations
    // The scripted style of the kind made the task's active style (its script stays).
    void Standard(bool standard)
    {
        ASSERT_NE(ActivateStyle(task, standard ? taskmenukit::kStandardStyle : taskmenukit::kPlainStyle), nullptr);
    }
    void NoStyle() { task->SetActiveStyle(nullptr); }
    void Busy(bool busy) { task->m_InTextState = busy; }
    // On the active work area, which a reverted task has made anew.
    void Logged(bool logged)
    {
        if (CvxwWorkArea* active = task->GetActiveWorkAreaObject())
            active->m_ProcessesLoggedData = logged;
    }
    void Feature3(bool on)
    {
        const uint32_t id = 3;
        if (on)
            task->AddFeatures(&id, 1);
        else
            task->RemoveFeatures(&id, 1);
    }
    void Debug(bool on) { vxwSetEnableDebugCommands(on ? 1 : 0); }
    // The standalone application holds the task on this thread, the site window's, in a plain
    // window or as a dialog.
    void Standalone(bool dialog = false)
    {
        if (!installedApp) {
            CvxwStandaloneApp::Install(&app);
            installedApp = true;
        }
        app.RegisterContext(GetCurrentThreadId(), task->GetTaskInterface(), dialog, false);
    }
    void Storage(const GUID& kind)
    {
        // Through the interface, so that the registry re-keys the task.
        TQIM record{};
        task->GetTQIM(record);
        record.ItemType = kind;
        IvxwTask* api = &task->m_TaskInterface;
        EXPECT_EQ(api->SetTQIM(&record), S_OK);
        vxwClearTQIM(&record);
    }
    void ForeignStorage(bool foreign) { Storage(foreign ? kOtherStorage : kStandaloneStorage); }
    void Exclude(const GUID& command)
    {
        script.excluded[script.excludedCount++] = command;
        Apply();
    }
    void CommandUI(const taskmenukit::CommandUI& ui)
    {
        script.ui[script.uiCount++] = ui;
        Apply();
    }
    void StyleItems(bool popup, bool toolbar)
    {
        script.popup = popup;
        script.toolbar = toolbar;
        Apply();
    }
    // The undo stack's next undo entry named undo and its next redo entry named redo (null: none).
    void UndoEntries(const char16_t* undo, const char16_t* redo)
    {
        ASSERT_TRUE(Lock());
        if (undo)
            task->GetUndoStack()->AddAction(Done(new NamedAction(undo)));
        if (redo)
            task->GetUndoStack()->AddAction(Done(new NamedAction(redo)));
        Unlock();
        if (redo) {
            ASSERT_TRUE(tqkit::UndoInLock(*task));
        }
    }
    // A second work area beside the fixture's, on a style that keeps several.
    CvxwWorkArea* SecondWorkArea()
    {
        script.uniqueDataNames = S_OK;
        Apply();
        const auto page = task->GetWorkAreaManager()->CreateWorkArea(u"Second", u"", false, false, false);
        EXPECT_TRUE(page);
        return page.get();
    }
    // A continuous run of reason 2 held in its pass by a held block; with stop, a stop is asked
    // for meanwhile.
    void RunningByReason2(bool stop = false)
    {
        CvxwEBlock* block = AddBlock("R", true);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(Exec(CMDID_Run), S_OK);
        ASSERT_TRUE(RunWaitsAfter("R", 1));
        ASSERT_TRUE(engine->GetActiveExecuteReasons() & CvxwExecutionEngine::kReasonRequested);
        if (stop) {
            engine->RequestStop();
            ASSERT_TRUE(engine->IsStopRequested());
        }
    }

    // ---- the builds
    struct Build {
        HRESULT result = E_FAIL;
        tqexplorer::RecordingSink sink;
        std::string tree;
    };
    enum class Bar { Menu, Popup, Toolbar };
    Build Menu(unsigned scopes = tqexplorer::kAllScopes) { return Run(Bar::Menu, scopes); }
    Build Popup(unsigned scopes = tqexplorer::kAllScopes) { return Run(Bar::Popup, scopes); }
    Build Toolbar(unsigned scopes = tqexplorer::kAllScopes) { return Run(Bar::Toolbar, scopes); }

    // The lines of the tree under the top-level item whose line begins with label, with it.
    static std::string Branch(const std::string& tree, const std::string& label)
    {
        std::string out;
        bool inside = false;
        size_t start = 0;
        while (start < tree.size()) {
            const size_t end = tree.find('\n', start);
            const std::string line = tree.substr(start, end - start + 1);
            start = end == std::string::npos ? tree.size() : end + 1;
            const bool top = line[0] != ' ';
            if (top)
                inside = line.compare(0, label.size(), label) == 0 && !out.size();
            if (inside)
                out += line;
        }
        return out;
    }
    // The top-level lines of the tree.
    static std::string TopLevel(const std::string& tree)
    {
        std::string out;
        size_t start = 0;
        while (start < tree.size()) {
            const size_t end = tree.find('\n', start);
            const std::string line = tree.substr(start, end - start + 1);
            start = end == std::string::npos ? tree.size() : end + 1;
            if (!line.empty() && line[0] != ' ')
                out += line;
        }
        return out;
    }

    // ---- the host's command driver over a sink's items
    struct Taken {
        std::string key;  // named
        Handler expected;
        Handler handler;
        HRESULT result;
    };
    // Each command item (and drop-down button) of the sink executed through the host's command
    // driver on the task, in the order the sink received them; a run any of them started is
    // stopped before the next. The revert reads the task back, which makes its work areas anew:
    // it comes last, and the fixture then holds the new active work area's engine.
    std::vector<Taken> ExecuteAll(const tqexplorer::RecordingSink& sink)
    {
        std::vector<tqexplorer::RecordedItem> items, reverts;
        for (const tqexplorer::RecordedItem& item : sink->Items()) {
            const uint32_t kind = item.record.Kind;
            if (kind == VXW_MENU_KIND_SEPARATOR || kind == VXW_MENU_KIND_SUBMENU)
                continue;
            (IsEqualGUID(item.record.Key.Guid, CMDID_RevertTask) ? reverts : items).push_back(item);
        }
        items.insert(items.end(), reverts.begin(), reverts.end());
        std::vector<Taken> out;
        const CvxCommandTables<CvxwTask>* tables = vxwGetTaskCommandTables();
        for (const tqexplorer::RecordedItem& item : items) {
            const vxwCommandKey key = item.record.Key;
            // The active work area gets its session item (again, after a revert).
            const CtqComPtr<IvxwKitSessionItemControl> taker = AddSessionItem(task->GetActiveWorkAreaObject());
            EXPECT_TRUE(taker);
            if (taker)
                taker->SetResult("Command", S_OK);
            tqkit::ClearCalls();
            const HRESULT result = tqexplorer::Execute(task->GetTaskInterface(), key);
            bool style = false, session = false;
            const std::string styleCall = "Execute(" + tqexplorer::KeyText(key) + ")";
            for (const tqkit::Call& call : tqkit::Calls()) {
                style = style || (call.module == taskmenukit::kModule && call.what == styleCall);
                session = session ||
                          (call.object == kItemSource && call.what == "Command(" + std::to_string(key.ID) + ")");
            }
            const bool inTable = tables && tables->ExecuteTable().find(CvxCommandTableKey::Lookup(key)) !=
                                               tables->ExecuteTable().end();
            Handler handler = Handler::None;
            if (session)
                handler = Handler::Session;
            else if (style && result == S_OK && !inTable)
                handler = Handler::Style;
            else if (!style && inTable)
                handler = Handler::Task;
            const Named* named = FindNamed(key.Guid);
            out.push_back({Name(key), named ? named->handler : Handler::None, handler, result});
            StopRuns();
        }
        if (!reverts.empty()) {
            CvxwWorkArea* active = task->GetActiveWorkAreaObject();
            engine = active ? active->GetExecutionEngine() : nullptr;
            m_Held.clear();
        }
        return out;
    }
    // Every command item of the sink reached the handler the table of names gives its GUID.
    void ExpectHandlers(const tqexplorer::RecordingSink& sink)
    {
        const std::vector<Taken> taken = ExecuteAll(sink);
        for (const Taken& each : taken) {
            EXPECT_NE(each.expected, Handler::None) << each.key << " has no handler in the table";
            EXPECT_EQ(HandlerName(each.handler), std::string(HandlerName(each.expected))) << each.key;
        }
    }
    void StopRuns()
    {
        if (!engine || !engine->IsCurrentlyExecuting(false))
            return;
        engine->SetStopFlag();
        for (CvxwEBlock* block : m_Held)
            CompletePass(block);
        EXPECT_TRUE(Finish());
    }

    // ---- key chords
    void HoldKeys(std::initializer_list<UINT> keys)
    {
        tqsim::ReleaseAllKeys(GetCurrentThreadId());
        for (const UINT key : keys)
            tqsim::SetThreadKeyState(GetCurrentThreadId(), key, true);
    }

    // The key as the trees write it: a command's name (or newN for any other GUID) and its id.
    std::string Name(const vxwCommandKey& key)
    {
        const std::string text = tqexplorer::KeyText(key);
        return Names(text);
    }
    // Every "{GUID}" of the text written by its name.
    std::string Names(const std::string& text)
    {
        static const std::regex guid("\\{[0-9A-Fa-f-]{36}\\}");
        std::string out;
        auto last = text.cbegin();
        for (std::sregex_iterator it(text.begin(), text.end(), guid), end; it != end; ++it) {
            out.append(last, text.cbegin() + it->position());
            const std::string found = it->str();
            GUID parsed = GUID_NULL;
            const tq::wstring wide = tq::FromUtf8(found);
            CLSIDFromString(reinterpret_cast<LPCOLESTR>(wide.c_str()), &parsed);
            if (const Named* named = FindNamed(parsed))
                out += named->name;
            else if (IsEqualGUID(parsed, GUID_NULL))
                out += "null";
            else
                out += "new";
            last = text.cbegin() + it->position() + it->length();
        }
        out.append(last, text.cend());
        return out;
    }

    HMODULE styleModule = nullptr;
    HMODULE idsModule = nullptr;
    HMODULE savedResources = nullptr;
    HMODULE savedImages = nullptr;
    taskmenukit::ConfigureFn configure = nullptr;
    taskmenukit::StyleIconFn styleIcon = nullptr;
    taskmenukit::Script script;
    CtqComPtr<IvxwKitSessionItemControl> sessionItem;
    CvxwStandaloneApp app;
    bool installedApp = false;
    std::map<HICON, uint32_t> iconIds;

    // Hands the script to the module's style objects.
    void Apply() { configure(&script); }

private:
    static CtqAction* Done(CtqAction* action)
    {
        action->SetDoneFlag(true);
        return action;
    }
    // The kit session item of the work area's session manager, made when it has none.
    CtqComPtr<IvxwKitSessionItemControl> AddSessionItem(CvxwWorkArea* page)
    {
        CvxwSessionManager* sessions = page ? page->GetSessionManager() : nullptr;
        CtqComPtr<IvxwKitSessionItemControl> control;
        if (!sessions)
            return control;
        const CtqComPtr<CvxwESessionItem> item = sessions->GetSessionItem(nullptr, true, &kItemType, true, false);
        if (item)
            item->GetUnknown()->QueryInterface(IID_IvxwKitSessionItemControl, reinterpret_cast<void**>(&control.p));
        return control;
    }
    // The host's request of that kind, with flags 0.
    Build Run(Bar bar, unsigned scopes)
    {
        Build out{E_FAIL, tqexplorer::RecordingSink(scopes), {}};
        IUnknown* sink = out.sink.Unknown();
        out.result = bar == Bar::Menu    ? task->MenuAddItems(0, sink)
                     : bar == Bar::Popup ? task->PopupMenuAddItems(0, sink)
                                         : task->ToolbarAddItems(0, sink);
        out.tree = Render(out.sink);
        return out;
    }
    // The sink's items with their ids in their labels, as a tree with names for keys.
    std::string Render(const tqexplorer::RecordingSink& sink)
    {
        tqexplorer::RecordingSink shown;
        for (tqexplorer::RecordedItem item : sink->Items()) {
            vxwMenuEntryRecord record = item.record;
            std::string label = item.text;
            if (item.hasHelp)
                label += " ?" + item.help;
            if (record.FieldMask & VXW_MENU_FIELD_ICONS) {
                const auto found = iconIds.find(record.SmallIcon);
                label += record.SmallIcon == nullptr    ? " icon=null"
                         : record.SmallIcon == styleIcon() ? " icon=style"
                         : found != iconIds.end()         ? " icon=" + std::to_string(found->second)
                                                          : " icon=other";
            }
            if (record.FieldMask & VXW_MENU_FIELD_PLACEMENT)
                label += " place=" + std::to_string(record.PlacementKind) + "," + std::to_string(record.Weight);
            if (record.Kind > VXW_MENU_KIND_SUBMENU)
                label += " kind=" + std::to_string(record.Kind);
            const tq::wstring wide = tq::FromUtf8(label);
            record.Text = SysAllocString(reinterpret_cast<const OLECHAR*>(wide.c_str()));
            shown->SetDefaultParent(item.current);
            shown->Add(item.scope, &record);
            SysFreeString(record.Text);
        }
        tqexplorer::TreeFormat format;
        format.details =
            tqexplorer::kTreeKey | tqexplorer::kTreePosition | tqexplorer::kTreeMask | tqexplorer::kTreeScope;
        return Names(shown->Tree(format));
    }
};

}  // namespace taskmenus
