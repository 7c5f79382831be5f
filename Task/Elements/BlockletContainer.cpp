// The blocklet container.
#include <Task/Elements/BlockletContainer.h>

#include <Task/Elements/EBlocklet.h>

#include <Task/Data/EData.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/UpdateHint.h>

// Carries out a blocklet's requests on the block that owns it. A slot takes an owner snapshot with
// TakeOwner; those that need the block pass it to GetBlock and hold the returned reference for the
// whole call. Data is then created, removed or serialized on that block, while names and status
// text go to the data object or the task. The stored block pointer is guarded by m_OwnerLock.
void CvxwBlockletContainer::SetOwningBlock(CvxwEBlock* block)
{
    CtqSingleLock lock(m_OwnerLock);
    m_OwningBlock = block;
}

CtqComPtr<CvxwEBlock> CvxwBlockletContainer::GetBlock(const Owner& owner)
{
    if (!owner.element)
        return CtqComPtr<CvxwEBlock>();
    // The blocklet answers its block only while that block lives: a blocklet an undo action keeps
    // may outlive it.
    if (auto* blocklet = dynamic_cast<CvxwEBlocklet*>(owner.element))
        return blocklet->GetLiveOwner();
    // Reached when the element is not a CvxwEBlocklet. The reference is taken under the lock
    // SetOwningBlock uses, so the pointer cannot be replaced between reading and counting it.
    CtqSingleLock lock(m_OwnerLock);
    return CtqComPtr<CvxwEBlock>(m_OwningBlock);
}

STDMETHODIMP CvxwBlockletContainer::SerializeData(IvxwData** data, ItqStream* stream, ULONG flags)
{
    const CtqComPtr<CvxwEBlock> block = GetBlock(TakeOwner());
    if (!block)
        return E_UNEXPECTED;
    block->SerializeData(data, stream, flags);
    return S_OK;
}

STDMETHODIMP CvxwBlockletContainer::CreateData(const GUID* type, BSTR name, void*, IvxwData** data)
{
    if (!data)
        return E_POINTER;
    const Owner owner = TakeOwner();
    const CtqComPtr<CvxwEBlock> block = GetBlock(owner);
    if (!block)
        return E_UNEXPECTED;
    if (!owner.task)
        return E_FAIL;
    CvxwEData* made = block->CreateData(*data, type, name ? tq::wstring(name, SysStringLen(name)) : tq::wstring(),
                                        tq::wstring(), nullptr);
    // Any pointer in the slot after the call is given back before it is overwritten, so the caller
    // receives only the QueryInterface reference, or null when no data was made.
    if (*data) {
        (*data)->Release();
        *data = nullptr;
    }
    if (made)
        made->GetElementIdentity()->QueryInterface(tq::uuidof<IvxwData>(), reinterpret_cast<void**>(data));
    return S_OK;
}

STDMETHODIMP CvxwBlockletContainer::RemoveData(IvxwData* data)
{
    if (!data)
        return S_OK;
    const CtqComPtr<CvxwEBlock> block = GetBlock(TakeOwner());
    if (!block)
        return E_UNEXPECTED;
    // An object that is not the framework's own data is skipped, still with S_OK.
    if (const CtqComPtr<CvxwEData> own = CvxwEData::FromUnknown(data))
        block->RemoveOutputData(own.get());
    return S_OK;
}

STDMETHODIMP CvxwBlockletContainer::CopyData(IvxwData* source, IvxwData** copy)
{
    return CvxwBaseContainer::CopyData(source, copy);
}

STDMETHODIMP CvxwBlockletContainer::SetDataName(IvxwData* data, BSTR name)
{
    const Owner owner = TakeOwner();
    if (owner.task && data)
        if (const CtqComPtr<CvxwEData> named = CvxwEData::FromUnknown(data))
            named->SetName(name);
    return S_OK;
}

STDMETHODIMP CvxwBlockletContainer::SendStatusText(BSTR text)
{
    const Owner owner = TakeOwner();
    if (!owner.task)
        return S_OK;
    CtqComPtr<CvxwUpdateHint> hint;
    hint.Attach(tqCreateObject<CvxwUpdateHint>());
    if (hint) {
        hint->SetStatusText(text ? tq::wstring(text, SysStringLen(text)) : tq::wstring());
        owner.task->DispatchUpdateHint(hint.get());
    }
    return S_OK;
}
