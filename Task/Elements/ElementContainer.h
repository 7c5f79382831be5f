// The slots every container kind shares: IvxwContainer (slots 3 to 18, through the kind's own
// chain `Chain`, which derives from it) and the separate versions IvxwContainer2 to
// IvxwContainer8. Each slot reaches the element base, the task or the plug-in manager, or runs one
// of the common algorithms of CvxwBaseContainer; a kind's differences are decided by its kind.
// A container whose element has gone answers E_UNEXPECTED where a slot needs the element.
#pragma once

#include <PluginInterface/vxwContainerInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Elements/EBase.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/BaseContainer.h>

// The bodies that do not depend on the chain (Task/Elements/ElementContainer.cpp).
namespace vxwContainerSlots {
VXW_INTERNAL HRESULT IncrementChangeCount(CvxwBaseContainer& c);
VXW_INTERNAL HRESULT GetName(CvxwBaseContainer& c, BSTR* name);
VXW_INTERNAL HRESULT SetIcons(CvxwBaseContainer& c, HICON small, HICON large);
VXW_INTERNAL HRESULT GetTask(CvxwBaseContainer& c, IvxwTask** task);
VXW_INTERNAL HRESULT NotifyTaskChanged(CvxwBaseContainer& c, ULONG flags);
VXW_INTERNAL HRESULT GetTaskContextValue(CvxwBaseContainer& c, ULONG* value);
VXW_INTERNAL HRESULT GetSessionItem(CvxwBaseContainer& c, IUnknown* requester, const GUID* type, IUnknown** item);
VXW_INTERNAL HRESULT IsNotPersisting(CvxwBaseContainer& c);
VXW_INTERNAL HRESULT IsNotSavingCopy(CvxwBaseContainer& c);
VXW_INTERNAL HRESULT IsNotInUndoRedo(CvxwBaseContainer& c);
VXW_INTERNAL HRESULT AddInvalidDataUser(CvxwBaseContainer& c, IUnknown* element);
VXW_INTERNAL HRESULT GetExecuteReasons(CvxwBaseContainer& c, ULONG* reasons);
VXW_INTERNAL HRESULT CreateExecutionEvent(CvxwBaseContainer& c, ULONG_PTR value, LPCWSTR name, LPCWSTR text,
                                          const GUID* id, IUnknown** event);
VXW_INTERNAL HRESULT AddTaskGuid(CvxwBaseContainer& c, const GUID* guid);
VXW_INTERNAL HRESULT FindDataById(CvxwBaseContainer& c, const GUID* id, IvxwEData** data);
VXW_INTERNAL HRESULT SendDataChangedHint(CvxwBaseContainer& c);
// kind 0 integer, 1 double, 2 string, 3 object; `value` and `defaultValue` point at that kind.
VXW_INTERNAL HRESULT GetPreference(CvxwBaseContainer& c, int kind, BSTR name, const void* defaultValue, void* value);
VXW_INTERNAL HRESULT SetPreference(CvxwBaseContainer& c, int kind, BSTR name, const void* value);
// Runs an element operation of the programmatic-parameter family; E_UNEXPECTED without element.
VXW_INTERNAL CvxwEBase* ElementFor(CvxwBaseContainer::Owner& owner);
}  // namespace vxwContainerSlots

template <class Chain>
class CvxwContainerSlots : public CvxwBaseContainer,
                           public Chain,
                           public IvxwContainer2,
                           public IvxwContainer3,
                           public IvxwContainer4,
                           public IvxwContainer5,
                           public IvxwContainer6,
                           public IvxwContainer7,
                           public IvxwContainer8 {
public:
    explicit CvxwContainerSlots(Kind kind) : CvxwBaseContainer(kind) {}

    bool IsStyle() const { return m_Kind == Kind::Style || m_Kind == Kind::ModifyWizard; }
    HRESULT CommonGetData(IvxwData** data, BSTR tip, const GUID* type, const GUID* list, ULONG count, ULONG queryFlag,
                          ULONG recordAlways, ULONG includeHidden, bool ignoresGroups, int32_t index, bool withBlock,
                          const tq::wstring& label = tq::wstring())
    {
        Owner owner = TakeOwner();
        const CtqComPtr<CvxwEBlock> block = withBlock ? GetBlock(owner) : CtqComPtr<CvxwEBlock>();
        return GetData5(block.get(), data, tip, 0, type, list, count, queryFlag, recordAlways, includeHidden, true,
                        label, ignoresGroups, index);
    }

    // ---- IvxwContainer
    STDMETHOD(IncrementChangeCount)() override { return vxwContainerSlots::IncrementChangeCount(*this); }
    STDMETHOD(SetName)(BSTR name) override { return SetElementName(name); }
    STDMETHOD(GetName)(BSTR* name) override
    {
        if (IsStyle()) {
            if (name)
                *name = nullptr;
            return E_NOTIMPL;
        }
        return vxwContainerSlots::GetName(*this, name);
    }
    STDMETHOD(SetIcons)(HICON small, HICON large) override
    {
        return IsStyle() ? E_NOTIMPL : vxwContainerSlots::SetIcons(*this, small, large);
    }
    STDMETHOD(GetData)(IvxwData** data, const GUID* type, void*, ULONG recordAlways) override
    {
        return CommonGetData(data, nullptr, type, nullptr, 0, 0, recordAlways, 1, false, -1, true);
    }
    STDMETHOD(GetDataName)(IvxwData* data, BSTR* name) override
    {
        if (m_Kind == Kind::Style) {
            if (name)
                *name = nullptr;
            return E_NOTIMPL;
        }
        return CvxwBaseContainer::GetDataName(data, name);
    }
    STDMETHOD(GetDataOfType)(const GUID* type, IvxwData*** data, ULONG* count) override
    {
        return CvxwBaseContainer::GetDataOfType(type, data, count);
    }
    STDMETHOD(CreateSessionItemCompare)(const GUID* type, IUnknown** compare) override
    {
        return CvxwBaseContainer::CreateSessionItemCompare(type, compare);
    }
    STDMETHOD(GetSessionItem)(IUnknown* requester, const GUID* type, IUnknown** item) override
    {
        return vxwContainerSlots::GetSessionItem(*this, requester, type, item);
    }
    STDMETHOD(GetTask)(IvxwTask** task) override { return vxwContainerSlots::GetTask(*this, task); }
    STDMETHOD(NotifyTaskChanged)(ULONG flags) override { return vxwContainerSlots::NotifyTaskChanged(*this, flags); }
    STDMETHOD(ReportMessage)(const GUID* source, ULONG code, const vxwMsgInfo* message) override
    {
        return CvxwBaseContainer::ReportMessage(source, code, message);
    }
    STDMETHOD(Reserved15)() override { return m_Kind == Kind::Style ? E_NOTIMPL : S_OK; }
    STDMETHOD(Reserved16)() override { return S_OK; }
    STDMETHOD(GetTaskContextValue)(ULONG* value) override { return vxwContainerSlots::GetTaskContextValue(*this, value); }
    STDMETHOD(SerializeData)(IvxwData** data, ItqStream* stream, ULONG flags) override
    {
        if (IsStyle())
            return E_NOTIMPL;
        return CvxwBaseContainer::SerializeData(data, stream, flags);
    }

    // ---- IvxwContainer2
    STDMETHOD(GetData2)(IvxwData** data, const GUID* type, const GUID* list, ULONG count, ULONG queryFlag,
                        ULONG recordAlways) override
    {
        return CommonGetData(data, nullptr, type, list, count, queryFlag, recordAlways, 1, false, -1, true);
    }
    STDMETHOD(IsNotPersisting)() override { return vxwContainerSlots::IsNotPersisting(*this); }
    STDMETHOD(GetUserPreferenceInt)(BSTR name, ULONG defaultValue, ULONG* value) override
    {
        return vxwContainerSlots::GetPreference(*this, 0, name, &defaultValue, value);
    }
    STDMETHOD(GetUserPreferenceDouble)(BSTR name, double defaultValue, double* value) override
    {
        return vxwContainerSlots::GetPreference(*this, 1, name, &defaultValue, value);
    }
    STDMETHOD(GetUserPreferenceString)(BSTR name, BSTR defaultValue, BSTR* value) override
    {
        return vxwContainerSlots::GetPreference(*this, 2, name, &defaultValue, value);
    }
    STDMETHOD(SetUserPreferenceInt)(BSTR name, ULONG value) override
    {
        return vxwContainerSlots::SetPreference(*this, 0, name, &value);
    }
    STDMETHOD(SetUserPreferenceDouble)(BSTR name, double value) override
    {
        return vxwContainerSlots::SetPreference(*this, 1, name, &value);
    }
    STDMETHOD(SetUserPreferenceString)(BSTR name, BSTR value) override
    {
        return vxwContainerSlots::SetPreference(*this, 2, name, &value);
    }
    STDMETHOD(IsNotSavingCopy)() override { return vxwContainerSlots::IsNotSavingCopy(*this); }

    // ---- IvxwContainer3
    STDMETHOD(GetData3)(IvxwData** data, BSTR tip, ULONG, const GUID* type, const GUID* list, ULONG count,
                        ULONG queryFlag, ULONG recordAlways, ULONG includeHidden) override
    {
        return CommonGetData(data, tip, type, list, count, queryFlag, recordAlways, includeHidden, false, -1, true);
    }
    STDMETHOD(FindDataById)(const GUID* id, IvxwEData** data) override
    {
        return vxwContainerSlots::FindDataById(*this, id, data);
    }

    // ---- IvxwContainer4
    STDMETHOD(IsNotInUndoRedo)() override { return vxwContainerSlots::IsNotInUndoRedo(*this); }
    STDMETHOD(AddInvalidDataUser)(IUnknown* element) override
    {
        return vxwContainerSlots::AddInvalidDataUser(*this, element);
    }
    STDMETHOD(GetExecuteReasons)(ULONG* reasons) override { return vxwContainerSlots::GetExecuteReasons(*this, reasons); }
    STDMETHOD(AddTaskGuid)(const GUID* guid) override { return vxwContainerSlots::AddTaskGuid(*this, guid); }

    // ---- IvxwContainer5
    STDMETHOD(SerializeSessionItem)(IUnknown** item, ItqStream* stream, ULONG flags) override
    {
        return CvxwBaseContainer::SerializeSessionItem(item, stream, flags);
    }
    STDMETHOD(SerializeTool)(IUnknown** tool, ItqStream* stream, ULONG flags) override
    {
        return CvxwBaseContainer::SerializeTool(tool, stream, flags);
    }
    STDMETHOD(SerializeOfflineDataGroup)(IUnknown** group, ItqStream* stream, ULONG flags) override
    {
        return CvxwBaseContainer::SerializeOfflineDataGroup(group, stream, flags);
    }
    STDMETHOD(CreateExecutionEvent)(ULONG_PTR value, LPCWSTR name, LPCWSTR text, const GUID* id,
                                    IUnknown** event) override
    {
        return vxwContainerSlots::CreateExecutionEvent(*this, value, name, text, id, event);
    }
    STDMETHOD(SendDataChangedHint)() override { return vxwContainerSlots::SendDataChangedHint(*this); }

    // ---- IvxwContainer6: only the block container passes its block
    STDMETHOD(GetData4)(IvxwData** data, BSTR tip, const GUID* type, const GUID* list, ULONG count, ULONG queryFlag,
                        ULONG recordAlways, ULONG includeHidden, int ignoresGroups) override
    {
        return CommonGetData(data, tip, type, list, count, queryFlag, recordAlways, includeHidden, ignoresGroups != 0,
                             -1, m_Kind == Kind::Block);
    }

    // ---- IvxwContainer7
    STDMETHOD(BeginProgrammaticParameterUpdate)() override
    {
        Owner owner = TakeOwner();
        CvxwEBase* element = vxwContainerSlots::ElementFor(owner);
        return element ? element->BeginProgrammaticParameterUpdate() : E_UNEXPECTED;
    }
    STDMETHOD(LookupProgrammaticParameter)(LPCWSTR name, IvxwEProgrammaticParameter* parent,
                                           IvxwEProgrammaticParameter* group, BOOL keep,
                                           IvxwEProgrammaticParameter** parameter) override
    {
        Owner owner = TakeOwner();
        CvxwEBase* element = vxwContainerSlots::ElementFor(owner);
        return element ? element->LookupProgrammaticParameter(name, parent, group, keep, parameter) : E_UNEXPECTED;
    }
    STDMETHOD(CreateProgrammaticParameter)(IUnknown* contained, IvxwEProgrammaticParameter* parent,
                                           IvxwEProgrammaticParameter* group,
                                           IvxwEProgrammaticParameter** parameter) override
    {
        Owner owner = TakeOwner();
        CvxwEBase* element = vxwContainerSlots::ElementFor(owner);
        return element ? element->CreateProgrammaticParameter(contained, parent, group, parameter) : E_UNEXPECTED;
    }
    STDMETHOD(EndProgrammaticParameterUpdate)() override
    {
        Owner owner = TakeOwner();
        CvxwEBase* element = vxwContainerSlots::ElementFor(owner);
        return element ? static_cast<IvxwEBase5*>(element)->EndProgrammaticParameterUpdate() : E_UNEXPECTED;
    }

    // ---- IvxwContainer8
    STDMETHOD(SetUserPreferenceObject)(BSTR name, IUnknown* object) override
    {
        return vxwContainerSlots::SetPreference(*this, 3, name, &object);
    }
    STDMETHOD(GetUserPreferenceObject)(BSTR name, IUnknown** object) override
    {
        return vxwContainerSlots::GetPreference(*this, 3, name, nullptr, object);
    }
};

#define VXW_CONTAINER_COMMON_ENTRIES()          \
    TQ_INTERFACE_ENTRY(IvxwContainer2)          \
    TQ_INTERFACE_ENTRY(IvxwContainer3)          \
    TQ_INTERFACE_ENTRY(IvxwContainer4)          \
    TQ_INTERFACE_ENTRY(IvxwContainer5)          \
    TQ_INTERFACE_ENTRY(IvxwContainer6)          \
    TQ_INTERFACE_ENTRY(IvxwContainer7)          \
    TQ_INTERFACE_ENTRY(IvxwContainer8)
