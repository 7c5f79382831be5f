// The containers of the element kinds. The style container is what a plug-in's style object
// receives (IvxwBase::SetContainer) when its style element is made.
//
// The operations that reach the task, its data and its session items come with the element
// containers and the task; until then they answer E_NOTIMPL, and a container without a task
// answers as the containers do without one. The later container versions (IvxwContainer2 to
// IvxwContainer8) come with them.
#pragma once

#include <PluginInterface/vxwPlugin.h>
#include <Task/Plugins/BaseContainer.h>

class VXW_INTERNAL CvxwStyleContainer : public CvxwBaseContainer, public IvxwContainer {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwStyleContainer)
        TQ_INTERFACE_ENTRY(IvxwContainer)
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
};
