// The task's external-input data with undo: creating, deleting and replacing an external input,
// each an undo action, and the bodies that list and unlist the inputs again.
#include <Task/Model/Task.h>

#include <algorithm>

#include <tq/hresult.h>
#include <tqundo/tqaction.h>

#include <Task/Core/Language.h>
#include <Task/Data/DataObject.h>
#include <Task/Data/EData.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr UINT kDataActionText = 122;

// The first registered subclass that is a data type, for a type that is none itself.
CvxwEDataInfo* FindCreatableDataInfo(const GUID& type)
{
    if (CvxwEDataInfo* info = vxwFindDataInfo(type))
        return info;
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return nullptr;
    std::set<GUID> leaves;
    manager->CollectSubclasses(type, leaves);
    return leaves.empty() ? nullptr : vxwFindDataInfo(*leaves.begin());
}

}  // namespace

struct CvxwTask::ActionCreateDeleteExternalInputInfo {
    CtqComPtr<CvxwEData> data;
    bool add = true;
};

struct CvxwTask::ActionReplaceExternalInputInfo {
    CtqComPtr<CvxwEData> add;
    CtqComPtr<CvxwEData> remove;
};

// Takes the data out of the external-input list, keeping the order of the others.
static void UnlistExternalInput(Bramble::CtqCS& lock, std::vector<CtqComPtr<CvxwEData>>& inputs, CvxwEData* data)
{
    CtqComPtr<CvxwEData> removed;  // released after the lock
    CtqSingleLock guard(lock);
    const auto found = std::find_if(inputs.begin(), inputs.end(),
                                    [&](const CtqComPtr<CvxwEData>& input) { return input.get() == data; });
    if (found == inputs.end())
        return;
    removed = *found;
    inputs.erase(found);
}

static void ListExternalInput(CvxwTask& task, CvxwEData* data)
{
    GUID id = GUID_NULL;
    data->GetDataId(&id);
    // The list holds an input once: listing one already there does nothing.
    task.AddExternalInput(id, data->GetElementIdentity());
}

HRESULT CvxwTask::DoCreateExternalInputData(const GUID& type, const tq::wstring& name, const tq::wstring& displayName,
                                            IUnknown* source, IvxwEData** out)
{
    if (out)
        *out = nullptr;
    if (IsEqualGUID(type, GUID_NULL)) {
        VXW_ASSERT_EXPR(u"type != GUID_NULL", false, u"NULL type passed to CreateInputData");
        return E_FAIL;
    }
    CvxwEDataInfo* info = FindCreatableDataInfo(type);
    if (!info || !m_SymbolTable2)
        return E_FAIL;
    CvxwActionTransaction transaction(this, tq::wstring());
    CtqComPtr<CvxwEData> made;
    bool listed = false;
    try {
        CtqSingleLock lock(m_ExternalInputLock);
        made.Attach(vxwCreateDataObject(info, m_SymbolTable2, name, nullptr, nullptr, nullptr, true));
        if (!made)
            throw E_FAIL;
        if (!source) {
            ListExternalInput(*this, made.get());
            listed = true;
        }
        auto* doInfo = new ActionCreateDeleteExternalInputInfo{made, true};
        auto* undoInfo = new ActionCreateDeleteExternalInputInfo{made, false};
        auto* action = new CtqGenericActionPtr<CvxwTask, ActionCreateDeleteExternalInputInfo>(
            vxwLoadResourceString(kDataActionText), doInfo, undoInfo, this, &CvxwTask::ActionCreateDeleteExternalInput);
        action->SetDoneFlag(true);
        GetCurrentActionStack()->AddAction(action);
        (void)displayName;
    } catch (HRESULT code) {
        // No external input without its undo action.
        if (listed)
            UnlistExternalInput(m_ExternalInputLock, m_ExternalInputs, made.get());
        VXW_TRACE(u"Failed to create data");
        return code;
    } catch (const std::exception&) {
        if (listed)
            UnlistExternalInput(m_ExternalInputLock, m_ExternalInputs, made.get());
        VXW_TRACE(u"Failed to create data");
        return E_FAIL;
    }
    transaction.Close();
    if (out) {
        *out = static_cast<IvxwEData*>(made.get());
        (*out)->AddRef();
    }
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    made->NotifyDataAdded(hint.get(), false);
    SendUpdateHint(hint.get());
    return S_OK;
}

void CvxwTask::ActionCreateDeleteExternalInput(ActionCreateDeleteExternalInputInfo& info)
{
    if (!info.data)
        return;
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    if (info.add) {
        ListExternalInput(*this, info.data.get());
        info.data->SetIsDeleted(false, true);
        info.data->NotifyDataAdded(hint.get(), false);
    } else {
        UnlistExternalInput(m_ExternalInputLock, m_ExternalInputs, info.data.get());
        info.data->SetIsDeleted(true, true);
        info.data->NotifyDataRemoved(hint.get(), false);
    }
    SendUpdateHint(hint.get());
    info.data->SetIsDeleted(!IsExternalInputData(info.data->GetElementIdentity()), true);
    SetModified();
}

HRESULT CvxwTask::DoDeleteExternalInputData(CvxwEData* data)
{
    if (!data)
        return E_POINTER;
    CvxwActionTransaction transaction(this, tq::wstring());
    UnlistExternalInput(m_ExternalInputLock, m_ExternalInputs, data);
    data->SetIsDeleted(true, true);
    RefreshInvalidDataUsers({CtqComPtr<CvxwEData>(data)}, false, false);
    auto* doInfo = new ActionCreateDeleteExternalInputInfo{data, false};
    auto* undoInfo = new ActionCreateDeleteExternalInputInfo{data, true};
    auto* action = new CtqGenericActionPtr<CvxwTask, ActionCreateDeleteExternalInputInfo>(
        vxwLoadResourceString(kDataActionText), doInfo, undoInfo, this, &CvxwTask::ActionCreateDeleteExternalInput);
    action->SetDoneFlag(true);
    GetCurrentActionStack()->AddAction(action);
    transaction.Close();
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    data->NotifyDataRemoved(hint.get(), false);
    SendUpdateHint(hint.get());
    return S_OK;
}

bool CvxwTask::DoReplaceExternalInputData(CvxwEData* old, const GUID& type, IvxwEData** out)
{
    if (out)
        *out = nullptr;
    if (!old)
        return false;
    CvxwActionTransaction transaction(this, tq::wstring());
    UnlistExternalInput(m_ExternalInputLock, m_ExternalInputs, old);
    IvxwEData* created = nullptr;
    if (FAILED(DoCreateExternalInputData(type, old->GetNameText(), old->GetDisplayName(), nullptr, &created)) ||
        !created) {
        ListExternalInput(*this, old);
        return false;
    }
    const CtqComPtr<CvxwEData> made = CvxwEData::FromUnknown(created);
    AddDataCache(old->GetElementIdentity(), made ? made->GetElementIdentity() : nullptr);
    RefreshInvalidDataUsers({CtqComPtr<CvxwEData>(old)}, false, false);
    auto* doInfo = new ActionReplaceExternalInputInfo{made, old};
    auto* undoInfo = new ActionReplaceExternalInputInfo{old, made};
    auto* action = new CtqGenericActionPtr<CvxwTask, ActionReplaceExternalInputInfo>(
        vxwLoadResourceString(kDataActionText), doInfo, undoInfo, this, &CvxwTask::ActionReplaceExternalInput);
    action->SetDoneFlag(true);
    GetCurrentActionStack()->AddAction(action);
    transaction.Close();
    if (out)
        *out = created;
    else
        created->Release();
    return true;
}

void CvxwTask::ActionReplaceExternalInput(ActionReplaceExternalInputInfo& info)
{
    if (info.add)
        ListExternalInput(*this, info.add.get());
    if (info.remove)
        UnlistExternalInput(m_ExternalInputLock, m_ExternalInputs, info.remove.get());
    SetModified();
}
