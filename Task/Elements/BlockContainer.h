// The block container: what a plug-in's block object is handed (IvxwBase::SetContainer) to reach
// the framework. It answers the block container's identity with the container interface. Here are
// the operations that reach the block's element base; the data lookups, session items, task
// notices and messages come with the element containers.
#pragma once

#include <PluginInterface/vxwBlockInterfaces.h>
#include <PluginInterface/vxwPlugin.h>
#include <Task/Elements/EBaseInterfaces.h>
#include <Task/Plugins/BaseContainer.h>

class VXW_INTERNAL CvxwBlockContainer : public CvxwBaseContainer, public IvxwContainer {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwBlockContainer)
        TQ_INTERFACE_ENTRY(IvxwContainer)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockContainer, IvxwContainer)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(IncrementChangeCount)() override;
    STDMETHOD(SetName)(BSTR name) override;
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(SetIcons)(HICON small, HICON large) override;
    STDMETHOD(GetData)(IvxwData** data, const GUID* type, void* unused, ULONG recordAlways) override;
    STDMETHOD(GetDataName)(IvxwData* data, BSTR* name) override;
    STDMETHOD(GetDataOfType)(const GUID* type, IvxwData*** data, ULONG* count) override;
    STDMETHOD(CreateSessionItemCompare)(const GUID* type, IUnknown** compare) override;
    STDMETHOD(GetSessionItem)(IUnknown* requester, const GUID* type, IUnknown** item) override;
    STDMETHOD(GetTask)(IvxwTask** task) override;
    STDMETHOD(NotifyTaskChanged)(ULONG flags) override;
    STDMETHOD(ReportMessage)(const GUID* source, ULONG code, const vxwMsgInfo* message) override;
    STDMETHOD(Reserved15)() override;
    STDMETHOD(Reserved16)() override;
    STDMETHOD(GetTaskContextValue)(ULONG* value) override;
    STDMETHOD(SerializeData)(IvxwData** data, ItqStream* stream, ULONG flags) override;

private:
    // The element's base interface, referenced; null without an element.
    CtqComPtr<IvxwEBase> Element();
};
