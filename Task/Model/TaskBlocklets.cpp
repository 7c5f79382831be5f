// Editing a task's blocklets: inserting one into a block (or with a new host block), deleting one
// and making one current, each one undo entry, and the body that adds and removes a blocklet.
#include <Task/Model/Task.h>

#include <memory>

#include <tq/hresult.h>
#include <tqundo/tqaction.h>

#include <Task/Core/Language.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Plugins/EBlockletInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// String resource ids: an insert uses one text for the enclosing transaction and another for the
// action recorded inside it.
constexpr UINT kInsertTransactionText = 544;
constexpr UINT kInsertActionText = 124;
constexpr UINT kDeleteActionText = 123;
// Block-changed notification kinds.
constexpr ULONG kBlockletAdded = 3;
constexpr ULONG kBlockletRemoved = 4;

}  // namespace

// State of one undo entry, kept between its runs. ActionAddRemoveBlocklet rewrites the two flags
// on each completed run, so they describe the next run and not the last one.
struct CvxwTask::AddRemoveBlockletInfo {
    // A counted reference: after a removal the block no longer lists the blocklet, and this entry
    // must still be able to put it back.
    CtqComPtr<CvxwEBlocklet> blocklet;
    bool addNext = true;
    bool makeCurrent = false;
};

// Builds the entry without touching the block. The first run's direction comes from addNext: true
// for an insert, false for a delete. The info is handed to the action as a raw pointer and is not
// freed here.
CtqAction* CvxwTask::MakeAddRemoveBlockletAction(CvxwEBlocklet* blocklet, bool addNext, bool makeCurrent,
                                                 UINT description)
{
    auto* info = new AddRemoveBlockletInfo;
    info->blocklet = blocklet;
    info->addNext = addNext;
    info->makeCurrent = makeCurrent;
    return new CtqGenericActionSingleDataPtr<CvxwTask, AddRemoveBlockletInfo>(
        vxwLoadResourceString(description), info, this, &CvxwTask::ActionAddRemoveBlocklet);
}

// Without an owner, a new host block is inserted and its current blocklet is the result;
// predecessor and context matter only on that path. With an owner, the type is looked up, by index
// before GUID, and the engine creates the blocklet. A non-null *blocklet carries a reference that
// the caller must release.
bool CvxwTask::DoInsertBlocklet(const uint32_t* typeIndex, const GUID* type, ULONG_PTR context, CvxwEBlock* owner,
                                CvxwEBlock* const* predecessor, bool makeCurrent, CvxwEBlocklet** blocklet,
                                HRESULT* result)
{
    if (blocklet)
        *blocklet = nullptr;
    if (result)
        *result = S_OK;
    CvxwActionTransaction transaction(this, vxwLoadResourceString(kInsertTransactionText));
    try {
        if (!owner) {
            CvxwEBlock* made = nullptr;
            if (!DoInsertBlock(typeIndex, type, nullptr, context, predecessor, makeCurrent, &made, result))
                return false;
            CtqComPtr<CvxwEBlock> host;
            // Attach takes over the reference DoInsertBlock returned, without adding another.
            host.Attach(made);
            if (blocklet && host) {
                CtqComPtr<IvxwEBlocklet> current;
                host->GetCurrentBlocklet(&current);
                if (const CtqComPtr<CvxwEBlocklet> framework = CvxwEBlocklet::FromUnknown(current.get())) {
                    *blocklet = framework.get();
                    // The local pointer drops its reference at the end of this scope, so the
                    // caller needs one of its own.
                    framework->GetElementIdentity()->AddRef();
                }
            }
            // This is success even if the host has no current blocklet; *blocklet then stays null.
            return true;
        }
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
        CvxwEBaseInfo* info = nullptr;
        if (manager && typeIndex)
            info = manager->GetInfo(*typeIndex);
        else if (manager && type && !IsEqualGUID(*type, GUID_NULL))
            info = manager->GetInfoByType(*type, false, false);
        // Also rejects a null info, which is what a missing manager, no index and a GUID_NULL type
        // lead to.
        auto* blockletType = dynamic_cast<CvxwEBlockletInfo*>(info);
        if (!blockletType)
            return false;
        const CtqComPtr<CTQComObject<CvxwWorkArea>> area = m_WorkAreaManager->GetActiveWorkArea();
        IvxwBlockEngine* engine = area ? area->GetBlockEngine() : nullptr;
        if (!engine)
            return false;
        CtqComPtr<IUnknown> created;
        // The owner is passed at creation because the action later finds the block only through
        // the blocklet's GetOwnerBlock.
        if (FAILED(engine->CreateBlocklet(owner->GetElementIdentity(), blockletType, &created)) || !created)
            return false;
        const CtqComPtr<CvxwEBlocklet> made = CvxwEBlocklet::FromUnknown(created.get());
        if (!made)
            return false;
        GetCurrentActionStack()->AddAction(
            MakeAddRemoveBlockletAction(made.get(), true, makeCurrent, kInsertActionText));
        if (blocklet) {
            *blocklet = made.get();
            made->GetElementIdentity()->AddRef();
        }
        return true;
    } catch (HRESULT code) {
        ReportInsertFailure(&code, result);
    } catch (const std::exception&) {
        ReportInsertFailure(nullptr, result);
    }
    return false;
}

// A null argument means the current blocklet of the current block; with neither, nothing is
// recorded and the result is false.
bool CvxwTask::DoDeleteBlocklet(CvxwEBlocklet* given)
{
    IvxwBlockEngine* engine = GetActiveExecutionEngine();
    VXW_ASSERT_EXPR(u"!GetActiveExecutionEngine()->IsCurrentlyExecuting(true)", !engine || !engine->IsExecuting(),
                    u"Can't delete block while executing.");
    CtqComPtr<CvxwEBlocklet> blocklet(given);
    if (!blocklet) {
        const CtqComPtr<CvxwEBlock> current = CurrentBlock();
        if (!current)
            return false;
        CtqComPtr<IvxwEBlocklet> currentBlocklet;
        current->GetCurrentBlocklet(&currentBlocklet);
        blocklet = CvxwEBlocklet::FromUnknown(currentBlocklet.get());
    }
    if (!blocklet)
        return false;
    // addNext is false, so the first run removes. That run does not read makeCurrent.
    GetCurrentActionStack()->AddAction(MakeAddRemoveBlockletAction(blocklet.get(), false, true, kDeleteActionText));
    return true;
}

// One body serves do, undo and redo by flipping addNext. For an insert, run 1 adds and sets it to
// false, run 2 removes and sets it to true, and run 3 adds again.
void CvxwTask::ActionAddRemoveBlocklet(AddRemoveBlockletInfo& info)
{
    VXW_ASSERT(InCommand(), u"Actions should only be performed in commands.");
    SetModified();
    if (!info.blocklet)
        return;
    CtqComPtr<IvxwEBlock> ownerInterface;
    info.blocklet->GetOwnerBlock(&ownerInterface);
    const CtqComPtr<CvxwEBlock> owner = CvxwEBlock::FromUnknown(ownerInterface.get());
    if (!owner)
        return;
    if (info.addNext) {
        // Added before the hint goes out and before it is made current, so both find it already in
        // its block.
        owner->AddBlocklet(info.blocklet->GetElementIdentity());
        const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_AddedBlocklet = info.blocklet->GetElementIdentity();
        hint->m_Changed = true;
        SendUpdateHint(hint.get());
        if (info.makeCurrent)
            SetCurrentBlocklet(owner.get(), info.blocklet.get());
        info.addNext = false;
        owner->NotifyBlockChanged2(kBlockletAdded, 0, 0);
    } else {
        const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_RemovedBlocklet = info.blocklet->GetElementIdentity();
        hint->m_Changed = true;
        // Sent while the block still holds the blocklet, the reverse of the order used for adding.
        SendUpdateHint(hint.get());
        {
            // Held out of a continuous run while its blocklet leaves it. The block's removal
            // moves its current blocklet off the one removed, so that no plain pointer to it
            // survives once the undo entry lets it go.
            CvxwTransactionBlockLock locked(this, owner.get());
            owner->RemoveBlocklet(info.blocklet->GetElementIdentity());
        }
        // Whatever the entry began with, the run that puts the blocklet back also makes it
        // current.
        info.makeCurrent = true;
        info.addNext = true;
        owner->NotifyBlockChanged2(kBlockletRemoved, 0, 0);
    }
    NeedToExecute(owner->GetElementIdentity(), 0, 0);
}

// A given blocklet decides the block through its own owner; the block argument counts only when
// blocklet is null, which clears that block's current blocklet.
void CvxwTask::SetCurrentBlocklet(CvxwEBlock* block, CvxwEBlocklet* blocklet)
{
    CtqComPtr<CvxwEBlock> owner(block);
    if (blocklet) {
        CtqComPtr<IvxwEBlock> ownerInterface;
        blocklet->GetOwnerBlock(&ownerInterface);
        owner = CvxwEBlock::FromUnknown(ownerInterface.get());
    }
    if (!owner)
        return;
    const CtqComPtr<CvxwEBlock> current = CurrentBlock();
    CtqComPtr<IvxwEBlocklet> present;
    owner->GetCurrentBlocklet(&present);
    // The cast makes both sides the same interface pointer type. With a null blocklet, "same"
    // means the block has no current one.
    const bool same = blocklet ? present.get() == static_cast<IvxwEBlocklet*>(blocklet) : !present;
    // Both must match: the right blocklet in a block that is not current still needs the switch
    // below.
    if (current.get() == owner.get() && same)
        return;
    if (current.get() != owner.get())
        InternalMakeCurrentBlock(owner.get());
    owner->StoreCurrentBlocklet(blocklet);
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_CurrentBlockletChanged = true;
    hint->m_CurrentBlocklet = blocklet ? blocklet->GetElementIdentity() : nullptr;
    hint->m_Changed = true;
    SendUpdateHint(hint.get());
}
