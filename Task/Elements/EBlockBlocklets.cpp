// The block's blocklets: attaching and removing them, the current blocklet and the queries. The
// vector and the current blocklet are under the block lock; the plug-in and the task are called
// without it, so that the lock order "task lock, block lock" holds on every path.
#include <Task/Elements/EBlock.h>

#include <algorithm>

#include <objbase.h>

#include <Task/Core/ValidUnknowns.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

namespace {

// Whether the block is the current block of the task's active work area.
bool IsActiveBlock(CvxwTask* task, CvxwEBlock* block)
{
    CvxwWorkAreaManager* manager = task ? task->GetWorkAreaManager() : nullptr;
    if (!manager)
        return false;
    const CtqComPtr<CTQComObject<CvxwWorkArea>> area = manager->GetActiveWorkArea();
    if (!area)
        return false;
    CtqSingleLock lock(manager->m_Lock);
    return area->m_ActiveBlock == block;
}

// The hint that names the block's current blocklet (or the block when it has none).
void SendCurrentBlockletHint(CvxwTask* task, CvxwEBlock* block, CvxwEBlocklet* current)
{
    if (!task)
        return;
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->SetElement(current ? current->GetElementIdentity() : block->GetElementIdentity());
    task->SendUpdateHint(hint);
}

}  // namespace

std::vector<CtqComPtr<CvxwEBlocklet>> CvxwEBlock::CopyBlocklets()
{
    CtqSingleLock lock(m_BlockLock);
    return m_Blocklets;
}

void CvxwEBlock::AppendBlocklet(CvxwEBlocklet* blocklet)
{
    if (!blocklet)
        return;
    CtqSingleLock lock(m_BlockLock);
    if (std::find(m_Blocklets.begin(), m_Blocklets.end(), blocklet) != m_Blocklets.end())
        return;
    m_Blocklets.emplace_back(blocklet);
    m_RemovedBlocklets.erase(blocklet->GetElementIdentity());
    if (!m_CurrentBlocklet)
        m_CurrentBlocklet = m_Blocklets.front().get();
}

void CvxwEBlock::StoreCurrentBlocklet(CvxwEBlocklet* blocklet)
{
    CtqSingleLock lock(m_BlockLock);
    // Removed meanwhile: the current pointer must always name one of the block's own.
    if (blocklet && std::find(m_Blocklets.begin(), m_Blocklets.end(), blocklet) == m_Blocklets.end())
        return;
    m_CurrentBlocklet = blocklet;
}

void CvxwEBlock::ReleaseBlocklets()
{
    std::vector<CtqComPtr<CvxwEBlocklet>> blocklets;
    std::set<IUnknown*> removed;
    {
        CtqSingleLock lock(m_BlockLock);
        blocklets.swap(m_Blocklets);
        removed.swap(m_RemovedBlocklets);
        m_CurrentBlocklet = nullptr;
    }
    // An undo action may keep a blocklet past the block: it must not reach the block again.
    for (const auto& blocklet : blocklets) {
        blocklet->Cleanup();
        blocklet->ForgetOwner(this);
    }
    for (IUnknown* identity : removed) {
        CtqComPtr<IUnknown> live;
        if (vxwIsValidUnknown(identity, &live) == S_OK)
            if (const CtqComPtr<CvxwEBlocklet> blocklet = CvxwEBlocklet::FromUnknown(live))
                blocklet->ForgetOwner(this);
    }
}

STDMETHODIMP CvxwEBlock::AddBlocklet(IUnknown* object)
{
    // Anything but a framework blocklet would be a null entry that every walk trips over.
    const CtqComPtr<CvxwEBlocklet> blocklet = CvxwEBlocklet::FromUnknown(object);
    if (!blocklet)
        return E_NOINTERFACE;
    const bool active = IsActiveBlock(m_Task, this);
    bool becameCurrent = false;
    CvxwEBlocklet* current = nullptr;
    {
        CtqSingleLock lock(m_BlockLock);
        if (std::find(m_Blocklets.begin(), m_Blocklets.end(), blocklet) == m_Blocklets.end())
            m_Blocklets.push_back(blocklet);
        m_RemovedBlocklets.erase(blocklet->GetElementIdentity());
        if (!m_CurrentBlocklet) {
            m_CurrentBlocklet = m_Blocklets.front().get();
            becameCurrent = true;
        }
        current = m_CurrentBlocklet;
        if (m_Task)
            m_Task->AddInvalidDataUser(GetElementIdentity());
    }
    if (becameCurrent && active)
        SendCurrentBlockletHint(m_Task, this, current);
    return m_PluginBlock ? m_PluginBlock->AddBlocklet(object) : E_UNEXPECTED;
}

STDMETHODIMP CvxwEBlock::RemoveBlocklet(IUnknown* object)
{
    const HRESULT result = m_PluginBlock ? m_PluginBlock->RemoveBlocklet(object) : E_UNEXPECTED;
    const CtqComPtr<CvxwEBlocklet> blocklet = CvxwEBlocklet::FromUnknown(object);
    if (!blocklet)
        return result;
    const bool active = IsActiveBlock(m_Task, this);
    bool currentChanged = false;
    CvxwEBlocklet* current = nullptr;
    // Released after the lock: the blocklet's last release may run its cleanup.
    CtqComPtr<CvxwEBlocklet> removed;
    {
        CtqSingleLock lock(m_BlockLock);
        const auto found = std::find(m_Blocklets.begin(), m_Blocklets.end(), blocklet);
        if (found == m_Blocklets.end())
            return result;
        if (m_CurrentBlocklet == blocklet.get()) {
            // The predecessor, or the successor of the first one, or none for the only one.
            if (found != m_Blocklets.begin())
                m_CurrentBlocklet = (found - 1)->get();
            else if (found + 1 != m_Blocklets.end())
                m_CurrentBlocklet = (found + 1)->get();
            else
                m_CurrentBlocklet = nullptr;
            currentChanged = true;
        }
        current = m_CurrentBlocklet;
        removed = *found;
        m_Blocklets.erase(found);
        m_RemovedBlocklets.insert(removed->GetElementIdentity());
        if (m_Task)
            m_Task->AddInvalidDataUser(GetElementIdentity());
    }
    if (currentChanged && active)
        SendCurrentBlockletHint(m_Task, this, current);
    return result;
}

STDMETHODIMP CvxwEBlock::HasBlocklets()
{
    CtqSingleLock lock(m_BlockLock);
    return m_Blocklets.empty() ? S_FALSE : S_OK;
}

STDMETHODIMP CvxwEBlock::GetBlockletCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    CtqSingleLock lock(m_BlockLock);
    *count = static_cast<ULONG>(m_Blocklets.size());
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetBlocklets(ULONG, ULONG, IvxwEBlocklet*** blocklets, ULONG* count)
{
    if (!blocklets || !count)
        return E_POINTER;
    *blocklets = nullptr;
    *count = 0;
    CtqSingleLock lock(m_BlockLock);
    if (m_Blocklets.empty())
        return S_OK;
    auto* array = static_cast<IvxwEBlocklet**>(CoTaskMemAlloc(sizeof(IvxwEBlocklet*) * m_Blocklets.size()));
    if (!array)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < m_Blocklets.size(); ++i) {
        array[i] = static_cast<IvxwEBlocklet*>(m_Blocklets[i].get());
        array[i]->AddRef();
    }
    *blocklets = array;
    *count = static_cast<ULONG>(m_Blocklets.size());
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetCurrentBlocklet(IvxwEBlocklet** blocklet)
{
    if (!blocklet)
        return E_POINTER;
    CtqSingleLock lock(m_BlockLock);
    *blocklet = m_CurrentBlocklet ? static_cast<IvxwEBlocklet*>(m_CurrentBlocklet) : nullptr;
    if (*blocklet)
        (*blocklet)->AddRef();
    return S_OK;
}

STDMETHODIMP CvxwEBlock::SetCurrentBlocklet(IvxwEBlocklet* blocklet, int flag)
{
    const CtqComPtr<CvxwEBlocklet> target = CvxwEBlocklet::FromUnknown(blocklet);
    if (blocklet && !target)
        return E_FAIL;
    const bool active = IsActiveBlock(m_Task, this);
    {
        CtqSingleLock lock(m_BlockLock);
        // The current pointer is not counted: only the block's own blocklets may become it.
        if (target && std::find(m_Blocklets.begin(), m_Blocklets.end(), target) == m_Blocklets.end())
            return E_FAIL;
        if (!active && flag == 0) {
            m_CurrentBlocklet = target.get();
            return S_OK;
        }
    }
    if (!m_Task) {
        StoreCurrentBlocklet(target.get());
        return S_OK;
    }
    // The task's part: under its lock (never waited for while the block lock is held) the block
    // becomes current with the blocklet, and the views hear of it.
    if (!m_Task->DoModifyEnter(false, false, 250, false, true, true, 0, false))
        return 0x80040101;
    m_Task->InternalMakeCurrentBlock(this);
    StoreCurrentBlocklet(target.get());
    SendCurrentBlockletHint(m_Task, this, target.get());
    m_Task->DoModifyExit(0, 0, false);
    return S_OK;
}
