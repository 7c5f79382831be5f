// Editing a task's blocks: inserting a block of a registered type (from its type, a blocklet
// type with its host, a user's own step or a stored block), deleting, removing all and moving
// blocks, each one undo entry, and the low-level steps that put a block into the active block
// list, take it out and make a block current.
#include <Task/Model/Task.h>

#include <memory>
#include <vector>

#include <tq/hresult.h>
#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Core/Language.h>
#include <Task/Data/EData.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Data/ChangedDataList.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/EBlockletInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Plugins/UserDefinedBlockInfo.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

constexpr GUID kInsertErrorSource = {0xA679E785, 0xF482, 0x4EE5, {0xB6, 0xD3, 0x4C, 0xE6, 0x09, 0xED, 0x5B, 0x68}};
constexpr UINT kInsertTransactionText = 544;
constexpr UINT kInsertFailureText = 76;
constexpr UINT kInsertActionText = 124;
constexpr UINT kDeleteActionText = 123;
constexpr UINT kMoveActionText = 125;
constexpr UINT kDeleteTransactionText = 551;
constexpr UINT kMoveTransactionText = 552;
constexpr UINT kRemoveAllText = 706;
// Block-changed notification kinds.
constexpr ULONG kBlockAdded = 0;
constexpr ULONG kBlockRemoved = 1;
constexpr ULONG kBlockMoved = 2;
constexpr ULONG kBlockletAddedKind = 3;
constexpr HRESULT kInsertCrash = static_cast<HRESULT>(0x80040103);
// The reader's flags for a stored block: reading, as a new copy; from another task its ids are
// made anew too.
constexpr DWORD kInsertReadFlags = kvxwStreamReading | kvxwStreamNewCopy;
constexpr DWORD kInsertFromAnotherTask = 0x20;

// The delete transaction's name: the text with the block's name as its insert.
tq::wstring DeleteTransactionName(CvxwEBlock* block)
{
    return tqFormatResourceString(g_ResourceModule.load(), kDeleteTransactionText, block->GetNameText().c_str());
}

}  // namespace

// The state of one undo entry, kept between runs of ActionAddRemoveBlock. addNext says whether the
// next run adds or removes, and each run flips it, so one body serves the insertion, its undo and
// its redo. The counted pointers keep the block alive while it is out of the list.
struct CvxwTask::AddRemoveBlockInfo {
    CtqComPtr<CvxwEBlock> block;
    CtqComPtr<CvxwEBlock> predecessor;
    bool addNext = true;
    bool makeCurrent = false;
    // True until the first add has run. AddBlock gets its negation as reAdd, which lets listeners
    // tell a new block from one an undo or redo brings back.
    bool firstAdd = true;
};

// Holds the removed blocks in list order, which re-adding relies on to rebuild the same sequence.
// addNext starts false because the first run is the removal.
struct CvxwTask::AddRemoveAllBlocksInfo {
    std::vector<CtqComPtr<CvxwEBlock>> blocks;
    bool addNext = false;
};

// target is the predecessor the block gets on the next run of ActionMoveBlock, and otherPlace the
// one for the run after that. A null in either means first in the list.
struct CvxwTask::MoveBlockInfo {
    CtqComPtr<CvxwEBlock> block;
    CtqComPtr<CvxwEBlock> target;
    CtqComPtr<CvxwEBlock> otherPlace;
};

// The type comes from typeIndex, else from type, else from the stored stream. A null predecessor
// argument means after the current block, while a pointer to a null block means first in the list.
// On success *block carries a reference the caller must release. False with *result still S_OK
// means the stored type was unknown.
bool CvxwTask::DoInsertBlock(const uint32_t* typeIndex, const GUID* type, ItqStream* stream, ULONG_PTR context,
                             CvxwEBlock* const* predecessor, bool makeCurrent, CvxwEBlock** block, HRESULT* result)
{
    (void)context;
    if (block)
        *block = nullptr;
    if (result)
        *result = S_OK;
    // Declared outside the try block, so the transaction is still open while a catch handler
    // reports the failure.
    CvxwActionTransaction transaction(this, vxwLoadResourceString(kInsertTransactionText));
    // The block being inserted is forgotten on every way out, before the transaction is closed.
    struct ForgetInserted {
        CvxwTask* task;
        ~ForgetInserted() { task->m_BlockBeingInserted = nullptr; }
    } forget{this};
    try {
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
        if (!manager)
            throw E_FAIL;
        // Stays null when neither an index nor a type was given; the type read from the stream
        // then decides. The casts below accept null, so that case passes through them.
        CvxwEBaseInfo* info = nullptr;
        if (typeIndex)
            info = manager->GetInfo(*typeIndex);
        else if (type && !IsEqualGUID(*type, GUID_NULL))
            info = manager->GetInfoByType(*type, false, false);

        // A blocklet type is inserted with a new block of the type that hosts it.
        CvxwEBlockletInfo* blockletType = nullptr;
        // Besides finding the host type, this records the blocklet type, and that record is what
        // later makes the insertion create a blocklet as well as a block.
        const auto hostOf = [&](CvxwEBlockletInfo* blocklet) {
            blockletType = blocklet;
            return manager->GetInfoByType(blocklet->m_BlockType, false, false);
        };

        CtqComPtr<ItqStream> stored(stream);
        tq::wstring storedName;
        bool named = false;
        if (auto* step = dynamic_cast<CvxwUserDefinedBlockInfo*>(info)) {
            step->LoadMyStepData();
            stored = step->CurrentData();
            BSTR name = nullptr;
            if (SUCCEEDED(step->GetName(&name)) && name)
                storedName = name;
            // SysFreeString accepts null, so this one call serves whether or not GetName delivered
            // a string.
            SysFreeString(name);
            named = true;
            if (!stored)
                throw E_FAIL;
            // The stream comes from the step itself rather than fresh from a caller, so its
            // position can't be assumed to be the start, where the two GUIDs stand.
            CtqStreamBase::RewindAll(stored.get());
            info = nullptr;  // the stored block names its own type
        } else if (auto* blocklet = dynamic_cast<CvxwEBlockletInfo*>(info)) {
            info = hostOf(blocklet);
        }

        // A stored block begins with the task it was copied from and its type; a stored blocklet
        // is read by the blocklet inside its new host.
        std::unique_ptr<CvxwInStream> in;
        bool streamHoldsBlocklet = false;
        if (stored) {
            GUID sourceTask = GUID_NULL;
            GUID storedType = GUID_NULL;
            // The two GUIDs must be read in this order and before anything else. They leave the
            // reader at the element's own data, which the same reader later hands to the block's
            // or the blocklet's Read.
            in.reset(new CvxwInStream(stored.get(), nullptr, kInsertReadFlags));
            *in >> sourceTask >> storedType;
            CvxwEBaseInfo* found = manager->GetInfoByType(storedType, false, false);
            if (!found)
                return false;  // a type no plug-in registered ends the insertion quietly
            if (auto* blocklet = dynamic_cast<CvxwEBlockletInfo*>(found)) {
                found = hostOf(blocklet);
                streamHoldsBlocklet = true;
            }
            // A type given by the caller wins over the stored one. If the stream holds a blocklet,
            // it is still created and read, but inside a block of the caller's type.
            if (!info)
                info = found;
            // Must be settled before Read, because the flags are consulted while the element's
            // data is read. A block copied within this task keeps just the base flags.
            if (!IsEqualGUID(sourceTask, m_TaskGuid))
                in->SetFlags(kInsertReadFlags | kInsertFromAnotherTask);
            if (predecessor && *predecessor)
                in->SetInsertionPoint((*predecessor)->GetElementIdentity());
        }
        // One test covers two cases: no type found at all, such as a blocklet whose host type
        // isn't registered, and a type that is not a block type.
        auto* blockType = dynamic_cast<CvxwEBlockInfo*>(info);
        if (!blockType)
            throw E_FAIL;

        // The counted pointer holds the work area for the rest of the insertion; engine is a plain
        // pointer obtained from it.
        const CtqComPtr<CTQComObject<CvxwWorkArea>> area = m_WorkAreaManager->GetActiveWorkArea();
        IvxwBlockEngine* engine = area ? area->GetBlockEngine() : nullptr;
        if (!engine)
            throw E_FAIL;
        CtqComPtr<IUnknown> createdUnknown;
        if (FAILED(engine->CreateBlock(blockType, area.get(), &createdUnknown)) || !createdUnknown)
            throw E_FAIL;
        const CtqComPtr<CvxwEBlock> made = CvxwEBlock::FromUnknown(createdUnknown.get());
        if (!made)
            throw E_FAIL;
        // Set before the read and before any blocklet is created, so the task already names this
        // block while those steps run.
        m_BlockBeingInserted = made.get();
        // When the stream holds a blocklet, the host block stays as the engine created it and the
        // rest of the stream is left for the blocklet.
        if (in && !streamHoldsBlocklet) {
            const HRESULT read = made->Read(*in);
            if (FAILED(read))
                throw read;
        }
        // Comes after Read so that the user step's name is the last one set and replaces whatever
        // name the stored data gave the block.
        if (named)
            made->SetNameRaw(storedName.c_str());

        auto* info1 = new AddRemoveBlockInfo;
        info1->block = made;
        // The address is tested here, not the block it points to. A caller passing the address of
        // a null pointer therefore gets the front of the list, not the current block.
        info1->predecessor = predecessor ? CtqComPtr<CvxwEBlock>(*predecessor) : CurrentBlock();
        info1->makeCurrent = makeCurrent;
        // Owned here until the stack or the aggregate takes it, so a throw from the blocklet steps
        // below frees it. No done flag is set and AddBlock isn't called in this function: putting
        // the block in the list is left to ActionAddRemoveBlock.
        std::unique_ptr<CtqAction> blockAction(new CtqGenericActionSingleDataPtr<CvxwTask, AddRemoveBlockInfo>(
            vxwLoadResourceString(kInsertActionText), info1, this, &CvxwTask::ActionAddRemoveBlock));

        if (blockletType) {
            CtqComPtr<IUnknown> createdBlocklet;
            // The host exists but is not in the block list yet, so it is named by its identity and
            // not looked up by position.
            if (FAILED(engine->CreateBlocklet(made->GetElementIdentity(), blockletType, &createdBlocklet)) ||
                !createdBlocklet)
                throw E_FAIL;
            const CtqComPtr<CvxwEBlocklet> blocklet = CvxwEBlocklet::FromUnknown(createdBlocklet.get());
            if (!blocklet)
                throw E_FAIL;
            if (streamHoldsBlocklet) {
                const HRESULT read = blocklet->Read(*in);
                if (FAILED(read))
                    throw read;
            }
            // Joins both steps into one undo entry. The block goes in first, since the blocklet's
            // action needs its host in place.
            std::unique_ptr<CtqAggregateAction> both(new CtqAggregateAction(vxwLoadResourceString(kInsertActionText)));
            both->AddAction(blockAction.release());
            both->AddAction(MakeAddRemoveBlockletAction(blocklet.get(), true, makeCurrent, kInsertActionText));
            GetCurrentActionStack()->AddAction(both.release());
        } else {
            GetCurrentActionStack()->AddAction(blockAction.release());
        }
        // This reference outlives made, which lets go of the block at the end of the try block.
        if (block) {
            *block = made.get();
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

// A null code stands for a C++ exception, which has no HRESULT of its own and is given
// kInsertCrash. The code is stored for the caller before the decision whether to show a message,
// so result is filled either way.
void CvxwTask::ReportInsertFailure(const HRESULT* code, HRESULT* result)
{
    const HRESULT failure = code ? *code : kInsertCrash;
    if (!code)
        VXW_TRACE(u"Failure creating block/blocklet.");
    if (result)
        *result = failure;
    // A success code thrown to end the insertion early is handed back, not reported.
    if (failure >= 0)
        return;
    tq::wstring message = vxwLoadResourceString(kInsertFailureText);
    tq::wstring caption;
    ReportError(&kInsertErrorSource, failure, 5, message, 0, caption, 1, true);
}

// Runs for the insertion and for each later undo and redo. It does what addNext says, then
// prepares info for the opposite run.
void CvxwTask::ActionAddRemoveBlock(AddRemoveBlockInfo& info)
{
    VXW_ASSERT(InCommand(), u"Actions should only be performed in a command.");
    SetModified();
    if (!info.block)
        return;
    if (info.addNext) {
        AddBlock(info.block.get(), info.predecessor.get(), !info.firstAdd);
        info.firstAdd = false;
        // Must follow AddBlock, because InternalMakeCurrentBlock refuses a block that isn't in the
        // list.
        if (info.makeCurrent)
            InternalMakeCurrentBlock(info.block.get());
        info.addNext = false;
        NeedToExecute(info.block->GetElementIdentity(), 0, 0);
        return;
    }
    {
        // The inner braces end this lock before NeedToExecute is called below.
        CvxwTransactionBlockLock locked(this, info.block.get());
        CvxwBlockList* list = GetCurrentBlockList();
        // Both neighbours are looked up before RemoveBlock, as a block out of the list has none.
        // With A, B, C and B removed, the predecessor is A and C becomes current; with C removed,
        // nothing follows and B, then the last block, becomes current.
        CvxwEBlock* following = list ? list->GetNextBlock(info.block.get()) : nullptr;
        // The undo puts it back where it stood.
        info.predecessor = list ? list->GetPreviousBlock(info.block.get()) : nullptr;
        RemoveBlock(info.block.get());
        // GetLastBlock runs after the removal, so it can't return the block just taken out. In an
        // emptied list nothing is left to choose and the current block is cleared.
        InternalMakeCurrentBlock(following ? following : (list ? list->GetLastBlock() : nullptr));
        // From here on the block becomes current whenever it is put back, even if the original
        // insertion did not ask for that.
        info.makeCurrent = true;
        info.addNext = true;
    }
    NeedToExecute(nullptr, 0, 0);
}

// Deletes the given block, or the current one when given is null. The removal is done directly
// here, and the undo entry is built in the state ActionAddRemoveBlock would leave after removing:
// addNext set, firstAdd cleared, the old predecessor stored.
bool CvxwTask::DoDeleteBlock(CvxwEBlock* given)
{
    const CtqComPtr<CvxwEBlock> block = given ? CtqComPtr<CvxwEBlock>(given) : CurrentBlock();
    CvxwBlockList* list = GetCurrentBlockList();
    if (!block || !list || !list->ContainsBlock(block.get()))
        return false;
    // Ended after the transaction closes and the engine was told.
    CvxwTransactionBlockLock locked(this, block.get());
    {
        CvxwActionTransaction transaction(this, DeleteTransactionName(block.get()));
        auto* info = new AddRemoveBlockInfo;
        info->block = block;
        info->predecessor = list->GetPreviousBlock(block.get());
        info->addNext = true;
        info->makeCurrent = true;
        info->firstAdd = false;
        auto* action = new CtqGenericActionSingleDataPtr<CvxwTask, AddRemoveBlockInfo>(
            vxwLoadResourceString(kDeleteActionText), info, this, &CvxwTask::ActionAddRemoveBlock);
        // Marks the action as already performed, because the removal follows right below. The
        // first run of its body is then the undo, which re-adds the block.
        action->SetDoneFlag(true);
        GetCurrentActionStack()->AddAction(action);
        CvxwEBlock* following = list->GetNextBlock(block.get());
        RemoveBlock(block.get());
        InternalMakeCurrentBlock(following ? following : list->GetLastBlock());
        // The outputs can still be asked for after the removal because this function holds its own
        // reference to the block.
        RefreshInvalidDataUsers(block->CopyOutputs(), false, false);
        // Closed explicitly so that the transaction has ended before NeedToExecute, while the
        // block lock still holds.
        transaction.Close();
    }
    NeedToExecute(nullptr, 0, 0);
    return true;
}

// Takes a snapshot of the blocks and leaves the removal to the action body. An empty list still
// records an entry; only a missing list returns early.
void CvxwTask::DoRemoveAllBlocks()
{
    CvxwBlockList* list = GetCurrentBlockList();
    if (!list)
        return;
    CvxwActionTransaction transaction(this, vxwLoadResourceString(kRemoveAllText));
    auto* info = new AddRemoveAllBlocksInfo;
    {
        // The list's lock covers just the copy. The removal changes the list, so it has to work
        // from this copy and not from m_Blocks.
        CtqSingleLock lock(*list);
        info->blocks.assign(list->m_Blocks.begin(), list->m_Blocks.end());
    }
    info->addNext = false;
    GetCurrentActionStack()->AddAction(new CtqGenericActionSingleDataPtr<CvxwTask, AddRemoveAllBlocksInfo>(
        vxwLoadResourceString(kRemoveAllText), info, this, &CvxwTask::ActionAddRemoveAllBlocks));
    transaction.Close();
}

void CvxwTask::ActionAddRemoveAllBlocks(AddRemoveAllBlocksInfo& info)
{
    VXW_ASSERT(InCommand(), u"Actions should only be performed in a command.");
    SetModified();
    if (info.addNext) {
        // A null predecessor puts the first block at the front, and each later one goes after the
        // one before it: A first, B after A, C after B. This rebuilds the stored order.
        CvxwEBlock* after = nullptr;
        for (const CtqComPtr<CvxwEBlock>& block : info.blocks) {
            AddBlock(block.get(), after, true);
            after = block.get();
        }
        info.addNext = false;
    } else {
        // Each block is held out of a continuous run while it leaves the list.
        for (auto it = info.blocks.rbegin(); it != info.blocks.rend(); ++it) {
            // Blocks leave from last to first: for A, B, C the order is C, B, A. A block's
            // predecessors are thus still listed when it goes.
            CvxwTransactionBlockLock locked(this, it->get());
            RemoveBlock(it->get());
        }
        info.addNext = true;
        // Done once after the loop, so the current block doesn't hop from neighbour to neighbour
        // during the removal.
        InternalMakeCurrentBlock(nullptr);
    }
    NeedToExecute(nullptr, 0, 0);
}

// The move itself, shared by the first call and its undo body: the block goes after target.
static void MoveBlockInList(CvxwBlockList* list, CvxwEBlock* block, CvxwEBlock* target)
{
    // Callers must hold a reference, since the list may give up its own here, and target must not
    // be the block itself, as it would no longer be listed for the insert. Moving C after A in A,
    // B, C gives A, B and then A, C, B.
    list->Erase(block);
    list->Insert(target, block);
    block->NotifyBlockChanged2(kBlockMoved, 0, 0);
}

// Returns false when the block or its predecessor isn't in the active list. A null predecessor is
// valid and moves the block to the front.
bool CvxwTask::DoMoveBlock(CvxwEBlock* block, CvxwEBlock* predecessor)
{
    CvxwBlockList* list = GetCurrentBlockList();
    if (!block || !list || !list->ContainsBlock(block))
        return false;
    // Onto itself: nothing moves, nothing is recorded.
    if (predecessor == block)
        return true;
    // A predecessor outside the list would silently put the block first.
    if (predecessor && !list->ContainsBlock(predecessor))
        return false;
    CvxwActionTransaction transaction(this, vxwLoadResourceString(kMoveTransactionText));
    CvxwTransactionBlockLock locked(this, block);
    auto* info = new MoveBlockInfo;
    info->block = block;
    // Read before the move, as this is where the undo puts the block. Moving C after A in A, B, C
    // stores B as target and A as otherPlace: the undo places C after B and swaps the two, and the
    // redo then places it after A.
    info->target = list->GetPreviousBlock(block);
    info->otherPlace = predecessor;
    auto* action = new CtqGenericActionSingleDataPtr<CvxwTask, MoveBlockInfo>(
        vxwLoadResourceString(kMoveActionText), info, this, &CvxwTask::ActionMoveBlock);
    // The move is carried out below in this function, so the action is recorded as done and its
    // body first runs for the undo.
    action->SetDoneFlag(true);
    GetCurrentActionStack()->AddAction(action);
    VXW_ASSERT(InCommand(), u"Actions should only be performed in a command.");
    SetModified();
    MoveBlockInList(list, block, predecessor);
    const std::vector<CtqComPtr<CvxwEData>> outputs = block->CopyOutputs();
    if (CvxwChangedDataList* changed = GetChangedDataList())
        for (const CtqComPtr<CvxwEData>& output : outputs)
            changed->AddData(output.get());
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_MovedBlock = block->GetElementIdentity();
    hint->m_MovedBlockReference = predecessor ? predecessor->GetElementIdentity() : nullptr;
    hint->m_Changed = true;
    SendUpdateHint(hint.get());
    NeedToExecute(block->GetElementIdentity(), 0, 0);
    // Asked after the move, because the answer depends on the block's new place among the blocks
    // that supply its data.
    if (block->HasMissingInputs(nullptr, -1)) {
        std::set<CtqComPtr<IUnknown>, vxwComPtrLess> moved;
        moved.insert(CtqComPtr<IUnknown>(block->GetElementIdentity()));
        UpdateInvalidDataUsers(moved, false);
    }
    RefreshInvalidDataUsers(outputs, true, true);
    // Ends the transaction before the block lock. Left to the destructors, the order would be
    // reversed, since the lock was declared later.
    transaction.Close();
    return true;
}

void CvxwTask::ActionMoveBlock(MoveBlockInfo& info)
{
    VXW_ASSERT(InCommand(), u"Actions should only be performed in a command.");
    SetModified();
    CvxwBlockList* list = GetCurrentBlockList();
    if (!info.block || !list)
        return;
    CvxwTransactionBlockLock locked(this, info.block.get());
    MoveBlockInList(list, info.block.get(), info.target.get());
    // Swapped only after the move has used target, so the next run goes the other way.
    std::swap(info.target, info.otherPlace);
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_MovedBlock = info.block->GetElementIdentity();
    // Read back from the list because info.target now names the place for the next run, not the
    // present predecessor.
    CvxwEBlock* now = list->GetPreviousBlock(info.block.get());
    hint->m_MovedBlockReference = now ? now->GetElementIdentity() : nullptr;
    hint->m_Changed = true;
    SendUpdateHint(hint.get());
    NeedToExecute(info.block->GetElementIdentity(), 0, 0);
}

// Puts the block into the active work area's list, at the front when predecessor is null, and then
// tells the listeners. The list is changed first so that whoever is notified finds the block in
// place. It does not make the block current; callers do that afterwards.
void CvxwTask::AddBlock(CvxwEBlock* block, CvxwEBlock* predecessor, bool reAdd)
{
    VXW_ASSERT(InCommand(), u"Can't add a block without being in a command.");
    VXW_ASSERT_EXPR(u"block", block != nullptr, u"Attempting to add NULL block.");
    CvxwWorkArea* area = GetActiveWorkAreaObject();
    if (!block || !area)
        return;
    area->m_BlockList->Insert(predecessor, block);
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_AddedBlock = block->GetElementIdentity();
    hint->m_AddedBlockNeighbour = predecessor ? predecessor->GetElementIdentity() : nullptr;
    hint->m_Changed = true;
    // 0 announces a new block and 2 one that is put back. The notification for the block's current
    // blocklet passes the same value.
    const ULONG value = reAdd ? 2 : 0;
    block->NotifyBlockChanged2(kBlockAdded, value, 0);
    // The block checks itself in its new place (its run validation); what it answers is its own
    // business here.
    block->UpdateInUseData();
    // The outputs get the same hint before it is sent, so block and data changes go out in one
    // update.
    for (const CtqComPtr<CvxwEData>& output : block->CopyOutputs())
        output->NotifyDataAdded(hint.get(), false);
    SendUpdateHint(hint.get());
    // A block can come with a blocklet already inside it, for instance when a deletion is undone.
    // That blocklet is announced separately, after its block.
    CtqComPtr<IvxwEBlocklet> current;
    block->GetCurrentBlocklet(&current);
    if (current) {
        const CtqComPtr<CTQComObject<CvxwUpdateHint>> blockletHint = vxwCreateUpdateHint();
        blockletHint->m_AddedBlocklet = current.get();
        blockletHint->m_Changed = true;
        SendUpdateHint(blockletHint.get());
        block->NotifyBlockChanged2(kBlockletAddedKind, value, 0);
    }
}

// Takes the block out of the active list and announces it, but leaves the current block alone.
// Callers must choose a new current block afterwards, or clear it.
void CvxwTask::RemoveBlock(CvxwEBlock* block)
{
    VXW_ASSERT(InCommand(), u"Must be in a command to remove a block");
    CvxwWorkArea* area = GetActiveWorkAreaObject();
    if (!block || !area)
        return;
    // Held until the hint is out: the list may hold the last reference.
    const CtqComPtr<CvxwEBlock> keep(block);
    // Sent before Erase, the reverse of AddBlock, so the block is still in the list when listeners
    // hear that it is leaving.
    block->NotifyBlockChanged2(kBlockRemoved, 0, 0);
    area->m_BlockList->Erase(block);
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_BlockRemoved = true;
    hint->m_RemovedBlock = block->GetElementIdentity();
    hint->m_Changed = true;
    for (const CtqComPtr<CvxwEData>& output : block->CopyOutputs())
        output->NotifyDataRemoved(hint.get(), false);
    SendUpdateHint(hint.get());
}

// Copies the pointer under the manager's lock and returns it counted, so the block stays alive for
// the caller even if another one becomes current meanwhile. Null when there is no active work area
// or no current block.
CtqComPtr<CvxwEBlock> CvxwTask::CurrentBlock()
{
    CtqComPtr<CvxwEBlock> block;
    if (const CtqComPtr<CTQComObject<CvxwWorkArea>> area = m_WorkAreaManager->GetActiveWorkArea()) {
        CtqSingleLock lock(m_WorkAreaManager->m_Lock);
        block = area->m_ActiveBlock;
    }
    return block;
}

// Makes a listed block of the active work area current, or clears the current block when given
// null. Returns false without any announcement if the block is already current.
bool CvxwTask::InternalMakeCurrentBlock(CvxwEBlock* block)
{
    const CtqComPtr<CTQComObject<CvxwWorkArea>> area = m_WorkAreaManager->GetActiveWorkArea();
    if (!area)
        return block != nullptr;
    {
        // The manager's lock is held only to read and, further down, to write the active block.
        // The list check and the announcements run without it.
        CtqSingleLock lock(m_WorkAreaManager->m_Lock);
        if (area->m_ActiveBlock == block)
            return false;
    }
    VXW_ASSERT_EXPR(u"!block || block->m_WorkArea == *activeWorkArea", !block || block->m_WorkArea == area.get(),
                    u"Trying to make block current that is not in this work area.");
    // Null counts as listed so that the current block can be cleared. The callers that remove a
    // block rely on this when the list ends up empty.
    const bool listed = !block || area->m_BlockList->ContainsBlock(block);
    VXW_ASSERT_EXPR(u"!block || GetCurrentBlockList()->ContainsBlock(block)", listed,
                    u"Current block not found in block list.");
    if (!listed)
        return true;
    {
        CtqSingleLock lock(m_WorkAreaManager->m_Lock);
        area->SetActiveBlock(block);
    }
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_CurrentBlockChanged = true;
    hint->m_CurrentBlock = block ? block->GetElementIdentity() : nullptr;
    if (block) {
        CtqComPtr<IvxwEBlocklet> current;
        block->GetCurrentBlocklet(&current);
        hint->m_CurrentBlocklet = current.get();
    }
    hint->m_Changed = true;
    DispatchUpdateHint(hint.get());
    NotifyHostChanged(0x400);
    return true;
}

HRESULT CvxwTask::InsertBlock(const GUID* type, ULONG_PTR context, IvxwEBlock* predecessor, int makeCurrent,
                              IvxwEBlock** block)
{
    if (block)
        *block = nullptr;
    // Opens the command that AddBlock asserts. Once it succeeds, DoModifyExit must follow on
    // success and failure alike; DoInsertBlock turns HRESULTs and standard exceptions into a false
    // return, so those don't skip it.
    if (!DoModifyEnter(true, true, 250, false, true, true, 0, true))
        return 0x80040101;
    const CtqComPtr<CvxwEBlock> after = CvxwEBlock::FromUnknown(predecessor);
    CvxwEBlock* const afterBlock = after.get();
    CvxwEBlock* made = nullptr;
    HRESULT created = S_OK;
    // The address of afterBlock is never null, so a null predecessor here means the front of the
    // list, not after the current block.
    const bool inserted =
        DoInsertBlock(nullptr, type, nullptr, context, &afterBlock, makeCurrent != 0, &made, &created);
    DoModifyExit(4, 1024, true);
    if (!inserted)
        return S_FALSE;
    // made carries the reference DoInsertBlock added. It passes to the caller, or is released when
    // the caller did not ask for the block.
    if (block && made)
        *block = static_cast<IvxwEBlock*>(made);
    else if (made)
        static_cast<IvxwEBlock*>(made)->Release();
    return created;
}
