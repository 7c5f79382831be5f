// The data container: what a plug-in's data object is handed to reach the framework. It knows the
// data it belongs to (not counted: the plug-in object that holds the container lives inside the
// data) and the task of the data's symbol table.
//
// The slots that reach the task's data, session items, messages and the later container versions
// come with the element containers; until then they answer E_NOTIMPL.
#pragma once

#include <PluginInterface/vxwPlugin.h>
#include <Task/Plugins/BaseContainer.h>

class CvxwEData;

class VXW_INTERNAL CvxwDataContainer : public CvxwBaseContainer, public IvxwContainer {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwDataContainer)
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

    CvxwEData* m_Data = nullptr;
};
