// The task pop-up menu wrapper and the export that shows a context menu through it.
#include <Task/Commands/TaskPopupMenuWrapper.h>

#include <Hosts/Include/vxServerSite.h>
#include <PluginInterface/vxwStyleInterfaces.h>
#include <Task/Core/StaticTables.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/vxwDiagnostics.h>

namespace {

CvxwStatic<CvxCommandTables<CvxwTaskPopupMenuWrapper>> s_Tables;

}  // namespace

void CvxwTaskPopupMenuWrapper::InitCommandTables()
{
    CvxCommandTables<CvxwTaskPopupMenuWrapper>& tables = s_Tables.Construct();
    // No commands of its own: the wrapped menu first, then the task.
    tables.AddChain(&CvxwTaskPopupMenuWrapper::m_Menu);
    tables.AddChain(&CvxwTaskPopupMenuWrapper::m_Task);
}

void CvxwTaskPopupMenuWrapper::DestroyCommandTables()
{
    s_Tables.Destroy();
}

void vxwInitTaskPopupMenuWrapperTables()
{
    CvxwTaskPopupMenuWrapper::InitCommandTables();
}

void vxwDestroyTaskPopupMenuWrapperTables()
{
    CvxwTaskPopupMenuWrapper::DestroyCommandTables();
}

void CvxwTaskPopupMenuWrapper::Init(IvxwTask* task, IUnknown* menu, IUnknown* context, const GUID& contextGuid)
{
    m_Task = task;
    m_Menu = nullptr;
    if (menu)
        menu->QueryInterface(tq::uuidof<IvxPopupMenu>(), reinterpret_cast<void**>(&m_Menu.p));
    m_Context = context;
    m_ContextGuid = contextGuid;
}

STDMETHODIMP CvxwTaskPopupMenuWrapper::PopupMenuAddItems(uint32_t flags, IUnknown* sink)
{
    CtqComPtr<IUnknown> style;
    if (m_Task && SUCCEEDED(m_Task->GetActiveStyle(&style.p)) && style) {
        CtqComPtr<IvxwStyle10> customiser;
        if (SUCCEEDED(style->QueryInterface(IID_IvxwStyle10, reinterpret_cast<void**>(&customiser))) && customiser) {
            // The style gets the menu with a reference of its own; one it puts in its place comes
            // back with a reference, which the wrapper keeps.
            IvxPopupMenu* menu = m_Menu.get();
            if (menu)
                menu->AddRef();
            const HRESULT hr =
                customiser->CustomizePopupMenu(m_Context.get(), &m_ContextGuid, &menu, flags, sink);
            if (hr == S_OK && !tqIsSameComObject(menu, m_Menu.get())) {
                m_Menu = nullptr;
                m_Menu.p = menu;
            } else if (menu) {
                menu->Release();
            }
        }
    }
    if (!m_Menu)
        return S_FALSE;
    return m_Menu->PopupMenuAddItems(flags, sink);
}

HRESULT CvxwTaskPopupMenuWrapper::ExecuteHandler(vxwCommandKey key)
{
    if (!s_Tables.IsBuilt())
        return CvxCommand::NotHandled();
    return s_Tables->DispatchExecute(this, key);
}

HRESULT CvxwTaskPopupMenuWrapper::StateHandler(vxCommandState* state)
{
    if (!s_Tables.IsBuilt())
        return CvxCommand::NotHandled();
    return s_Tables->DispatchState(this, state);
}

STDMETHODIMP CvxwTaskPopupMenuWrapper::QueryCommand(vxwCommandKey key, uint32_t* flags)
{
    if (!flags)
        return E_POINTER;
    if (s_Tables.IsBuilt() && s_Tables->QueryFlags(m_CommandFlags, key, flags) == S_OK)
        return S_OK;
    return CvxCommand::QueryCommand(key, flags);
}

STDMETHODIMP CvxwTaskPopupMenuWrapper::QueryCommandInfo(vxwCommandKey key, uint32_t flags, uint32_t* previous)
{
    if (!previous)
        return E_POINTER;
    if (s_Tables.IsBuilt() && s_Tables->ReplaceFlags(m_CommandFlags, key, flags, previous) == S_OK)
        return S_OK;
    return CvxCommand::QueryCommandInfo(key, flags, previous);
}

HRESULT vxwDisplayPopupMenu(IvxwTask* task, IUnknown* menu, const GUID* contextGuid, IUnknown* context, uint32_t x,
                            uint32_t y)
{
    CTQComObject<CvxwTaskPopupMenuWrapper>* created = nullptr;
    const HRESULT hr = CTQComObject<CvxwTaskPopupMenuWrapper>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    const CtqComPtr<CTQComObject<CvxwTaskPopupMenuWrapper>> wrapper(created);
    wrapper->Init(task, menu, context, contextGuid ? *contextGuid : GUID_NULL);
    CtqComPtr<IUnknown> siteUnknown;
    siteUnknown.p = CvxwPluginManager::StaticGetServerSite();
    CtqComPtr<IvxServerSite> site;
    // Nothing can be shown without the explorer's site.
    if (!siteUnknown ||
        FAILED(siteUnknown->QueryInterface(IID_IvxServerSite, reinterpret_cast<void**>(&site))) || !site)
        return E_FAIL;
    return site->ShowPopupMenu(static_cast<IvxPopupMenu*>(wrapper.get()), static_cast<LONG>(x),
                               static_cast<LONG>(y));
}
