// The container of a framework element (block, data): what the plug-in object inside the element
// is handed to reach the framework. The element's own slots (its change count, name, icons and
// task) reach the element base; a kind answers what is its own (the data container names data,
// the block container answers the block container's identity). The slots that reach the task's
// data, session items, notices and messages come with the element containers' full form; until
// then they answer E_NOTIMPL.
#pragma once

#include <PluginInterface/vxwPlugin.h>
#include <Task/Plugins/BaseContainer.h>

class CvxwEBase;

class VXW_INTERNAL CvxwElementContainer : public CvxwBaseContainer, public IvxwContainer {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwElementContainer)
        TQ_INTERFACE_ENTRY(IvxwContainer)
    TQ_END_INTERFACE_MAP()

    // Binds the container to its element (not counted: the plug-in object that holds the
    // container lives inside the element) and the element's task.
    void Bind(CvxwEBase* element, CvxwTask* task);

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

protected:
    CvxwEBase* m_ElementBase = nullptr;
};
