// The task's menu bar, pop-up menu and toolbar, built again on each request of the explorer host,
// its key chords, and the command request it passes to its style. Which items appear follows the
// task's state, its active style, its active work area, the run in progress and the hosting
// situation; the items' enabled and checked states come later from the state table.
#include <Task/Commands/TaskMenuItems.h>

#include <oleauto.h>

#include <Hosts/Include/vxHostMenu.h>
#include <Hosts/Include/vxServerSite.h>
#include <Task/Core/Language.h>
#include <Task/Hosting/StandaloneApp.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Plugins/HostMenus.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/TaskManager.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

// Stands for "no key" in both roles: separators carry it as their own key, and a record whose
// parent it is belongs to the top level.
const vxwCommandKey kNullKey{GUID_NULL, 0};
constexpr uint32_t kNone = VX_NO_RESOURCE;
constexpr uint32_t kBusyBit = 0x4;
constexpr uint32_t kContinuousRunFeature = 3;
constexpr DWORD kRunReasonUser = 0x2;

// The texts, help texts and icons of the run items that follow the run in progress.
struct RunValues {
    uint32_t text;
    uint32_t help;
    uint32_t icon;
};

// The id tells apart commands that share one GUID: the playback rates are CMDID_PlaybackRate with
// ids 1 to 11. Commands with a GUID of their own keep id 0.
vxwCommandKey Key(const GUID& guid, uint32_t id = 0)
{
    return vxwCommandKey{guid, id};
}

// The builders' records; the level that hands one over gives it its parent and position.
MenuItemDesc Separator()
{
    // Null parent and position 0 are only placeholders, here as in SubMenu and Item: Level::Place
    // overwrites both when the record is handed over.
    return vxwMenuRecord(kNullKey, kNullKey, VX_ITEM_SEPARATOR, 0, kNone, kNone, kNone);
}

// A sub-menu (or a top-level menu) without an icon; help id 0 as the tables give it.
MenuItemDesc SubMenu(const vxwCommandKey& key, const vxwCommandKey& parent, uint32_t textID)
{
    return vxwMenuRecord(key, parent, VX_ITEM_SUBMENU, 0, textID, 0, kNone);
}


// Asks an object for an interface and returns it referenced. A null object gives E_POINTER, and a
// call that succeeds but leaves the pointer null is reported as E_NOINTERFACE, so S_OK in result
// always comes with a usable pointer. BuildMenu returns this value to its caller.
template <class Interface>
CtqComPtr<Interface> Query(IUnknown* object, HRESULT* result = nullptr)
{
    CtqComPtr<Interface> out;
    const HRESULT hr = object ? object->QueryInterface(tq::uuidof<Interface>(), reinterpret_cast<void**>(&out.p))
                              : E_POINTER;
    if (result)
        *result = FAILED(hr) ? hr : (out ? S_OK : E_NOINTERFACE);
    return out;
}

// The undo or redo item's text: the resource text formatted with the description; an empty
// description leaves the record's text.
void SetActionText(MenuItemDesc& item, UINT textID, const tq::wstring& description)
{
    if (!description.empty())
        item.Text = tqFormatResourceString(g_ResourceModule.load(), textID, description.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// One build's view of the task

CvxwTaskItemBuild::CvxwTaskItemBuild(CvxwTask* task, uint32_t flags, IUnknown* sink)
    : m_Task(task), m_Flags(flags), m_Sink(sink), m_Area(task)
{
    // With a null task the style stays empty, so Standard, NotExcluded and LayoutMenu answer false
    // and Customise leaves every item out.
    if (!m_Task)
        return;
    m_Style = m_Task->GetActiveStyle();
    // The interface is fetched once here and serves every item of the build. A style element that
    // does not offer it leaves m_PlainStyle null: Standard can still be true then, but only
    // records that bypass Customise, such as separators and sub-menus, get through.
    if (m_Style)
        m_PlainStyle = Query<IvxwStyle>(m_Style->GetUnknown());
}

MenuItemDesc vxwMenuRecord(const vxwCommandKey& key, const vxwCommandKey& parent, uint32_t kind, uint32_t position,
                           uint32_t textID, uint32_t helpID, uint32_t iconID)
{
    return MenuItemDesc(key, textID, kind, iconID, parent, position, helpID);
}

bool CvxwTaskItemBuild::NotBusy() const
{
    return m_Task && (m_Task->GetStateFlags() & kBusyBit) == 0;
}

bool CvxwTaskItemBuild::Standard()
{
    return m_Style && m_Style->UsesDataIdentity() != 0;
}

// Only the item type of the identity decides. An identity that cannot be read counts as not
// foreign, so the commit and revert items are left out rather than the whole build failing.
bool CvxwTaskItemBuild::ForeignStorage() const
{
    if (!m_Task)
        return false;
    // The first field carries the structure's size; the rest starts empty, so that clearing it is
    // also possible when GetTQIM throws before it has filled anything.
    TQIM identity{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
    try {
        m_Task->GetTQIM(identity);
    } catch (...) {
        // The clean-up is needed on this path too, because the exception may come after some of
        // the identity's fields were filled.
        vxwClearTQIM(&identity);
        return false;
    }
    const bool foreign = !IsEqualGUID(identity.ItemType, kvxwUnstoredTaskKind);
    vxwClearTQIM(&identity);
    return foreign;
}

bool CvxwTaskItemBuild::Standalone() const
{
    return m_Task && m_Task->BelongsToStandaloneApp();
}

bool CvxwTaskItemBuild::Logged() const
{
    // Without a work area this is false, like for live data; callers that take false to mean live
    // data therefore also cover a task that has no area yet.
    return m_Area.area && !m_Area.area->AcquiresLiveData();
}

bool CvxwTaskItemBuild::Feature3() const
{
    return m_Task && m_Task->HasFeature(kContinuousRunFeature);
}

bool CvxwTaskItemBuild::RunningByReason2() const
{
    // Both tests are needed: RunReasons also reports pending reasons and answers for a run that is
    // only reserved, which IsRunning rules out. The reasons are bits, so they are masked and not
    // compared: 0x6 & 0x2 is 0x2 and counts, 0x4 & 0x2 is 0 and does not.
    return vxwcmd::IsRunning(m_Area.engine) && (vxwcmd::RunReasons(m_Area.engine) & kRunReasonUser) != 0;
}

bool CvxwTaskItemBuild::StopRequested() const
{
    return m_Area.engine && m_Area.engine->IsStopRequested();
}

bool CvxwTaskItemBuild::NotExcluded(const GUID& command)
{
    // S_OK is the answer that keeps the command, whatever the called method's name suggests. The
    // comparison is exact because S_FALSE is a success code too: SUCCEEDED would keep commands the
    // style turned down.
    return m_Style && m_Style->ExcludeCommand(&command) == S_OK;
}

bool CvxwTaskItemBuild::Site() const
{
    if (!m_Task)
        return false;
    CtqComPtr<IUnknown> layoutSite;
    // The call must succeed and also deliver an object. The reference is held only for the test
    // and released on return.
    return SUCCEEDED(m_Task->QueryServerSite(&layoutSite.p)) && layoutSite;
}

bool CvxwTaskItemBuild::Debug() const
{
    // The switch is read at each request, so a change of it shows in the next menu that is built.
    return g_EnableDebugCommands.load() != 0;
}

bool CvxwTaskItemBuild::LayoutMenu()
{
    return m_Style && m_Style->SuppressWorkAreaUIMenu() == S_OK;
}

uint32_t CvxwTaskItemBuild::HostThread() const
{
    return m_Task ? vxwcmd::SiteWindowThread(m_Task) : 0;
}

void CvxwTaskItemBuild::Add(MenuItemDesc& item, uint32_t* counter)
{
    MenuItemDesc* pending = &item;
    AddMenuItem(m_Flags, &pending, m_Sink, counter, m_Task ? m_Task->GetProvider() : nullptr);
}

bool vxwCustomiseItem(IvxwStyle* style, MenuItemDesc& item)
{
    if (!style)
        return false;
    // The id is not passed on, so commands sharing a GUID stand or fall together: a style that
    // refuses CMDID_PlaybackRate removes all eleven rates, and one that gives a text for it gives
    // that same text to each of them.
    const GUID command = item.Key.Guid;
    if (style->QueryCommand(&command) != S_OK)
        return false;
    BSTR text = nullptr;
    BSTR help = nullptr;
    HICON icon = nullptr;
    // Only S_OK lets the style's values in; with any other answer the item stays with the record's
    // own values. Each value is taken separately, so a style can change the icon and leave the
    // text alone. A BSTR that is empty but not null does replace the text.
    if (style->GetCommandUI(&command, &text, &help, &icon) == S_OK) {
        if (text)
            item.Text.assign(text, SysStringLen(text));
        if (help)
            item.HelpText.assign(help, SysStringLen(help));
        if (icon)
            item.Icon = icon;
    }
    // The strings are the caller's whatever the style answered.
    SysFreeString(text);
    // SysFreeString accepts null, so neither string needs a test. The record took copies through
    // assign and does not depend on them any more.
    SysFreeString(help);
    return true;
}

bool CvxwTaskItemBuild::Customise(MenuItemDesc& item)
{
    return vxwCustomiseItem(m_PlainStyle.get(), item);
}



// ---------------------------------------------------------------------------------------------
// The builders' numbering

namespace {

// The records under one parent, each numbered by the level's counter as it is handed over. A
// sub-menu's level counts for itself from 0; the top level of the pop-up menu and the toolbar
// counts with the caller's counter, which the sink's numbering raises again for records without a
// parent, so the host positions rise in the order of the records.
class Level {
public:
    // Numbers the contents of a menu: positions come from the level's own counter, which starts at
    // 0.
    Level(CvxwTaskItemBuild& build, const vxwCommandKey& parent)
        : m_Build(build), m_Parent(parent), m_Position(&m_Own), m_Counter(&m_Own)
    {
    }
    // Numbers the top level: the caller's counter goes on from where earlier items left it, and it
    // must outlive the level.
    Level(CvxwTaskItemBuild& build, uint32_t* callerCounter)
        : m_Build(build), m_Parent(kNullKey), m_Position(callerCounter), m_Counter(callerCounter)
    {
    }
    // A copy's m_Position and m_Counter would still point at the m_Own of the level it was copied
    // from, so copying is ruled out.
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // The record is taken by value, because Place writes the parent and position into it.
    void Add(MenuItemDesc item)
    {
        Place(item);
        m_Build.Add(item, m_Counter);
    }
    // Through the item procedure; edit changes the record after the style did.
    template <class Edit>
    bool AddFiltered(MenuItemDesc item, Edit&& edit)
    {
        // The style is asked before Place, so an item it leaves out uses up no position: of three
        // items in a sub-menu with the second refused, the others get 0 and 1. The return value
        // tells whether the item was added.
        if (!m_Build.Customise(item))
            return false;
        edit(item);
        Place(item);
        m_Build.Add(item, m_Counter);
        return true;
    }
    bool AddFiltered(MenuItemDesc item)
    {
        return AddFiltered(std::move(item), [](MenuItemDesc&) {});
    }
    // A menu record of this level whose contents are numbered by inside. At the top level the
    // sink's numbering takes inside's counter (still 0), so the first record inside is number 1.
    void AddMenu(MenuItemDesc item, Level& inside)
    {
        // The menu's own position comes from this level, while the counter handed to the sink is
        // that of the level inside. Call this before adding anything to inside, since its counter
        // is expected to be 0. For a nested sub-menu, which has a parent, the sink leaves that
        // counter alone and the first record inside is number 0.
        Place(item);
        m_Build.Add(item, &inside.m_Own);
    }
    const vxwCommandKey& Parent() const { return m_Parent; }

private:
    void Place(MenuItemDesc& item)
    {
        item.Parent = m_Parent;
        // The position is the counter's value before the increase, so the first record of a fresh
        // level gets 0 and the next one 1.
        item.Position = (*m_Position)++;
    }

    // Held by reference: a level must not outlive the build it hands its records to.
    CvxwTaskItemBuild& m_Build;
    const vxwCommandKey m_Parent;
    uint32_t m_Own = 0;
    uint32_t* const m_Position;
    uint32_t* const m_Counter;
};

MenuItemDesc TopMenu(const vxwCommandKey& key, uint32_t textID, uint32_t placementKind, int32_t placementValue)
{
    // SubMenu leaves the placement at 0, so kind and value are set afterwards. They travel with
    // the record to the host and do not touch the level's numbering.
    MenuItemDesc item = SubMenu(key, kNullKey, textID);
    item.PlacementKind = placementKind;
    item.PlacementValue = placementValue;
    return item;
}

MenuItemDesc Item(const GUID& guid, uint32_t textID, uint32_t helpID, uint32_t iconID, uint32_t id = 0)
{
    return vxwMenuRecord(Key(guid, id), kNullKey, VX_ITEM_COMMAND, 0, textID, helpID, iconID);
}

MenuItemDesc Item(const GUID& guid, const RunValues& run)
{
    return Item(guid, run.text, run.help, run.icon);
}

// A toolbar button with a drop-down list: built as a sub-menu and handed to the host as kind 3;
// the style neither filters nor customises it.
MenuItemDesc DropDown(const GUID& guid, uint32_t textID, uint32_t helpID, uint32_t iconID)
{
    MenuItemDesc item = SubMenu(Key(guid), kNullKey, textID);
    // SubMenu set help id 0, no icon and the sub-menu kind; all three are replaced here. The
    // entries of the list are attached by key, so their level must be built with the same GUID as
    // the button.
    item.HelpID = helpID;
    item.IconID = iconID;
    item.Kind = VX_ITEM_DROPDOWN_BUTTON;
    return item;
}

RunValues MenuRunValues(CvxwTaskItemBuild& build)
{
    if (build.RunningByReason2())
        return {206, 207, 177};
    // When no run with reason 2 is in progress the icon comes from the task itself. Task() is used
    // without a test, so the build must have been made for a real task.
    return {6, 618, build.Task()->GetRunCommandBitmap()};
}

RunValues ToolbarRunValues(CvxwTaskItemBuild& build)
{
    // A requested stop matters only while the run is still in progress. The button then takes 360,
    // 209 and 178, the same values as the toolbar's Stop entry; before the request it shows 359,
    // 207 and 177.
    if (build.RunningByReason2())
        return build.StopRequested() ? RunValues{360, 209, 178} : RunValues{359, 207, 177};
    return {358, 618, build.Task()->GetRunCommandBitmap()};
}

// ---- the menu bar's top-level menus

void AddTaskMenu(CvxwTaskItemBuild& build, Level& top)
{
    // The key is made in the level's constructor and reused through Parent() for the menu record,
    // which is what ties the contents to their menu. The insert and edit menus use fixed keys
    // instead, so that others can name them as a parent.
    Level menu(build, vxwCommandKey::CreateUnique());
    top.AddMenu(TopMenu(menu.Parent(), 35, 3, 0), menu);
    if (build.ForeignStorage()) {
        menu.AddFiltered(Item(CMDID_CommitTask, 82, 84, 1013));
        menu.AddFiltered(Item(CMDID_RevertTask, 83, 85, kNone));
        menu.Add(Separator());
    }
}

void AddInsertMenu(CvxwTaskItemBuild& build, Level& top, IvxHostMenuItemSink* scope, CvxwPluginManager* manager,
                   const vxwMenuTask& menuTask)
{
    Level menu(build, Key(MENUID_InsertBlock));
    top.AddMenu(TopMenu(menu.Parent(), 71, 3, -400), menu);
    // The menu record itself is added in any case; only its contents need the plug-in manager and
    // a style with the standard commands. These items are placed by the menu's key and are not
    // counted by the level.
    if (manager && build.Standard())
        manager->AddBlockMenuItems(&menuTask, menuTask.ActiveStyle, scope, menu.Parent(), &CMDID_InsertBlock, false,
                                   nullptr, nullptr);
}

void AddEditMenu(CvxwTaskItemBuild& build, Level& top)
{
    Level menu(build, Key(MENUID_Edit));
    top.AddMenu(TopMenu(menu.Parent(), 4, 0, 0), menu);
    const bool standard = build.Standard();
    // Three cases follow. A style without the standard commands leaves the edit menu with no
    // contents. In the standalone application the menu gets the cut, copy, paste and delete
    // commands, elsewhere the palette's sub-menu in their place. Both of the latter end with undo
    // and redo.
    const bool standalone = standard && build.Standalone();
    if (standard && !standalone) {
        // The palette's key: the host shows the insert menu's items here as well.
        Level palette(build, Key(MENUID_InsertBlock));
        menu.AddMenu(SubMenu(palette.Parent(), kNullKey, 71), palette);
    }
    if (standalone) {
        struct Entry {
            const GUID* command;
            uint32_t text;
            uint32_t help;
        };
        // The sub-menu's record is added even while the task is busy, and only its entries are
        // held back. The busy bit is read again for each entry, because NotBusy keeps no result.
        const auto addSubMenu = [&](uint32_t textID, std::initializer_list<Entry> entries) {
            Level sub(build, vxwCommandKey::CreateUnique());
            menu.AddMenu(SubMenu(sub.Parent(), kNullKey, textID), sub);
            for (const Entry& entry : entries)
                if (build.NotBusy())
                    sub.AddFiltered(Item(*entry.command, entry.text, entry.help, kNone));
        };
        addSubMenu(56, {{&CMDID_CutBlock, 44, 60}});
        addSubMenu(57, {{&CMDID_CopyBlock, 45, 61}});
        addSubMenu(59, {{&CMDID_PasteBefore, 53, 66}, {&CMDID_PasteAfter, 54, 67}});
        if (build.NotBusy()) {
            menu.AddFiltered(Item(CMDID_DeleteBlock, 46, 62, 1011));
            menu.AddFiltered(Item(CMDID_DeleteAllBlocks, 706, 707, 1011));
        }
    }
    if (!standard)
        return;
    menu.Add(Separator());
    if (build.NotBusy()) {
        CvxwTask* task = build.Task();
        // The action's description replaces also a text the style gave.
        menu.AddFiltered(Item(CMDID_Undo, 2, 11, 4016),
                         [&](MenuItemDesc& item) { SetActionText(item, 557, task->GetUndoDescription()); });
        menu.AddFiltered(Item(CMDID_Redo, 3, 12, 4017),
                         [&](MenuItemDesc& item) { SetActionText(item, 558, task->GetRedoDescription()); });
    }
}

void AddViewMenu(CvxwTaskItemBuild& build, Level& top, IvxHostMenuItemSink* scope, CvxwPluginManager* manager,
                 const vxwMenuTask& menuTask)
{
    Level menu(build, vxwCommandKey::CreateUnique());
    top.AddMenu(TopMenu(menu.Parent(), 68, 3, -200), menu);
    // Without a window-layout site there is nothing these commands could act on, so the whole
    // sub-menu is left out and not just its entries.
    if (build.NotBusy() && build.Site()) {
        Level layout(build, vxwCommandKey::CreateUnique());
        MenuItemDesc header = SubMenu(layout.Parent(), kNullKey, 1184);
        header.PlacementKind = 3;
        header.PlacementValue = 1;
        menu.AddMenu(header, layout);
        layout.AddFiltered(Item(CMDID_SaveLayoutAsDefault, 1180, 1181, 164));
        layout.AddFiltered(Item(CMDID_RestoreDefaultLayout, 1182, 656, 164));
        layout.Add(Separator());
        layout.AddFiltered(Item(CMDID_ResetLayout, 1185, 656, 164));
    }
    // The tool items go where the sink's default parent is, not into this menu.
    if (manager)
        manager->AddInfoMenuItems(menuTask, scope, kNullKey);
}

void AddRunMenu(CvxwTaskItemBuild& build, Level& top)
{
    Level menu(build, vxwCommandKey::CreateUnique());
    top.AddMenu(TopMenu(menu.Parent(), 634, 3, -500), menu);
    // Read once and used for the whole menu, so that the rate list and the run items below agree
    // even if the area changes its data source meanwhile.
    const bool logged = build.Logged();
    if (logged) {
        static const struct {
            uint32_t id;
            uint32_t text;
            uint32_t help;
        } kRates[] = {{1, 237, 308}, {2, 239, 309}, {3, 241, 329}, {4, 243, 331}, {5, 245, 332}, {6, 247, 333},
                      {7, 249, 335}, {8, 250, 337}, {9, 252, 338}, {10, 253, 346}};
        Level rates(build, vxwCommandKey::CreateUnique());
        menu.AddMenu(SubMenu(rates.Parent(), kNullKey, 235), rates);
        // The rate's id becomes the id of the command key, the only part in which these records'
        // keys differ.
        for (const auto& rate : kRates)
            rates.AddFiltered(Item(CMDID_PlaybackRate, rate.text, rate.help, kNone, rate.id));
        rates.Add(Separator());
        rates.AddFiltered(Item(CMDID_PlaybackRate, 255, 347, kNone, 11));
        menu.Add(Separator());
    }
    const bool standard = build.Standard();
    const bool r1 = standard && build.NotExcluded(CMDID_Run);
    if (r1) {
        const RunValues run = MenuRunValues(build);
        // Logged data gives Run, the three playback commands and Stop. Live data with the feature
        // gives Run, RunOnce and Stop. With neither, RunByConfiguration takes the texts that
        // follow the run, and Run moves below the separator with fixed ones. Stop is added in
        // every case without asking the busy bit, so a run can still be ended from here.
        if (build.RunAllowed()) {
            menu.AddFiltered(Item(CMDID_Run, run));
            if (!logged)
                menu.AddFiltered(Item(CMDID_RunOnce, 204, 205, 174));
            if (logged) {
                menu.AddFiltered(Item(CMDID_PlaybackPrevious, 646, 0, 586));
                menu.AddFiltered(Item(CMDID_PlaybackResume, 648, 0, 347));
                menu.AddFiltered(Item(CMDID_PlaybackNext, 647, 0, 587));
            }
            menu.AddFiltered(Item(CMDID_Stop, 208, 209, 178));
        } else {
            menu.AddFiltered(Item(CMDID_RunByConfiguration, run));
            if (build.NotBusy())
                menu.AddFiltered(Item(CMDID_RunOptions, 619, 0, 625));
            menu.Add(Separator());
            if (build.NotBusy()) {
                menu.AddFiltered(Item(CMDID_Run, 623, 7, 4010));
                menu.AddFiltered(Item(CMDID_RunOnce, 204, 205, 174));
            }
            menu.AddFiltered(Item(CMDID_Stop, 208, 209, 178));
        }
    } else if (standard && build.NotExcluded(CMDID_RunOnce)) {
        // Reached when the style turns Run down but keeps RunOnce: the item then has fixed texts
        // and does not follow the run in progress.
        menu.AddFiltered(Item(CMDID_RunOnce, 1, 5, 4009));
        menu.AddFiltered(Item(CMDID_Stop, 208, 209, 178));
    }
    if (standard && build.NotExcluded(CMDID_Run) && build.LayoutMenu() && build.NotBusy()) {
        menu.Add(Separator());
        Level updates(build, vxwCommandKey::CreateUnique());
        menu.AddMenu(SubMenu(updates.Parent(), kNullKey, 560), updates);
        updates.AddFiltered(Item(CMDID_ViewUpdateMode1, 562, kNone, 0));
        updates.AddFiltered(Item(CMDID_ViewUpdateMode0, 561, kNone, 0));
        updates.AddFiltered(Item(CMDID_ViewUpdateMode2, 563, kNone, 0));
        updates.Add(Separator());
        updates.AddFiltered(Item(CMDID_ViewUpdateOptions, 650, kNone, 0));
    }
}

void AddToolsMenu(CvxwTaskItemBuild& build, Level& top, IUnknown* sink, CvxwPluginManager* manager,
                  const vxwMenuTask& menuTask)
{
    Level menu(build, vxwCommandKey::CreateUnique());
    top.AddMenu(TopMenu(menu.Parent(), 41, 3, -300), menu);
    // The two separators enclose the generators' sub-menu and are added with or without it, so the
    // menu has records in every hosting situation.
    menu.Add(Separator());
    if (build.Standard() && build.Standalone()) {
        Level generators(build, vxwCommandKey::CreateUnique());
        menu.AddMenu(SubMenu(generators.Parent(), kNullKey, 36), generators);
        // The generators' own records go to the sink itself, below the sub-menu's key.
        if (manager)
            manager->AddCodeGeneratorsToMenu(menuTask.ActiveStyle, sink, generators.Parent());
    }
    menu.Add(Separator());
}

void AddDebugMenu(CvxwTaskItemBuild& build, Level& top)
{
    Level menu(build, vxwCommandKey::CreateUnique());
    top.AddMenu(TopMenu(menu.Parent(), 97, 3, -999), menu);
    Level trace(build, vxwCommandKey::CreateUnique());
    menu.AddMenu(SubMenu(trace.Parent(), kNullKey, 157), trace);
    // The trace items pass through the style like all other commands; without a style only the
    // sub-menu and its separators remain.
    trace.AddFiltered(Item(CMDID_RunEventTracer, 149, kNone, kNone));
    trace.Add(Separator());
    trace.AddFiltered(Item(CMDID_DebugPlaceholder, 151, kNone, kNone));
    trace.AddFiltered(Item(CMDID_ResetClusterIterations, 233, kNone, kNone));
    trace.AddFiltered(Item(CMDID_TraceBlockStages, 153, kNone, kNone));
    trace.AddFiltered(Item(CMDID_TraceBlockDependencies, 155, kNone, kNone));
    trace.AddFiltered(Item(CMDID_AnimateExecution, 69, kNone, kNone));
    trace.Add(Separator());
    trace.AddFiltered(Item(CMDID_TraceRunnableBlocks, 156, kNone, kNone));
    trace.AddFiltered(Item(CMDID_DumpUILayout, 653, kNone, kNone));
    trace.AddFiltered(Item(CMDID_ClearUndoHistory, 740, kNone, kNone));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The builders

HRESULT CvxwTask::BuildMenu(uint32_t flags, IUnknown* sink, uint32_t* counter)
{
    // The answer is not used by the three builders, which go on in any case; TranslateKeyState and
    // ForwardCommandRequest stop when it is S_OK.
    CvxCommand::NotHandled();
    // Callers may pass no counter. The local one then starts at 0 and is shared by every step
    // below, so that items from different builders continue one numbering.
    uint32_t ownCounter = 0;
    if (!counter)
        counter = &ownCounter;
    // The work-area manager's items come before the task's, at the top level.
    if (m_WorkAreaManager)
        vxBuildPluginItems(CvxItemBuilder::Menu, m_WorkAreaManager->GetUnknown(), flags, sink, counter, GetProvider());
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    HRESULT hr = S_OK;
    // The scope is fetched only after the work-area manager has added its items, so these stay in
    // the sink even when the request ends here with the query's error.
    const CtqComPtr<IvxHostMenuItemSink> scope = Query<IvxHostMenuItemSink>(sink, &hr);
    if (!scope)
        return hr;

    CvxwTaskItemBuild build(this, flags, sink);
    vxwMenuTask menuTask;
    // When this fails menuTask is not filled in. Clearing the manager keeps the menu functions
    // from passing it on, since each of them tests the manager first.
    if (!vxwGetMenuTask(this, menuTask))
        manager = nullptr;
    // Only menu records go into this level, and for those the sink counts in the inner level. The
    // top-level menus therefore get consecutive positions from the caller's counter.
    Level top(build, counter);
    AddTaskMenu(build, top);
    if (build.NotBusy() && build.Standalone() && build.Standard())
        AddInsertMenu(build, top, scope.get(), manager, menuTask);
    AddEditMenu(build, top);
    AddViewMenu(build, top, scope.get(), manager, menuTask);
    AddRunMenu(build, top);
    if (build.NotBusy())
        AddToolsMenu(build, top, sink, manager, menuTask);
    if (build.Debug())
        AddDebugMenu(build, top);
    // This is the normal result, whether or not items were added; the only error returned is the
    // one for the missing scope above.
    return S_FALSE;
}

HRESULT CvxwTask::BuildPopupMenu(uint32_t flags, IUnknown* sink, uint32_t* counter)
{
    CvxCommand::NotHandled();
    uint32_t ownCounter = 0;
    if (!counter)
        counter = &ownCounter;
    // Without the menu scope the task's items still go to the sink itself; only the style's wait
    // for it.
    CvxwTaskItemBuild build(this, flags, sink);
    Level top(build, counter);
    top.Add(Separator());
    if (build.Standard()) {
        if (build.ForeignStorage()) {
            top.AddFiltered(Item(CMDID_CommitTask, 82, 84, 1013));
            top.AddFiltered(Item(CMDID_RevertTask, 83, 85, 0));
            top.Add(Separator());
        }
        // In the pop-up menu the run items have fixed texts, and undo and redo do not name the
        // action, unlike in the menu bar.
        top.AddFiltered(Item(CMDID_RunOnce, 1, 5, 4009));
        top.AddFiltered(Item(CMDID_Run, 6, 7, 4010));
        top.Add(Separator());
        if (build.NotBusy()) {
            top.AddFiltered(Item(CMDID_Undo, 2, 11, 4016));
            top.AddFiltered(Item(CMDID_Redo, 3, 12, 4017));
        }
    }
    // The style's own items come last and continue with the same counter, which places them after
    // the task's. They are also built for a style without the standard commands.
    if (build.Style())
        vxBuildPluginItems(CvxItemBuilder::PopupMenu, build.Style()->GetUnknown(), flags, sink, counter, GetProvider());
    return S_FALSE;
}

HRESULT CvxwTask::BuildToolbar(uint32_t flags, IUnknown* sink, uint32_t* counter)
{
    CvxCommand::NotHandled();
    uint32_t ownCounter = 0;
    if (!counter)
        counter = &ownCounter;
    CvxwTaskItemBuild build(this, flags, sink);
    if (build.Standard()) {
        Level top(build, counter);
        const bool application = CvxwStandaloneApp::Get() != nullptr;
        const uint32_t hostThread = build.HostThread();
        // True without an application, and also when there is one but the task's window runs on a
        // thread other than its own. Only then does the toolbar offer the commit button.
        const bool outsideApp = !application || CvxwStandaloneApp::IsOwnThread(hostThread) != S_OK;
        if (build.ForeignStorage() && outsideApp) {
            top.AddFiltered(Item(CMDID_CommitTask, 82, 84, 1013));
            top.Add(Separator());
        }
        // Undo and redo get buttons only while the window's thread is in the application's dialog
        // mode. The test is for S_OK exactly, since S_FALSE would pass a mere success test.
        if (application && CvxwStandaloneApp::IsDialogModeOnThread(GetTaskInterface(), hostThread) == S_OK) {
            top.AddFiltered(Item(CMDID_Undo, 355, 11, 4016));
            top.AddFiltered(Item(CMDID_Redo, 356, 12, 4017));
            top.Add(Separator());
        }
        const auto stopEntry = [](Level& list) { list.AddFiltered(Item(CMDID_Stop, 360, 209, 178)); };
        if (build.NotExcluded(CMDID_Run)) {
            const RunValues run = ToolbarRunValues(build);
            if (build.RunAllowed()) {
                // The list's parent key is the key of the button added next, which is how its
                // entries end up in the drop-down and not on the toolbar. Its positions come from
                // its own counter and leave those of the toolbar alone.
                Level list(build, Key(CMDID_Run));
                top.Add(DropDown(CMDID_Run, run.text, run.help, run.icon));
                stopEntry(list);
                if (!build.Logged())
                    top.AddFiltered(Item(CMDID_RunOnce, 357, 205, 174));
            } else {
                Level list(build, Key(CMDID_RunByConfiguration));
                top.Add(DropDown(CMDID_RunByConfiguration, run.text, run.help, run.icon));
                // While the task is busy the list shrinks to the Stop entry, which is added after
                // this block in both cases.
                if (build.NotBusy()) {
                    list.AddFiltered(Item(CMDID_RunOptions, 619, 0, 625));
                    list.Add(Separator());
                    list.AddFiltered(Item(CMDID_Run, 620, 7, 4010));
                    list.AddFiltered(Item(CMDID_RunOnce, 633, 205, 174));
                    list.Add(Separator());
                }
                stopEntry(list);
            }
        } else if (build.NotExcluded(CMDID_RunOnce)) {
            Level list(build, Key(CMDID_RunOnce));
            top.Add(DropDown(CMDID_RunOnce, 1, 5, 4009));
            stopEntry(list);
        }
        top.Add(Separator());
    }
    if (build.Style())
        vxBuildPluginItems(CvxItemBuilder::Toolbar, build.Style()->GetUnknown(), flags, sink, counter, GetProvider());
    return S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Key chords and the style's command request

namespace {

bool Held(int virtualKey)
{
    // GetKeyState sets the high bit of its 16-bit result while the key is down, which makes the
    // value negative; the low bit, the toggle state, has no influence. The state is that of the
    // messages this thread has taken from its queue, so it fits the key message being handled.
    return GetKeyState(virtualKey) < 0;
}

// The active style element's second command interface; null without a style or when it refuses.
CtqComPtr<IvxCommand2> StyleCommands(CvxwTask* task)
{
    const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
    return style ? Query<IvxCommand2>(style->GetUnknown()) : CtqComPtr<IvxCommand2>();
}

// The command of the keys held down on this thread, from the task's fixed chords; GUID_NULL when
// none matches. A chord tests only the keys it names; one with Shift comes before the same chord
// without it.
GUID ChordCommand(CvxwTaskItemBuild& build)
{
    const bool ctrl = Held(VK_CONTROL);
    const bool shift = Held(VK_SHIFT);
    const bool alt = Held(VK_MENU);
    const bool standard = build.Standard();
    // Stop comes first and does not ask the busy bit, as it has to work during a run. Undo and
    // redo below are held back while the task is busy.
    if (standard && ctrl && Held('A'))
        return CMDID_Stop;
    const bool notBusy = build.NotBusy();
    // Further modifiers are not excluded: Ctrl+Shift+Z also gives undo.
    if (notBusy && ctrl && Held('Z'))
        return CMDID_Undo;
    if (notBusy && ctrl && Held('Y'))
        return CMDID_Redo;
    const bool runKeys = standard && build.NotExcluded(CMDID_Run);
    const bool ctrlR = ctrl && Held('R');
    if (runKeys) {
        // Exactly one of the three blocks below applies. Ctrl+R starts a continuous run for logged
        // data or with the feature, and a configured run with neither. Ctrl+Shift+R starts a
        // single run, but resumes playback for logged data. Within each block Shift is tested
        // first, since the plain Ctrl+R test would match that chord as well.
        const bool logged = build.Logged();
        const bool feature3 = build.Feature3();
        if (!logged && feature3) {
            if (ctrlR && shift)
                return CMDID_StartSingleRun;
            if (ctrlR)
                return CMDID_StartContinuousRun;
        }
        if (!logged && !feature3) {
            if (ctrl && Held('E'))
                return CMDID_StartContinuousRun;
            if (ctrlR && shift)
                return CMDID_StartSingleRun;
            if (ctrlR)
                return CMDID_StartConfiguredRun;
        }
        if (logged) {
            if (ctrlR && shift)
                return CMDID_PlaybackResume;
            if (ctrlR)
                return CMDID_StartContinuousRun;
            if (alt && Held(VK_LEFT))
                return CMDID_PlaybackPrevious;
            if (alt && Held(VK_RIGHT))
                return CMDID_PlaybackNext;
        }
        if (ctrl && Held(VK_OEM_PERIOD))
            return CMDID_StopRun;
    } else if (standard && ctrlR) {
        return CMDID_StartSingleRun;
    }
    if (ctrl && shift && Held(VK_F7))
        return CMDID_RunEventTracer;
    if (ctrl && shift && Held(VK_F9))
        return CMDID_TraceRunnableBlocksAlt;
    if (ctrl && shift && Held(VK_F10))
        return CMDID_ResetClusterIterations;
    if (shift && alt && Held(VK_F6))
        return CMDID_Placeholder;
    return GUID_NULL;
}

}  // namespace

HRESULT CvxwTask::TranslateKeyState(vxwCommandKey* key)
{
    if (CvxCommand::NotHandled() == S_OK)
        return S_OK;
    if (!key)
        return S_FALSE;
    {
        // Made without flags or a sink because only its tests are used; nothing may be added
        // through it. The surrounding block releases its references to the work area and the style
        // before the style is asked below.
        CvxwTaskItemBuild build(this, 0, nullptr);
        const GUID command = ChordCommand(build);
        // The caller's key is written only on a match, so the style below receives it unchanged. A
        // fixed chord thus takes precedence over whatever the style would make of the same keys.
        if (!IsEqualGUID(command, GUID_NULL)) {
            *key = vxwCommandKey{command, 0};
            return S_OK;
        }
    }
    const CtqComPtr<IvxCommand2> style = StyleCommands(this);
    if (!style)
        return S_FALSE;
    // Any answer but S_OK becomes S_FALSE, failures included, so the caller sees an untranslated
    // key and not an error.
    return style->RouteKeyState(key) == S_OK ? S_OK : S_FALSE;
}

HRESULT CvxwTask::ForwardCommandRequest(void* argument)
{
    if (CvxCommand::NotHandled() == S_OK)
        return S_OK;
    const CtqComPtr<IvxCommand2> style = StyleCommands(this);
    if (!style)
        return S_FALSE;
    // The argument is passed on as it came, null included, and the answer is reduced to S_OK or
    // S_FALSE in the same way as for key chords.
    return style->RouteCommandRequest(argument) == S_OK ? S_OK : S_FALSE;
}
