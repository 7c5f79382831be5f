// The block's slots that pass a call on to its plug-in unchanged, the icons, the related block
// infos, the automatic replacement of missing inputs and the code generation of output data.
#include <Task/Elements/EBlock.h>

#include <algorithm>

#include <Hosts/Include/vxHostMenu.h>
#include <Task/CodeGen/CodeGenerationSink.h>
#include <Task/Data/EData.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/vxwDiagnostics.h>

STDMETHODIMP CvxwEBlock::PluginSlot17(ULONG_PTR value1, ULONG_PTR value2)
{
    return m_PluginBlock ? m_PluginBlock->PluginSlot17(value1, value2) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlock::PluginSlot18(ULONG_PTR value1, ULONG_PTR value2)
{
    return m_PluginBlock ? m_PluginBlock->PluginSlot18(value1, value2) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlock::CallPluginSlot19(IUnknown* event, ULONG_PTR value)
{
    if (!m_PluginBlock)
        return E_UNEXPECTED;
    const std::vector<CtqComPtr<CvxwEBlocklet>> blocklets = CopyBlocklets();
    if (!blocklets.empty()) {
        // The plug-in hears of its blocklets' completion first, then each blocklet.
        HRESULT hr = m_PluginBlock->BlockletsExecutionComplete(event, value);
        if (FAILED(hr))
            return hr;
        for (const auto& blocklet : blocklets) {
            hr = blocklet->ExecutionComplete(event, value);
            if (FAILED(hr))
                return hr;
        }
    }
    return m_PluginBlock->CallPluginSlot19(event, value);
}

STDMETHODIMP CvxwEBlock::PluginSlot20(ULONG_PTR value1, ULONG_PTR value2)
{
    return m_PluginBlock ? m_PluginBlock->PluginSlot20(value1, value2) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlock::BlockletsPreExecuted(ULONG reasons)
{
    return m_PluginBlock ? m_PluginBlock->BlockletsPreExecuted(reasons) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlock::BlockletsPostExecuted(ULONG reasons)
{
    return m_PluginBlock ? m_PluginBlock->BlockletsPostExecuted(reasons) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlock::BlockletsExecutionComplete(IUnknown* event, ULONG_PTR value)
{
    return m_PluginBlock ? m_PluginBlock->BlockletsExecutionComplete(event, value) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlock::QueryBlocklet(const GUID* package, const GUID* blocklet)
{
    return m_PluginBlock ? m_PluginBlock->QueryBlocklet(package, blocklet) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlock::PluginSlot25(ULONG_PTR value1, ULONG_PTR value2)
{
    return m_PluginBlock ? m_PluginBlock->PluginSlot25(value1, value2) : E_UNEXPECTED;
}

// ---------------------------------------------------------------------------------------------
// Icons: the block's own when set, else its type's.

STDMETHODIMP CvxwEBlock::GetLargeIcon(HICON* icon)
{
    return GetTypeIcon(icon, m_LargeIcon, true);
}

STDMETHODIMP CvxwEBlock::GetSmallIcon(HICON* icon)
{
    return GetTypeIcon(icon, m_SmallIcon, false);
}

// ---------------------------------------------------------------------------------------------
// Related block infos

STDMETHODIMP CvxwEBlock::EnumAllRelatedBlockInfos(IUnknown* sink)
{
    return EnumRelatedBlockInfos(sink, 1);
}

STDMETHODIMP CvxwEBlock::EnumRelatedBlockInfos(IUnknown* sink, int)
{
    CtqComPtr<IvxHostBlockMenuItemSink> menu;
    if (!sink || FAILED(sink->QueryInterface(tq::uuidof<IvxHostBlockMenuItemSink>(), reinterpret_cast<void**>(&menu))) ||
        !menu)
        return E_FAIL;
    CvxwPluginManager* plugins = CvxwPluginManager::GetManager(true);
    if (!plugins)
        return S_OK;
    CtqComPtr<CvxwEStyle> style = m_Task ? m_Task->GetActiveStyle() : CtqComPtr<CvxwEStyle>();
    plugins->EnumRelatedBlockInfos(static_cast<IvxwEBlock*>(this), m_Info,
                                   style ? static_cast<IvxwEStyle7*>(style.get()) : nullptr, menu);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Automatic replacement of missing inputs

STDMETHODIMP CvxwEBlock::GetAutoSelectBlocked()
{
    // Only the standalone application can block it (through its own preference and the window
    // it owns), and this build has none: replacement is never blocked.
    (void)CvxwPluginManager::GetManager(true);
    return 0;
}

bool CvxwEBlock::DoesDataSatisfyMissingInputs(CvxwEData* data)
{
    if (!data || GetAutoSelectBlocked() != 0)
        return false;
    const GUID type = data->GetTypeGuid();
    std::vector<GUID> missing;
    {
        CtqSingleLock lock(m_BlockLock);
        VXW_ASSERT_EXPR(u"m_InputsInfo.size() == m_Inputs.size()", m_InputsInfo.size() == m_Inputs.size(),
                        u"Input Type list does not match input data list");
        // Only the slots that have both an entry and a description can be judged.
        const size_t common = std::min(m_Inputs.size(), m_InputsInfo.size());
        for (size_t i = 0; i < common; ++i)
            if (!m_Inputs[i])
                missing.push_back(m_InputsInfo[i].enumType);
    }
    CvxwPluginManager* plugins = CvxwPluginManager::GetManager(true);
    if (!plugins)
        return false;
    for (const GUID& slotType : missing)
        if (plugins->IsSubclassOf(&type, &slotType) == S_OK)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Code generation

void CvxwEBlock::GenerateCodeForOutputData(IvxwCodeGenerationSink* target)
{
    if (!target)
        return;
    for (const auto& data : CopyOutputs()) {
        data->AddToCodeGeneration(target);
        // Only used data become items of the generated code.
        if (!data->HasConsumers(nullptr, true))
            continue;
        target->FillItemInfo(data);
        if (data->IsGroupData(1) != S_OK)
            data->AddReferencesToCodeGeneration(target);
    }
}
