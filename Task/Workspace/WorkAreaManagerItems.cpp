// The work-area manager as an explorer item: its menu, pop-up menu and toolbar list the task's
// work areas in list order, each item sending the task's selection command with the work area's
// index, and the toolbar's drop-down button shows the active work area's name. The lists are
// built again on every request of the host, so they show the names and the order of that moment.
#include <Task/Workspace/WorkAreaManager.h>

#include <utility>
#include <vector>

#include <Task/Commands/TaskMenuItems.h>
#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkArea.h>

namespace {

const vxwCommandKey kNullKey{GUID_NULL, 0};
constexpr uint32_t kNone = VX_NO_RESOURCE;
// The work menu ("Tools"), placed among the host's top-level menus, and its sub-menu
// ("Work Areas").
constexpr uint32_t kTextWorkMenu = 68;
constexpr uint32_t kPlacementKind = 3;
constexpr int32_t kPlacementValue = -200;
constexpr uint32_t kTextWorkAreas = 326;
// The toolbar button's bitmap.
constexpr uint32_t kBitmapWorkAreaButton = 366;

// A builder's hand-over, one item late: a prepared record waits until the next one is prepared
// (or the build ends) and then goes to the sink with the counter it was prepared for. The record
// handed over first may move that counter (an item without a parent raises it), so a record's
// position is taken only once the one before it has gone.
class ItemHandOver {
public:
    ItemHandOver(uint32_t flags, IUnknown* sink, CvxProvider* provider)
        : m_Flags(flags), m_Sink(sink), m_Provider(provider)
    {
    }
    ItemHandOver(const ItemHandOver&) = delete;
    ItemHandOver& operator=(const ItemHandOver&) = delete;

    // Hands over the record waiting, then keeps item as the waiting one: its position from
    // position, which is incremented, and handed over later with handOver.
    void Prepare(MenuItemDesc item, uint32_t* position, uint32_t* handOver)
    {
        Flush();
        m_Item = std::move(item);
        m_Item.Position = (*position)++;
        m_Counter = handOver;
        m_Waiting = &m_Item;
    }
    // Hands over the record waiting, if any.
    void Flush() { AddMenuItem(m_Flags, &m_Waiting, m_Sink, m_Counter, m_Provider); }

private:
    const uint32_t m_Flags;
    IUnknown* const m_Sink;
    CvxProvider* const m_Provider;
    MenuItemDesc m_Item;
    MenuItemDesc* m_Waiting = nullptr;
    uint32_t* m_Counter = nullptr;
};

MenuItemDesc Separator(const vxwCommandKey& parent)
{
    return vxwMenuRecord(kNullKey, parent, VX_ITEM_SEPARATOR, 0, kNone, kNone, kNone);
}

// What one build shows: the work areas' names in list order and the active one's name, read
// once, with the active style's item interface.
struct Listing {
    std::vector<tq::wstring> names;
    tq::wstring activeName;
    CtqComPtr<IvxwStyle> style;
};

// The names are read outside the manager's lock from a copy of the list, so that a page's own
// lock is never taken under it.
Listing ListWorkAreas(CvxwWorkAreaManager& manager, CvxwTask* task)
{
    Listing listing;
    std::vector<CvxwWorkAreaManager::Area> areas;
    CvxwWorkAreaManager::Area active;
    {
        CtqSingleLock lock(manager.m_Lock);
        areas = manager.m_WorkAreas;
        active = manager.m_ActiveWorkArea;
    }
    listing.names.reserve(areas.size());
    for (const auto& area : areas)
        listing.names.push_back(area ? area->GetName() : tq::wstring());
    if (active)
        listing.activeName = active->GetName();
    if (const CtqComPtr<CvxwEStyle> style = task ? task->GetActiveStyle() : CtqComPtr<CvxwEStyle>())
        style->GetUnknown()->QueryInterface(tq::uuidof<IvxwStyle>(), reinterpret_cast<void**>(&listing.style.p));
    return listing;
}

// One work-area item per listed work area under parent, each through the style's item texts
// (none for a work area the style gives no item) and titled with the work area's name.
void AddWorkAreaItems(ItemHandOver& items, const Listing& listing, const vxwCommandKey& parent,
                             uint32_t* position, uint32_t* handOver)
{
    for (size_t index = 0; index < listing.names.size(); ++index) {
        MenuItemDesc item = vxwMenuRecord(vxwCommandKey{CMDID_ActivateWorkArea, static_cast<uint32_t>(index)}, parent,
                                          VX_ITEM_COMMAND, 0, 0, 0, 0);
        // The style's texts are copied into the record and freed; its icon stays the style's.
        if (!vxwCustomiseItem(listing.style.get(), item))
            continue;
        item.Text = listing.names[index];
        items.Prepare(std::move(item), position, handOver);
    }
}

}  // namespace

HRESULT CvxwWorkAreaManager::MenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter)
{
    if (!m_Task || !counter || !WorkAreasSupported())
        return CvxCommand::NotHandled();
    const Listing listing = ListWorkAreas(*this, m_Task);
    ItemHandOver items(flags, sink, GetProvider());
    uint32_t menuCounter = 0;
    uint32_t listCounter = 0;

    const vxwCommandKey menuKey = vxwCommandKey::CreateUnique();
    MenuItemDesc menu = vxwMenuRecord(menuKey, kNullKey, VX_ITEM_SUBMENU, 0, kTextWorkMenu, 0, kNone);
    menu.PlacementKind = kPlacementKind;
    menu.PlacementValue = kPlacementValue;
    items.Prepare(std::move(menu), counter, &menuCounter);

    const vxwCommandKey listKey = vxwCommandKey::CreateUnique();
    items.Prepare(vxwMenuRecord(listKey, menuKey, VX_ITEM_SUBMENU, 0, kTextWorkAreas, 0, kNone), &menuCounter,
                  &listCounter);
    AddWorkAreaItems(items, listing, listKey, &listCounter, &listCounter);
    items.Prepare(Separator(listKey), &listCounter, &listCounter);
    items.Prepare(Separator(menuKey), &menuCounter, &menuCounter);
    items.Flush();
    return CvxCommand::NotHandled();
}

HRESULT CvxwWorkAreaManager::PopupMenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter)
{
    if (!m_Task || !counter || !WorkAreasSupported())
        return CvxCommand::NotHandled();
    const Listing listing = ListWorkAreas(*this, m_Task);
    ItemHandOver items(flags, sink, GetProvider());
    AddWorkAreaItems(items, listing, kNullKey, counter, counter);
    items.Prepare(Separator(kNullKey), counter, counter);
    items.Flush();
    return CvxCommand::NotHandled();
}

HRESULT CvxwWorkAreaManager::ToolbarBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter)
{
    if (!m_Task || !counter || !WorkAreasSupported())
        return CvxCommand::NotHandled();
    const Listing listing = ListWorkAreas(*this, m_Task);
    ItemHandOver items(flags, sink, GetProvider());
    uint32_t buttonCounter = 0;

    const vxwCommandKey buttonKey{CMDID_WorkAreaButton, 0};
    MenuItemDesc button =
        vxwMenuRecord(buttonKey, kNullKey, VX_ITEM_DROPDOWN_BUTTON, 0, kNone, kNone, kBitmapWorkAreaButton);
    button.Text = listing.activeName;
    items.Prepare(std::move(button), counter, &buttonCounter);
    AddWorkAreaItems(items, listing, buttonKey, &buttonCounter, &buttonCounter);
    items.Prepare(Separator(buttonKey), &buttonCounter, &buttonCounter);
    items.Flush();
    return CvxCommand::NotHandled();
}
