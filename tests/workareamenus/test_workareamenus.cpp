// The work-area manager's items and commands as the explorer host receives them: one item per
// work area in list order (renamed and moved pages show so at the next request), the toolbar
// button titled with the active page, nothing under a style that keeps one work area, separators
// only under a style that gives no item for the selection command, the style's texts under the
// page's name; the button's command handled for id 0 alone and its state kept per manager.
#include <functional>
#include <string>
#include <vector>

#include <objbase.h>
#include <oleauto.h>

#include <Hosts/Include/vxExplorerUI.h>
#include <Task/Commands/TaskCommandIds.h>
#include <Task/Styles/EStyle.h>

#include "../taskmenus/taskmenukit.h"
#include "kit/fixture.h"
#include "kit/taskpage.h"

namespace {

const vxwCommandKey kButton{CvxwWorkAreaManager::CMDID_WorkAreaButton, 0};

// One builder as the host calls it: through the item interface it queries.
struct Builder {
    const char* name;
    std::function<HRESULT(IUnknown* object, IUnknown* sink)> build;
};
const Builder kMenu{"menu", [](IUnknown* object, IUnknown* sink) {
                        CtqComPtr<IvxMenu> menu;
                        object->QueryInterface(tq::uuidof<IvxMenu>(), reinterpret_cast<void**>(&menu.p));
                        return menu ? menu->MenuAddItems(0, sink) : E_NOINTERFACE;
                    }};
const Builder kPopup{"pop-up menu", [](IUnknown* object, IUnknown* sink) {
                         CtqComPtr<IvxPopupMenu> popup;
                         object->QueryInterface(tq::uuidof<IvxPopupMenu>(), reinterpret_cast<void**>(&popup.p));
                         return popup ? popup->PopupMenuAddItems(0, sink) : E_NOINTERFACE;
                     }};
const Builder kToolbar{"toolbar", [](IUnknown* object, IUnknown* sink) {
                           CtqComPtr<IvxToolbar> toolbar;
                           object->QueryInterface(tq::uuidof<IvxToolbar>(), reinterpret_cast<void**>(&toolbar.p));
                           return toolbar ? toolbar->ToolbarAddItems(0, sink) : E_NOINTERFACE;
                       }};

class WorkAreaMenus : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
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
        task = tqkit::NewRegisteredTask();
        ASSERT_TRUE(task);
        // A style that keeps several work areas unless a test says otherwise.
        script.uniqueDataNames = S_OK;
        Apply();
        ASSERT_NE(ActivateStyle(task.get(), taskmenukit::kStandardStyle), nullptr);
    }
    void TearDown() override
    {
        if (task)
            task->SetActiveStyle(nullptr);
        task = nullptr;
        tqkit::PluginKitTest::TearDown();
        if (configure)
            configure(nullptr);
        // The module's styles went with the task and the plug-in manager.
        if (styleModule)
            FreeLibrary(styleModule);
    }

    void Apply() { configure(&script); }
    CvxwWorkAreaManager* Areas() { return task->GetWorkAreaManager(); }
    IUnknown* Object() { return static_cast<IvxwWorkAreaManager2*>(Areas()); }
    // The task's pages named so in list order: its first page renamed, the others made after it.
    std::vector<CvxwWorkAreaManager::Area> Pages(const std::vector<const char16_t*>& names)
    {
        std::vector<CvxwWorkAreaManager::Area> pages;
        pages.push_back(Areas()->GetWorkArea(0));
        EXPECT_TRUE(pages[0]);
        EXPECT_EQ(Areas()->GetWorkAreaCount(), 1u);
        for (size_t i = 1; i < names.size(); ++i)
            pages.push_back(Areas()->CreateWorkArea(names[i], u"", false));
        for (size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(pages[i]->SetName(names[i]), S_OK);
        return pages;
    }
    // What the builder hands the host, as the host's tree with each item's key id and position.
    struct Built {
        HRESULT result = E_FAIL;
        tqexplorer::RecordingSink sink;
        std::string tree;
    };
    Built Build(const Builder& builder)
    {
        Built built;
        built.result = builder.build(Object(), built.sink.Unknown());
        tqexplorer::TreeFormat format;
        format.details = tqexplorer::kTreeId | tqexplorer::kTreePosition;
        built.tree = built.sink->Tree(format);
        return built;
    }

    HMODULE styleModule = nullptr;
    taskmenukit::ConfigureFn configure = nullptr;
    taskmenukit::StyleIconFn styleIcon = nullptr;
    taskmenukit::Script script;
    CtqComPtr<CTQComObject<CvxwTask>> task;
};

// ---------------------------------------------------------------------------------------------
// The items

// The menu's levels count from 0 each; the pop-up menu's top-level positions come from the
// caller's counter, which the host's numbering raises again for every item without a parent; the
// toolbar's list counts under its button.
TEST_F(WorkAreaMenus, EachBuilderListsThePagesInListOrderAndShowsRenamesAndMovesAtTheNextRequest)
{
    const auto pages = Pages({u"One", u"Two", u"Three"});
    struct Row {
        const Builder& builder;
        const char* before;
        const char* after;
    };
    const Row rows[] = {
        {kMenu,
         "Tools/  [id=0 pos=0]\n"
         "  &Work Areas/  [id=0 pos=1]\n"
         "    One  [id=0 pos=0]\n"
         "    Two  [id=1 pos=1]\n"
         "    Three  [id=2 pos=2]\n"
         "    -  [id=0 pos=3]\n"
         "  -  [id=0 pos=2]\n",
         "Tools/  [id=0 pos=0]\n"
         "  &Work Areas/  [id=0 pos=1]\n"
         "    Three  [id=0 pos=0]\n"
         "    One  [id=1 pos=1]\n"
         "    Deux  [id=2 pos=2]\n"
         "    -  [id=0 pos=3]\n"
         "  -  [id=0 pos=2]\n"},
        {kPopup,
         "One  [id=0 pos=1]\nTwo  [id=1 pos=5]\nThree  [id=2 pos=9]\n-  [id=0 pos=13]\n",
         "Three  [id=0 pos=1]\nOne  [id=1 pos=5]\nDeux  [id=2 pos=9]\n-  [id=0 pos=13]\n"},
        // The button keeps the active page's name: the first page stays active when it moves.
        {kToolbar,
         "One  [id=0 pos=0]\n  One  [id=0 pos=1]\n  Two  [id=1 pos=2]\n  Three  [id=2 pos=3]\n  -  [id=0 pos=4]\n",
         "One  [id=0 pos=0]\n  Three  [id=0 pos=1]\n  One  [id=1 pos=2]\n  Deux  [id=2 pos=3]\n  -  [id=0 pos=4]\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.builder.name);
        const Built built = Build(row.builder);
        EXPECT_EQ(built.result, S_FALSE);
        EXPECT_EQ(built.tree, row.before);
        // Every page's item carries the selection command, the button its own.
        for (const auto& item : built.sink->Items()) {
            if (item.record.Kind == VXW_MENU_KIND_COMMAND) {
                EXPECT_TRUE(IsEqualGUID(item.record.Key.Guid, CMDID_ActivateWorkArea)) << item.text;
            }
        }
    }
    // Renamed, and the third moved before the first.
    ASSERT_EQ(pages[1]->SetName(u"Deux"), S_OK);
    ASSERT_EQ(Areas()->RearrangeWorkArea(pages[2]->GetUnknown(), pages[0]->GetUnknown()), S_OK);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.builder.name);
        EXPECT_EQ(Build(row.builder).tree, row.after);
    }
}

TEST_F(WorkAreaMenus, TheToolbarButtonIsADropDownTitledWithTheActivePage)
{
    const auto pages = Pages({u"One", u"Two"});
    ASSERT_EQ(Areas()->SetActiveWorkArea(pages[1].get()), S_OK);
    const Built built = Build(kToolbar);
    const auto button = built.sink->Item(0);
    ASSERT_TRUE(button);
    EXPECT_EQ(tqexplorer::KeyText(button->record.Key), tqexplorer::KeyText(kButton));
    EXPECT_EQ(button->record.Kind, 3u);
    EXPECT_EQ(button->text, "Two");
    // Its bitmap by id, and no help text.
    EXPECT_EQ(button->record.FieldMask & (VXW_MENU_FIELD_ICONS | VXW_MENU_FIELD_HELP), VXW_MENU_FIELD_ICONS);
    EXPECT_EQ(built.sink->Texts(), (std::vector<std::string>{"Two", "One", "Two", "-"}));
}

TEST_F(WorkAreaMenus, AStyleThatKeepsOneWorkAreaGetsNoItemsAndTheButtonStillReportsItsState)
{
    Pages({u"One", u"Two"});
    script.uniqueDataNames = S_FALSE;
    Apply();
    for (const Builder* builder : {&kMenu, &kPopup, &kToolbar}) {
        SCOPED_TRACE(builder->name);
        const Built built = Build(*builder);
        EXPECT_EQ(built.result, S_FALSE);
        EXPECT_EQ(built.sink->Count(), 0u) << built.tree;
    }
    const tqexplorer::CommandResult state = tqexplorer::QueryCommand(Object(), kButton);
    EXPECT_EQ(state.result, S_OK);
    EXPECT_EQ(state.flags, 2u);
}

TEST_F(WorkAreaMenus, AStyleThatGivesNoItemForTheSelectionCommandLeavesTheSeparators)
{
    Pages({u"One", u"Two"});
    script.excluded[script.excludedCount++] = CMDID_ActivateWorkArea;
    Apply();
    const char* const expected[] = {
        "Tools/  [id=0 pos=0]\n  &Work Areas/  [id=0 pos=1]\n    -  [id=0 pos=0]\n  -  [id=0 pos=2]\n",
        "-  [id=0 pos=1]\n",
        "One  [id=0 pos=0]\n  -  [id=0 pos=1]\n",
    };
    const Builder* builders[] = {&kMenu, &kPopup, &kToolbar};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(builders[i]->name);
        EXPECT_EQ(Build(*builders[i]).tree, expected[i]);
    }
}

// The style's text gives way to the page's name; its help text and icon stay on the item.
TEST_F(WorkAreaMenus, ThePagesNameReplacesTheStylesTextAndItsHelpAndIconAreKept)
{
    Pages({u"One", u"Two"});
    taskmenukit::CommandUI ui;
    ui.command = CMDID_ActivateWorkArea;
    std::char_traits<char16_t>::copy(ui.text, u"Style text", 11);
    std::char_traits<char16_t>::copy(ui.help, u"Style help", 11);
    ui.icon = true;
    script.ui[script.uiCount++] = ui;
    Apply();
    for (const Builder* builder : {&kMenu, &kPopup, &kToolbar}) {
        SCOPED_TRACE(builder->name);
        const Built built = Build(*builder);
        std::vector<std::string> names;
        for (const auto& item : built.sink->Items()) {
            if (!IsEqualGUID(item.record.Key.Guid, CMDID_ActivateWorkArea))
                continue;
            names.push_back(item.text);
            EXPECT_EQ(item.help, "Style help");
            EXPECT_EQ(item.record.SmallIcon, styleIcon());
        }
        EXPECT_EQ(names, (std::vector<std::string>{"One", "Two"}));
    }
}

// ---------------------------------------------------------------------------------------------
// The commands

TEST_F(WorkAreaMenus, TheButtonsCommandIsHandledForIdZeroAloneAndChangesNothing)
{
    const auto pages = Pages({u"One", u"Two"});
    const size_t actions = task->GetUndoStack()->GetCount();
    IvxCommand2* command = static_cast<IvxCommand2*>(Areas());
    vxwCommandKey key = kButton;
    const struct {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
    } rows[] = {
        {"button, id 0", [&] { return tqexplorer::Execute(Object(), kButton); }, S_OK},
        {"button, id 1", [&] { return tqexplorer::Execute(Object(), {kButton.Guid, 1}); }, S_FALSE},
        // The selection command is the task's.
        {"selection", [&] { return tqexplorer::Execute(Object(), {CMDID_ActivateWorkArea, 1}); }, S_FALSE},
        {"button's state", [&] { return tqexplorer::UpdateState(Object(), kButton, nullptr, 0).result; }, S_FALSE},
        {"command request", [&] { return command->RouteCommandRequest(nullptr); }, S_FALSE},
        {"key state", [&] { return command->RouteKeyState(&key); }, S_FALSE},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.call(), row.expected) << row.what;
    EXPECT_EQ(Areas()->GetActiveWorkArea(), pages[0]);
    EXPECT_EQ(task->GetUndoStack()->GetCount(), actions);
    EXPECT_EQ(tqexplorer::QueryCommand(Object(), kButton).flags, 2u);
}

TEST_F(WorkAreaMenus, TheButtonsStateIsKeptPerManagerAndOtherCommandsAreNotKnown)
{
    // 2 before any change, whatever the id.
    const tqexplorer::CommandResult first = tqexplorer::QueryCommand(Object(), {kButton.Guid, 7});
    EXPECT_EQ(first.result, S_OK);
    EXPECT_EQ(first.flags, 2u);
    const tqexplorer::CommandResult set = tqexplorer::QueryCommandInfo(Object(), kButton, 0);
    EXPECT_EQ(set.result, S_OK);
    EXPECT_EQ(set.flags, 2u);
    EXPECT_EQ(tqexplorer::QueryCommand(Object(), kButton).flags, 0u);
    EXPECT_EQ(tqexplorer::QueryCommandInfo(Object(), kButton, 5).flags, 0u);

    // Another task's manager keeps its own.
    const auto other = tqkit::NewRegisteredTask();
    ASSERT_TRUE(other);
    IUnknown* otherManager = static_cast<IvxwWorkAreaManager2*>(other->GetWorkAreaManager());
    EXPECT_EQ(tqexplorer::QueryCommand(otherManager, kButton).flags, 2u);
    EXPECT_EQ(tqexplorer::QueryCommand(Object(), kButton).flags, 5u);

    // Commands outside the table go to the routers, of which there are none.
    for (const GUID& guid : {CMDID_ActivateWorkArea, GUID_NULL}) {
        EXPECT_EQ(tqexplorer::QueryCommand(Object(), {guid, 0}, 9).result, S_FALSE);
        const tqexplorer::CommandResult info = tqexplorer::QueryCommandInfo(Object(), {guid, 0}, 1);
        EXPECT_EQ(info.result, S_FALSE);
        EXPECT_EQ(info.flags, 0u);
    }
}

}  // namespace
