// Session items as explorer items: commands and item building go to the plug-in object, and the
// command requests and key states of its IvxCommand2 as well.
#include <Task/Elements/ItemGlue.h>
#include <Task/Styles/ESessionItem.h>

void vxwInitSessionItemCommands()
{
    // Through the plug-in object's own unknown: the aggregated object asks the element for its
    // command interface, which would bring the command back here without end.
    CvxwItemGlue<CvxwESessionItem>::Build(&CvxwEBase::m_PluginObject);
}

void vxwDestroySessionItemCommands()
{
    CvxwItemGlue<CvxwESessionItem>::Destroy();
}

VXW_DEFINE_ITEM_GLUE(CvxwESessionItem)

namespace {

CtqComPtr<IvxCommand2> PluginCommand2(IUnknown* plugin)
{
    CtqComPtr<IvxCommand2> command;
    if (plugin)
        plugin->QueryInterface(tq::uuidof<IvxCommand2>(), reinterpret_cast<void**>(&command));
    return command;
}

}  // namespace

HRESULT CvxwESessionItem::CommandRequestHandler(void* argument)
{
    const CtqComPtr<IvxCommand2> command = PluginCommand2(m_PluginObject);
    if (!command)
        return CvxCommand::NotHandled();
    return command->RouteCommandRequest(argument) == S_OK ? S_OK : CvxCommand::NotHandled();
}

HRESULT CvxwESessionItem::KeyStateHandler(vxwCommandKey* key)
{
    const CtqComPtr<IvxCommand2> command = PluginCommand2(m_PluginObject);
    if (!command)
        return CvxCommand::NotHandled();
    return command->RouteKeyState(key) == S_OK ? S_OK : CvxCommand::NotHandled();
}
