// The framework block: binding, the container, identity answers, the debug name, the execution
// lock, the cleanup and the last release.
#include <Task/Elements/EBlock.h>

#include <string>

#include <objbase.h>
#include <tq/hresult.h>

#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/OwnedData.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/PackageInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

namespace {

template <class I>
I* QueryWithoutReference(IUnknown* object)
{
    I* out = nullptr;
    if (!object || FAILED(object->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&out))) || !out)
        return nullptr;
    // Aggregated in the block, the plug-in object lives as long as it.
    out->Release();
    return out;
}

}  // namespace

CvxwEBlock::CvxwEBlock()
{
    m_Outputs.reserve(10);
    m_Inputs.reserve(10);
    m_BlockMessage.cbSize = sizeof(vxwMsgInfo);
    m_BlockMessage.severity = 1;
    m_StageEvent.SetPumpMessages(true);
}

CvxwEBlock::~CvxwEBlock()
{
    SysFreeString(m_BlockMessage.message);
    SysFreeString(m_BlockMessage.caption);
}

void CvxwEBlock::Init(IUnknown* pluginObject, CvxwEBlockInfo* info, CvxwTask* task, CvxwWorkArea* workArea,
                      const tq::wstring& name)
{
    m_WorkArea = workArea;
    VXW_ASSERT_EXPR(u"m_WorkArea", m_WorkArea != nullptr, u"No WorkArea specified for block");
    // The object is the block's from here on (given back in FinalRelease), also when refused.
    InitBase(pluginObject, info, task, name);
    // The debug name and every other operation reach the block list through the work area.
    if (!m_WorkArea)
        tq::ThrowHr(E_INVALIDARG);
    CoCreateGuid(&m_BlockID);
    m_PluginBlock = QueryWithoutReference<IvxwBlock>(pluginObject);
    if (!m_PluginBlock)
        tq::ThrowHr(E_NOINTERFACE);
    // Older plug-ins implement only IvxwBlock.
    m_PluginBlock2 = QueryWithoutReference<IvxwBlock2>(pluginObject);
    m_PluginBlock3 = QueryWithoutReference<IvxwBlock3>(pluginObject);
    m_PluginBlock4 = QueryWithoutReference<IvxwBlock4>(pluginObject);
    m_PluginBlock5 = QueryWithoutReference<IvxwBlock5>(pluginObject);

    IUnknown* const area = m_WorkArea->GetUnknown();
    for (uint32_t stage = kvxwStageCommitDevices; stage <= kvxwStageExecute; ++stage)
        m_StageCompleteEvents[stage - 1] =
            CvxwBlockExecutionStageEvent::CreateForBlock(GetElementIdentity(), stage, area,
                                                         task ? static_cast<IUnknown*>(task) : nullptr);
    RegisterLiveObject();
}

void CvxwEBlock::OnLastRelease() noexcept
{
    if (!m_CleanedUp && m_PluginBlock)
        Cleanup();
    // Consumers may keep the outputs past the block: they forget it now.
    std::vector<CtqComPtr<IUnknown>> outputs;
    {
        CtqSingleLock lock(m_BlockLock);
        outputs = m_Outputs;
    }
    for (const auto& output : outputs)
        vxwDataForgetBlock(output, GetElementIdentity());
}

tq::wstring CvxwEBlock::GetDebugName()
{
    tq::wstring name = GetNameText() + u", index: ";
    if (m_Deleted.load(std::memory_order_acquire))
        return name + u" Deleted Block";
    const uint32_t index = m_WorkArea && m_WorkArea->m_BlockList ? m_WorkArea->m_BlockList->GetBlockIndex(this) : 0;
    const std::string digits = std::to_string(index);
    return name + tq::wstring(digits.begin(), digits.end());
}

bool CvxwEBlock::TakeExecutionLock(DWORD timeout)
{
    return m_StageEvent.Lock(timeout);
}

void CvxwEBlock::ReleaseExecutionLock()
{
    m_StageEvent.Unlock();
}

bool CvxwEBlock::IsAsyncBusy() const
{
    return m_AsyncExecuteBusy.load(std::memory_order_acquire) || m_AsyncStageBusy.load(std::memory_order_acquire);
}

void CvxwEBlock::NotifyExecutionWait(uint32_t failedTries)
{
    CancelPendingWaits(failedTries);
}

// ---------------------------------------------------------------------------------------------
// Element base, block versions

STDMETHODIMP CvxwEBlock::GetWorkArea(CtqComPtr<IUnknown>& workArea)
{
    return GetOwnWorkArea(workArea);
}

STDMETHODIMP CvxwEBlock::GetOwnWorkArea(CtqComPtr<IUnknown>& workArea)
{
    workArea = m_WorkArea ? m_WorkArea->GetUnknown() : nullptr;
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetTypeName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = SysAllocString(u"Block");
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetPluginDataChunkName(tq::wstring& name, bool inlineMode)
{
    name = inlineMode ? tq::wstring() : tq::wstring(kvxwPluginDataChunk);
    return S_OK;
}

CvxwSymbolTable* CvxwEBlock::GetWorkAreaSymbolTable()
{
    return m_WorkArea ? m_WorkArea->m_SymbolTable : nullptr;
}

STDMETHODIMP CvxwEBlock::GetBlockID(GUID* id)
{
    if (!id)
        return E_POINTER;
    *id = m_BlockID;
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetName(BSTR* name)
{
    return CvxwEBase::GetName(name);
}

STDMETHODIMP CvxwEBlock::SetName(BSTR name)
{
    // A block's rename is no undoable action and takes no task lock.
    const tq::wstring text = name ? tq::wstring(name, SysStringLen(name)) : tq::wstring();
    return SetNameRaw(text.c_str());
}

STDMETHODIMP CvxwEBlock::GetTaskInterface(IvxwTask** task)
{
    return CvxwEBase::GetTaskInterface(task);
}

STDMETHODIMP CvxwEBlock::GetListCopy(IvxwEProgrammaticParameter*** parameters, ULONG* count)
{
    return CvxwEBase::GetListCopy(parameters, count);
}

// ---------------------------------------------------------------------------------------------
// IvxwBase, IvxwBlock: the block's own slots

STDMETHODIMP CvxwEBlock::SetContainer(IvxwContainer* container)
{
    CtqComPtr<IUnknown> blockContainer;
    if (container)
        static_cast<IUnknown*>(container)->QueryInterface(IID_IvxwBlockContainer, reinterpret_cast<void**>(&blockContainer));
    m_BlockContainer = blockContainer;
    return m_PluginBlock ? m_PluginBlock->SetContainer(container) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlock::CreateView(IUnknown*, IUnknown*, IUnknown** view)
{
    if (view)
        *view = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CvxwEBlock::CreateViewOfType(const GUID*, IUnknown*, IUnknown*, IUnknown** view)
{
    if (view)
        *view = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CvxwEBlock::Reserved10()
{
    return E_FAIL;
}

STDMETHODIMP CvxwEBlock::ForwardPluginBlock()
{
    if (!m_PluginBlock)
        return E_UNEXPECTED;
    // Blocklets learn the plug-in block here once they exist.
    return m_PluginBlock->ForwardPluginBlock();
}

STDMETHODIMP CvxwEBlock::Cleanup()
{
    if (m_CleanedUp)
        return S_OK;
    m_CleanedUp = true;
    // The blocklets are cleaned up and released here once they exist; the stage-dependency sets
    // are empty until stage dependencies are built.
    for (auto& event : m_StageCompleteEvents)
        event = nullptr;
    return m_PluginBlock ? m_PluginBlock->Cleanup() : S_OK;
}

STDMETHODIMP CvxwEBlock::OnEvent(ULONG)
{
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetTypeID(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = GUID_NULL;
    CtqComPtr<IvxwBaseInfo> info;
    GetInfo(&info);
    return info ? info->GetType(type) : E_FAIL;
}

STDMETHODIMP CvxwEBlock::GetPackageID(GUID* package)
{
    if (!package)
        return E_POINTER;
    *package = m_Info ? m_Info->m_Package : GUID_NULL;
    return m_Info ? S_OK : E_FAIL;
}

STDMETHODIMP CvxwEBlock::Reserved50()
{
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetPackageInfo(IvxwPackageInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    if (CvxwPackageInfo* package = m_Info ? m_Info->GetPackage() : nullptr)
        static_cast<IvxwPackageInfo*>(package)->QueryInterface(tq::uuidof<IvxwPackageInfo>(), reinterpret_cast<void**>(info));
    return S_OK;
}

STDMETHODIMP CvxwEBlock::IsDeleted()
{
    return m_Deleted.load(std::memory_order_acquire) ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEBlock::Reserved111()
{
    return E_NOTIMPL;
}
