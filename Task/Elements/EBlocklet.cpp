// The framework blocklet: binding, the owning block, the forwarded plug-in slots, its stream
// fields, the disabled flag and the last release.
#include <Task/Elements/EBlocklet.h>

#include <objbase.h>
#include <tq/hresult.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Core/ValidUnknowns.h>
#include <Task/Elements/BlockletContainer.h>
#include <Task/Elements/EBlock.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/PackageInfo.h>

namespace {

template <class I>
CtqComPtr<I> QueryPlugin(IUnknown* object)
{
    CtqComPtr<I> out;
    if (object)
        object->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&out));
    return out;
}

}  // namespace

// Answered by the framework's blocklets only; in no plug-in header.
const IID CvxwEBlocklet::kSelfIid = {0x6D1F30A2, 0x9B47, 0x4E15, {0xA3, 0x8C, 0x52, 0x0E, 0x7B, 0xD6, 0x19, 0x84}};

HRESULT CvxwEBlocklet::AnswerSelf(void* self, REFIID, void** out, DWORD_PTR)
{
    auto* blocklet = static_cast<CvxwEBlocklet*>(self);
    blocklet->GetUnknown()->AddRef();
    *out = blocklet;
    return S_OK;
}

CtqComPtr<CvxwEBlocklet> CvxwEBlocklet::FromUnknown(IUnknown* object) noexcept
{
    CtqComPtr<CvxwEBlocklet> blocklet;
    void* self = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(kSelfIid, &self)) && self)
        blocklet.Attach(static_cast<CvxwEBlocklet*>(self));
    return blocklet;
}

CvxwEBlocklet::CvxwEBlocklet() = default;

CvxwEBlocklet::~CvxwEBlocklet() = default;

void CvxwEBlocklet::Init(IUnknown* pluginObject, CvxwEBaseInfo* info, CvxwTask* task, const tq::wstring& name)
{
    RegisterLiveObject();
    // The object is the blocklet's from here on (given back in FinalRelease), also when refused.
    InitBase(pluginObject, info, task, name);
    IvxwBlocklet* blocklet = nullptr;
    if (FAILED(pluginObject->QueryInterface(tq::uuidof<IvxwBlocklet>(), reinterpret_cast<void**>(&blocklet))) ||
        !blocklet)
        tq::ThrowHr(E_NOINTERFACE);
    // Aggregated in the blocklet, the object lives as long as it.
    blocklet->Release();
    m_PluginBlocklet = blocklet;
}

void CvxwEBlocklet::OnLastRelease() noexcept
{
    if (!m_CleanedUp && m_PluginBlocklet)
        Cleanup();
}

CtqComPtr<CvxwEBlock> CvxwEBlocklet::GetLiveOwner()
{
    IUnknown* identity = nullptr;
    GUID id = GUID_NULL;
    {
        CtqSingleLock lock(m_OwnerLock);
        identity = m_OwnerIdentity;
        id = m_OwnerBlockID;
    }
    if (!identity)
        return CtqComPtr<CvxwEBlock>();
    // The registry hands out a reference only while the object lives; a new block at the same
    // address has another id.
    CtqComPtr<IUnknown> live;
    if (vxwIsValidUnknown(identity, &live) != S_OK || !live)
        return CtqComPtr<CvxwEBlock>();
    CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(live);
    if (!block || !IsEqualGUID(block->m_BlockID, id))
        return CtqComPtr<CvxwEBlock>();
    return block;
}

void CvxwEBlocklet::ForgetOwner(CvxwEBlock* block) noexcept
{
    CtqSingleLock lock(m_OwnerLock);
    if (block && block != m_OwnerBlock)
        return;
    m_OwnerBlock = nullptr;
    m_OwnerIdentity = nullptr;
    m_OwnerBlockID = GUID_NULL;
    // The container acts on the owning block too.
    if (auto* container = dynamic_cast<CvxwBlockletContainer*>(m_Container))
        container->SetOwningBlock(nullptr);
}

// ---------------------------------------------------------------------------------------------
// The element base, blocklet versions

STDMETHODIMP CvxwEBlocklet::GetWorkArea(CtqComPtr<IUnknown>& workArea)
{
    workArea = nullptr;
    const CtqComPtr<CvxwEBlock> owner = GetLiveOwner();
    return owner ? owner->GetWorkArea(workArea) : S_OK;
}

STDMETHODIMP CvxwEBlocklet::GetOwnWorkArea(CtqComPtr<IUnknown>& workArea)
{
    workArea = nullptr;
    const CtqComPtr<CvxwEBlock> owner = GetLiveOwner();
    return owner ? owner->GetOwnWorkArea(workArea) : S_OK;
}

STDMETHODIMP CvxwEBlocklet::Read(CvxwInStream& in)
{
    const HRESULT hr = CvxwEBase::Read(in);
    if (FAILED(hr))
        return hr;
    if (in.IsVersionAtLeast(2, 0, 0)) {
        // The end of the data and any other failing read are thrown; the flag keeps its value.
        uint8_t disabled = 0;
        in.Read(&disabled, 1);
        m_IsDisabled = disabled;
    }
    return hr;
}

STDMETHODIMP CvxwEBlocklet::Write(CvxwOutStream& out)
{
    const HRESULT hr = CvxwEBase::Write(out);
    if (FAILED(hr))
        return hr;
    if (out.IsVersionAtLeast(2, 0, 0)) {
        const uint8_t disabled = m_IsDisabled;
        out.Write(&disabled, 1);
    }
    return hr;
}

STDMETHODIMP CvxwEBlocklet::GetPluginDataChunkName(tq::wstring& name, bool inlineMode)
{
    name = inlineMode ? tq::wstring() : tq::wstring(kvxwPluginDataChunk);
    return S_OK;
}

STDMETHODIMP CvxwEBlocklet::GetTypeName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = SysAllocString(u"Blocklet");
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IvxwBase, IvxwBlocklet: passed on to the plug-in blocklet

STDMETHODIMP CvxwEBlocklet::SetContainer(IvxwContainer* container)
{
    return m_PluginBlocklet ? m_PluginBlocklet->SetContainer(container) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlocklet::Serialize(ItqStream* stream, ULONG flags)
{
    return m_PluginBlocklet ? m_PluginBlocklet->Serialize(stream, flags) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlocklet::PostLoadFromStorage(ItqStream* stream)
{
    return m_PluginBlocklet ? m_PluginBlocklet->PostLoadFromStorage(stream) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlocklet::PostCommitToStorage(void* storage)
{
    return m_PluginBlocklet ? m_PluginBlocklet->PostCommitToStorage(storage) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlocklet::CreateView(IUnknown* container, IUnknown* viewsIdentity, IUnknown** view)
{
    return m_PluginBlocklet ? m_PluginBlocklet->CreateView(container, viewsIdentity, view) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlocklet::CreateViewOfType(const GUID* viewType, IUnknown* views, IUnknown* viewsIdentity,
                                             IUnknown** view)
{
    return m_PluginBlocklet ? m_PluginBlocklet->CreateViewOfType(viewType, views, viewsIdentity, view)
                            : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlocklet::UpdateInUseData()
{
    return m_PluginBlocklet ? m_PluginBlocklet->UpdateInUseData() : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlocklet::PluginSlot11(ULONG_PTR value1, ULONG_PTR value2)
{
    return m_PluginBlocklet ? m_PluginBlocklet->PluginSlot11(value1, value2) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlocklet::SetBlock(IUnknown* block)
{
    // The plug-in block lives aggregated in the framework block: either answers with it.
    const CtqComPtr<CvxwEBlock> owner = CvxwEBlock::FromUnknown(block);
    {
        CtqSingleLock lock(m_OwnerLock);
        m_OwnerBlock = owner.get();
        m_OwnerIdentity = owner ? owner->GetElementIdentity() : nullptr;
        m_OwnerBlockID = owner ? owner->m_BlockID : GUID_NULL;
    }
    return m_PluginBlocklet ? m_PluginBlocklet->SetBlock(block) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlocklet::PreExecute(ULONG reasons, ULONG* first, ULONG* second)
{
    return m_PluginBlocklet ? m_PluginBlocklet->PreExecute(reasons, first, second) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlocklet::PostExecute(ULONG reasons)
{
    return m_PluginBlocklet ? m_PluginBlocklet->PostExecute(reasons) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlocklet::Cleanup()
{
    // Every call reaches the plug-in; the flag only spares the last release a second one.
    m_CleanedUp = true;
    return m_PluginBlocklet ? m_PluginBlocklet->Cleanup() : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlocklet::PluginSlot16(ULONG_PTR value1, ULONG_PTR value2)
{
    return m_PluginBlocklet ? m_PluginBlocklet->PluginSlot16(value1, value2) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlocklet::ExecutionComplete(IUnknown* event, ULONG_PTR value)
{
    return m_PluginBlocklet ? m_PluginBlocklet->ExecutionComplete(event, value) : E_UNEXPECTED;
}

// ---------------------------------------------------------------------------------------------
// IvxwBlocklet2: the plug-in's own version when it offers it

STDMETHODIMP CvxwEBlocklet::NotifyExecutionEvent(ULONG kind, IUnknown* event, ULONG_PTR value)
{
    if (const CtqComPtr<IvxwBlocklet2> own = QueryPlugin<IvxwBlocklet2>(m_PluginObject))
        return own->NotifyExecutionEvent(kind, event, value);
    // Older plug-ins hear only of the completed execution.
    return kind == 2 ? ExecutionComplete(event, value) : S_OK;
}

STDMETHODIMP CvxwEBlocklet::GetExecutionContext(ULONG* context)
{
    if (const CtqComPtr<IvxwBlocklet2> own = QueryPlugin<IvxwBlocklet2>(m_PluginObject))
        return own->GetExecutionContext(context);
    if (!context)
        return E_POINTER;
    *context = 0;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IvxwEBlocklet

STDMETHODIMP CvxwEBlocklet::CreateViews(const GUID* viewType, BOOL makeCurrent, IUnknown** views)
{
    if (views)
        *views = nullptr;
    const CtqComPtr<CvxwEBlock> owner = GetLiveOwner();
    return owner ? owner->CreateViews(viewType, makeCurrent, views) : E_FAIL;
}

STDMETHODIMP CvxwEBlocklet::SetCurrentViews(IUnknown* views)
{
    const CtqComPtr<CvxwEBlock> owner = GetLiveOwner();
    return owner ? owner->SetCurrentViews(views) : E_FAIL;
}

STDMETHODIMP CvxwEBlocklet::GetTypeGUID(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = m_Info ? m_Info->m_Type : GUID_NULL;
    return S_OK;
}

STDMETHODIMP CvxwEBlocklet::GetRegistrationGUID(GUID* id)
{
    if (!id)
        return E_POINTER;
    // The descriptor is registered, and its package recorded, under its package's GUID.
    *id = m_Info ? m_Info->m_Package : GUID_NULL;
    return S_OK;
}

STDMETHODIMP CvxwEBlocklet::GetLargeIcon(HICON* icon)
{
    return GetTypeIcon(icon, m_LargeIconOverride, true);
}

STDMETHODIMP CvxwEBlocklet::GetSmallIcon(HICON* icon)
{
    return GetTypeIcon(icon, m_SmallIconOverride, false);
}

STDMETHODIMP CvxwEBlocklet::GetOwnerBlock(IvxwEBlock** block)
{
    if (!block)
        return E_POINTER;
    *block = nullptr;
    if (const CtqComPtr<CvxwEBlock> owner = GetLiveOwner())
        owner->GetElementIdentity()->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(block));
    return S_OK;
}

STDMETHODIMP CvxwEBlocklet::GetDisabled()
{
    return m_IsDisabled != 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEBlocklet::SetDisabled(ULONG disabled)
{
    if (disabled == m_IsDisabled)
        return S_OK;
    m_IsDisabled = disabled != 0 ? 1 : 0;
    SendDataChangedHint();
    return S_OK;
}

STDMETHODIMP CvxwEBlocklet::GetPackageInfo(IvxwPackageInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    if (CvxwPackageInfo* package = m_Info ? m_Info->GetPackage() : nullptr)
        static_cast<IvxwPackageInfo*>(package)->QueryInterface(tq::uuidof<IvxwPackageInfo>(), reinterpret_cast<void**>(info));
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IvxwBase2 .. IvxwBase4

STDMETHODIMP CvxwEBlocklet::PostLoadFromStorage2(ULONG pass, ItqStream* stream, ULONG flags)
{
    if (const CtqComPtr<IvxwBase2> own = QueryPlugin<IvxwBase2>(m_PluginObject))
        return own->PostLoadFromStorage2(pass, stream, flags);
    // A plug-in without the pass-aware version only knows the first pass.
    if (pass == 0 && m_PluginBlocklet)
        return m_PluginBlocklet->PostLoadFromStorage(stream);
    return S_OK;
}

STDMETHODIMP CvxwEBlocklet::PostCommitToStorage(void* storage, ULONG value)
{
    if (const CtqComPtr<IvxwBase2> own = QueryPlugin<IvxwBase2>(m_PluginObject))
        return own->PostCommitToStorage(storage, value);
    return m_PluginBlocklet ? m_PluginBlocklet->PostCommitToStorage(storage) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlocklet::NotifyPluginBase3()
{
    if (const CtqComPtr<IvxwBase3> own = QueryPlugin<IvxwBase3>(m_PluginObject))
        own->NotifyPluginBase3();
    return S_OK;
}
