// The work-area manager as an explorer item of its task: its references and identity are the
// task's, and its menu lists the task's work areas for activation.
#include <Task/Workspace/WorkAreaManager.h>

#include <vector>

#include <Task/Commands/TaskMenuItems.h>
#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkArea.h>

STDMETHODIMP CvxwWorkAreaManager::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxMenu>()))
        return E_NOINTERFACE;
    *out = static_cast<IvxMenu*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CvxwWorkAreaManager::AddRef()
{
    return m_Task ? m_Task->GetUnknown()->AddRef() : 1;
}

STDMETHODIMP_(ULONG) CvxwWorkAreaManager::Release()
{
    return m_Task ? m_Task->GetUnknown()->Release() : 1;
}

STDMETHODIMP CvxwWorkAreaManager::MenuAddItems(uint32_t flags, IUnknown* sink)
{
    if (!m_Task)
        return S_FALSE;
    CvxwTaskItemBuild build(m_Task, flags, sink);
    CvxwEStyle* style = build.Style();
    if (!style || !build.Standard() || style->SupportsWorkAreas() != S_OK)
        return S_FALSE;
    std::vector<tq::wstring> names;
    {
        CtqSingleLock lock(m_Lock);
        names.reserve(m_WorkAreas.size());
        for (const auto& area : m_WorkAreas)
            names.push_back(area ? area->GetName() : tq::wstring());
    }

    uint32_t topCounter = 0;
    uint32_t menuCounter = 0;
    const vxwCommandKey menuKey = vxwCommandKey::CreateUnique();
    MenuItemDesc menu = vxwMenuRecord(menuKey, vxwCommandKey{}, VX_ITEM_SUBMENU, topCounter++, 68, 0, VX_NO_RESOURCE);
    menu.PlacementKind = 3;
    menu.PlacementValue = -200;
    build.Add(menu, &menuCounter);

    uint32_t listCounter = 0;
    const vxwCommandKey listKey = vxwCommandKey::CreateUnique();
    MenuItemDesc list = vxwMenuRecord(listKey, menuKey, VX_ITEM_SUBMENU, menuCounter++, 326, 0, VX_NO_RESOURCE);
    build.Add(list, &listCounter);
    for (size_t index = 0; index < names.size(); ++index) {
        MenuItemDesc item = vxwMenuRecord(vxwCommandKey{CMDID_ActivateWorkArea, static_cast<uint32_t>(index)}, listKey,
                                          VX_ITEM_COMMAND, 0, VX_NO_RESOURCE, VX_NO_RESOURCE, VX_NO_RESOURCE);
        if (!build.Customise(item))
            continue;
        // The page's own name, also over a text the style gave.
        item.Text = names[index];
        item.Position = listCounter++;
        build.Add(item, &listCounter);
    }
    return S_FALSE;
}
