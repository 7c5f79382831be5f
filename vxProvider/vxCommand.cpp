// Command dispatch of the command base and the status-bar base.
#include <vxProvider/vxCommand.h>

HRESULT CvxCommand::Execute(vxwCommandKey key)
{
    const HRESULT own = ExecuteHandler(key);
    if (own != S_FALSE)
        return own;
    for (IvxCommand* router : CommandRouters()) {
        const HRESULT hr = router->Execute(key);
        if (hr != S_FALSE)
            return hr;
    }
    return S_FALSE;
}

HRESULT CvxCommand::UpdateState(vxCommandState* state)
{
    if (!state)
        return E_POINTER;
    // The host receives 1 also for a command that the object answered itself.
    if (StateHandler(state) != S_FALSE)
        return S_FALSE;
    for (IvxCommand* router : CommandRouters())
        if (router->UpdateState(state) == S_OK)
            return S_OK;
    return S_FALSE;
}

HRESULT CvxCommand::QueryCommand(vxwCommandKey key, uint32_t* flags)
{
    if (!flags)
        return E_POINTER;
    *flags = 0;
    HRESULT result = S_FALSE;
    for (IvxCommand* router : CommandRouters()) {
        result = router->QueryCommand(key, flags);
        if (result == S_OK)
            return S_OK;
    }
    return result;
}

HRESULT CvxCommand::QueryCommandInfo(vxwCommandKey key, uint32_t flags, uint32_t* previous)
{
    if (!previous)
        return E_POINTER;
    *previous = 0;
    HRESULT result = S_FALSE;
    for (IvxCommand* router : CommandRouters()) {
        result = router->QueryCommandInfo(key, flags, previous);
        if (result == S_OK)
            return S_OK;
    }
    return result;
}

HRESULT CvxCommand::RouteCommandRequest(void* argument)
{
    return CommandRequestHandler(argument);
}

HRESULT CvxCommand::RouteKeyState(vxwCommandKey* key)
{
    return KeyStateHandler(key);
}

HRESULT CvxCommand::ExecuteHandler(vxwCommandKey)
{
    return NotHandled();
}

HRESULT CvxCommand::StateHandler(vxCommandState*)
{
    return NotHandled();
}

HRESULT CvxCommand::CommandRequestHandler(void*)
{
    return NotHandled();
}

HRESULT CvxCommand::KeyStateHandler(vxwCommandKey*)
{
    return NotHandled();
}

HRESULT CvxStatusbar::StatusbarAddItems(uint32_t flags, IUnknown* sink)
{
    if (!sink)
        return E_POINTER;
    uint32_t counter = 0;
    StatusbarBuilder(flags, sink, &counter);
    for (IvxStatusbar* router : StatusbarRouters())
        router->StatusbarAddItems(flags | VX_ADD_FOR_OTHER, sink);
    return S_OK;
}

HRESULT CvxStatusbar::StatusbarBuilder(uint32_t, IUnknown*, uint32_t*)
{
    return CvxCommand::NotHandled();
}

HRESULT CvxPopupMenu::PopupMenuAddItems(uint32_t flags, IUnknown* sink)
{
    if (!sink)
        return E_POINTER;
    uint32_t counter = 0;
    PopupMenuBuilder(flags, sink, &counter);
    for (IvxPopupMenu* router : PopupMenuRouters())
        router->PopupMenuAddItems(flags | VX_ADD_FOR_OTHER, sink);
    return S_OK;
}

HRESULT CvxPopupMenu::PopupMenuBuilder(uint32_t, IUnknown*, uint32_t*)
{
    return CvxCommand::NotHandled();
}

HRESULT CvxFloatingPopupMenu::AddRouterObject(IUnknown* object)
{
    if (!object)
        return S_OK;
    IvxCommand* command = nullptr;
    if (SUCCEEDED(object->QueryInterface(tq::uuidof<IvxCommand>(), reinterpret_cast<void**>(&command))) && command) {
        AddCommandRouter(command);
        command->Release();
    }
    return S_OK;
}
