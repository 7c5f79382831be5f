// The style as an explorer item: it handles no command of its own. Commands and item building go
// to its plug-in object, and everything the style is asked it also asks of its sub-styles, so a
// sub-style's plug-in takes part in the task's commands and items as the root's does.
#include <Task/Styles/EStyle.h>

#include <Task/Elements/ItemGlue.h>

void vxwBuildStyleCommandTables()
{
    CvxwItemGlue<CvxwEStyle>::Build(&CvxwEBase::m_PluginObject);
}

void vxwDestroyStyleCommandTables()
{
    CvxwItemGlue<CvxwEStyle>::Destroy();
}

VXW_DEFINE_ITEM_GLUE(CvxwEStyle)

namespace {

// The plug-in object's IvxCommand2; false without the object or the interface.
bool PluginCommand2(IUnknown* plugin, CtqComPtr<IvxCommand2>& command)
{
    return plugin &&
           SUCCEEDED(plugin->QueryInterface(tq::uuidof<IvxCommand2>(), reinterpret_cast<void**>(&command.p))) && command;
}

}  // namespace

STDMETHODIMP CvxwEStyle::Execute(vxwCommandKey key)
{
    // Every sub-style is offered the command, whoever handled it before.
    bool handled = CvxCommand::Execute(key) == S_OK;
    for (const auto& sub : GetSubStyleList())
        if (sub->Execute(key) == S_OK)
            handled = true;
    return handled ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEStyle::UpdateState(vxCommandState* state)
{
    bool handled = CvxCommand::UpdateState(state) == S_OK;
    for (const auto& sub : GetSubStyleList())
        if (sub->UpdateState(state) == S_OK)
            handled = true;
    return handled ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEStyle::RouteCommandRequest(void* argument)
{
    if (CvxCommand::RouteCommandRequest(argument) == S_OK)
        return S_OK;
    for (const auto& sub : GetSubStyleList())
        if (sub->RouteCommandRequest(argument) == S_OK)
            return S_OK;
    return S_FALSE;
}

STDMETHODIMP CvxwEStyle::RouteKeyState(vxwCommandKey* key)
{
    if (CvxCommand::RouteKeyState(key) == S_OK)
        return S_OK;
    for (const auto& sub : GetSubStyleList())
        if (sub->RouteKeyState(key) == S_OK)
            return S_OK;
    return S_FALSE;
}

HRESULT CvxwEStyle::CommandRequestHandler(void* argument)
{
    // Only an answer of 0 counts; a failure is "not handled" as 1 is.
    CtqComPtr<IvxCommand2> command;
    return PluginCommand2(m_PluginObject, command) && command->RouteCommandRequest(argument) == S_OK ? S_OK : S_FALSE;
}

HRESULT CvxwEStyle::KeyStateHandler(vxwCommandKey* key)
{
    CtqComPtr<IvxCommand2> command;
    return PluginCommand2(m_PluginObject, command) && command->RouteKeyState(key) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEStyle::MenuAddItems(uint32_t flags, IUnknown* sink)
{
    CvxItemUISimple::MenuAddItems(flags, sink);
    for (const auto& sub : GetSubStyleList())
        sub->MenuAddItems(flags, sink);
    return S_OK;
}

STDMETHODIMP CvxwEStyle::PopupMenuAddItems(uint32_t flags, IUnknown* sink)
{
    CvxItemUISimple::PopupMenuAddItems(flags, sink);
    for (const auto& sub : GetSubStyleList())
        sub->PopupMenuAddItems(flags, sink);
    return S_OK;
}

STDMETHODIMP CvxwEStyle::ToolbarAddItems(uint32_t flags, IUnknown* sink)
{
    CvxItemUISimple::ToolbarAddItems(flags, sink);
    for (const auto& sub : GetSubStyleList())
        sub->ToolbarAddItems(flags, sink);
    return S_OK;
}
