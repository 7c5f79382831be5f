// The task's loops with undo: making a block the loop controller of others (the controller moved to
// its side of the range, the range extended block by block toward it), binding a programmatic
// parameter to a looping source and making a data accumulate over a loop, each an undo action.
//
// A controller chain never closes into a circle here: every walk over the loops (the task's, the
// blocks' and the drop's) follows the chains to their ends, so a change that would make a block
// loop a controller of its own chain is refused before anything is moved or recorded.
#include <Task/Model/Task.h>

#include <optional>
#include <set>
#include <vector>

#include <tqundo/tqaction.h>

#include <Task/Core/Language.h>
#include <Task/Data/EData.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EParamData.h>
#include <Task/Model/ActionTransaction.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr UINT kLoopActionText = 122;
// The controller stands after the blocks it loops (else before them).
constexpr uint32_t kControllerAfterRange = 0x20000;
// The range grows toward the preceding blocks (else toward the following ones).
constexpr uint32_t kRangeGrowsBackward = 0x10000;

// The earliest and the latest listed block among the block and, recursively, the blocks it loops.
void LoopRange(CvxwBlockList* list, CvxwEBlock* block, CvxwEBlock*& first, CvxwEBlock*& last)
{
    first = last = block;
    std::set<CvxwEBlock*> seen;
    std::vector<CvxwEBlock*> pending{block};
    while (!pending.empty()) {
        CvxwEBlock* next = pending.back();
        pending.pop_back();
        if (!seen.insert(next).second)
            continue;
        if (next != block && list->ContainsBlock(next)) {
            if (list->IsBefore(next, first))
                first = next;
            if (list->IsBefore(last, next))
                last = next;
        }
        for (CvxwEBlock* looped : next->GetLoopedBlocks())
            pending.push_back(looped);
    }
}

CtqComPtr<CvxwEBlock> OwnerBlock(CvxwEProgrammaticParameter* parameter)
{
    CtqComPtr<IvxwEBlock> owner;
    parameter->GetOwnerBlock(&owner);
    return CvxwEBlock::FromUnknown(owner.get());
}

}  // namespace

struct CvxwTask::ActionSetLoopControllerInfo {
    CtqComPtr<CvxwEBlock> block;
    CtqComPtr<CvxwEBlock> controller;
};

struct CvxwTask::ActionSetLoopingParameterInfo {
    CtqComPtr<CvxwEBlock> owner;
    tq::wstring name;
    CtqComPtr<IUnknown> source;
};

struct CvxwTask::ActionSetLoopAccumulatorInfo {
    CtqComPtr<CvxwEData> domain;
    CtqComPtr<CvxwEData> range;
    CtqComPtr<CvxwEData> data;
};

bool CvxwTask::DoSetLoopController(CvxwEBlock* block, CvxwEBlock* controller)
{
    if (!block || controller == block)
        return false;
    if (controller && controller->IsLoopControlledBy(block))
        return false;
    if (block->m_LoopController == controller)
        return true;
    CvxwBlockList* list = GetCurrentBlockList();
    const bool listed = list && list->ContainsBlock(block) && controller && list->ContainsBlock(controller);
    // Declared first: the block's lock mark ends after the transaction closed.
    std::optional<CvxwTransactionBlockLock> locked;
    CvxwActionTransaction transaction(this, tq::wstring());
    if (listed) {
        CvxwEBlock* first = nullptr;
        CvxwEBlock* last = nullptr;
        LoopRange(list, block, first, last);
        if (controller->LoopControllerFlags() & kControllerAfterRange) {
            if (!list->IsBefore(last, controller))
                DoMoveBlock(controller, last);
        } else if (!list->IsBefore(controller, first)) {
            DoMoveBlock(controller, list->GetPreviousBlock(first));
        }
    }
    locked.emplace(this, block);
    auto* doInfo = new ActionSetLoopControllerInfo{block, controller};
    auto* undoInfo = new ActionSetLoopControllerInfo{block, block->m_LoopController};
    auto* action = new CtqGenericActionPtr<CvxwTask, ActionSetLoopControllerInfo>(
        vxwLoadResourceString(kLoopActionText), doInfo, undoInfo, this, &CvxwTask::ActionSetLoopController);
    action->SetDoneFlag(true);
    GetCurrentActionStack()->AddAction(action);
    block->SetLoopController(controller);
    NeedToExecute((controller ? controller : block)->GetElementIdentity(), 0, 0);
    block->SendDataChangedHint();
    // One block further toward the controller; the recursion ends at the controller. Neither
    // direction takes a block of the controller's own chain.
    if (listed) {
        CvxwEBlock* neighbour = (controller->LoopControllerFlags() & kRangeGrowsBackward) ? list->GetPreviousBlock(block)
                                                                                         : list->GetNextBlock(block);
        if (neighbour && neighbour != controller && !controller->IsLoopControlledBy(neighbour) &&
            !neighbour->IsLoopControlledBy(controller))
            DoSetLoopController(neighbour, controller);
    }
    transaction.Close();
    return true;
}

bool CvxwTask::DoSetLoopControllerRange(CvxwEBlock* controller, CvxwEBlock* first, CvxwEBlock* last)
{
    CvxwBlockList* list = GetCurrentBlockList();
    if (!first || !list || !list->ContainsBlock(first))
        return false;
    std::vector<CtqComPtr<CvxwEBlock>> range{CtqComPtr<CvxwEBlock>(first)};
    if (last && last != first) {
        if (!list->ContainsBlock(last) || list->IsBefore(last, first))
            return false;
        for (CvxwEBlock* next = list->GetNextBlock(first); next; next = list->GetNextBlock(next)) {
            range.emplace_back(next);
            if (next == last)
                break;
        }
    }
    // All or nothing: one block of the controller's chain refuses the whole range.
    for (const auto& block : range)
        if (block.get() == controller || (controller && controller->IsLoopControlledBy(block.get())))
            return false;
    CvxwActionTransaction transaction(this, tq::wstring());
    for (const auto& block : range)
        DoSetLoopController(block.get(), controller);
    transaction.Close();
    return true;
}

void CvxwTask::ActionSetLoopController(ActionSetLoopControllerInfo& info)
{
    VXW_ASSERT(InCommand(), u"Actions should only be performed in a command.");
    SetModified();
    if (!info.block)
        return;
    CvxwTransactionBlockLock locked(this, info.block.get());
    info.block->SetLoopController(info.controller.get());
    info.block->SendDataChangedHint();
    NeedToExecute(info.block->GetElementIdentity(), 0, 0);
}

void CvxwTask::LoopThroughChain(CvxwEBlock* block, CvxwEBlock* controller)
{
    if (!block || !controller || block->IsLoopControlledBy(controller))
        return;
    std::set<CvxwEBlock*> walked;
    CvxwEBlock* current = block;
    while (walked.insert(current).second) {
        CvxwEBlock* next = current->m_LoopController;
        if (!next || controller->IsLoopControlledBy(next))
            break;
        current = next;
    }
    DoSetLoopController(current, controller);
}

void CvxwTask::DoSetLoopingParameter(CvxwEBlock* controller, IUnknown* source, CvxwEProgrammaticParameter* parameter)
{
    if (!parameter)
        return;
    const CtqComPtr<CvxwEBlock> owner = OwnerBlock(parameter);
    CvxwActionTransaction transaction(this, tq::wstring());
    if (controller && source && owner)
        LoopThroughChain(owner.get(), controller);
    CtqComPtr<IUnknown> present;
    parameter->GetLoopingSource(&present);
    const tq::wstring name = parameter->GetNameText();
    auto* doInfo = new ActionSetLoopingParameterInfo{owner, name, CtqComPtr<IUnknown>(source)};
    auto* undoInfo = new ActionSetLoopingParameterInfo{owner, name, present};
    auto* action = new CtqGenericActionPtr<CvxwTask, ActionSetLoopingParameterInfo>(
        vxwLoadResourceString(kLoopActionText), doInfo, undoInfo, this, &CvxwTask::ActionSetLoopingParameter);
    action->SetDoneFlag(true);
    GetCurrentActionStack()->AddAction(action);
    parameter->SetLoopingSource(source);
    transaction.Close();
}

void CvxwTask::ActionSetLoopingParameter(ActionSetLoopingParameterInfo& info)
{
    if (!info.owner)
        return;
    if (const CtqComPtr<CvxwEProgrammaticParameter> parameter = info.owner->FindProgrammaticParameter(info.name.c_str()))
        parameter->SetLoopingSource(info.source.get());
}

void CvxwTask::DoSetLoopAccumulator(CvxwEData* data, CvxwEData* domain, CvxwEData* range)
{
    if (!data)
        return;
    CvxwEBlock* creator = data->GetCreator();
    std::optional<CvxwTransactionBlockLock> locked;
    CvxwActionTransaction transaction(this, tq::wstring());
    for (CvxwEData* linked : {range, domain}) {
        CvxwEBlock* linkedCreator = linked ? linked->GetCreator() : nullptr;
        if (creator && linkedCreator && linkedCreator != creator)
            LoopThroughChain(linkedCreator, creator);
    }
    locked.emplace(this, creator);
    auto* doInfo = new ActionSetLoopAccumulatorInfo{domain, range, data};
    auto* undoInfo = new ActionSetLoopAccumulatorInfo{nullptr, nullptr, data};
    {
        CtqSingleLock lock(data->m_DataLock);
        undoInfo->domain = data->m_AccumulateDataDomain;
        undoInfo->range = data->m_AccumulateDataRange;
    }
    auto* action = new CtqGenericActionPtr<CvxwTask, ActionSetLoopAccumulatorInfo>(
        vxwLoadResourceString(kLoopActionText), doInfo, undoInfo, this, &CvxwTask::ActionSetLoopAccumulator);
    action->SetDoneFlag(true);
    GetCurrentActionStack()->AddAction(action);
    data->SetAccumulateData(domain, range);
    if (creator)
        NeedToExecute(creator->GetElementIdentity(), 0, 0);
    data->SendDataChangedHint();
    transaction.Close();
}

void CvxwTask::ActionSetLoopAccumulator(ActionSetLoopAccumulatorInfo& info)
{
    if (!info.data)
        return;
    CvxwEBlock* creator = info.data->GetCreator();
    CvxwTransactionBlockLock locked(this, creator);
    info.data->SetAccumulateData(info.domain.get(), info.range.get());
    if (creator)
        NeedToExecute(creator->GetElementIdentity(), 0, 0);
    info.data->SendDataChangedHint();
}
