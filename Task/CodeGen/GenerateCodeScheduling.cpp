// The order of the device and execute code inside one execution cluster of a code-generation
// run: repeated sweeps over the cluster's blocks generate what their stage dependencies allow,
// widening step by step what may be generated when a sweep finds nothing; loops are generated
// recursively between their controller's phases.
#include <Task/CodeGen/GenerateCodeTarget.h>

#include <map>

#include <tq/hresult.h>

#include <PluginInterface/vxwEBlockInterfaces.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr uint32_t kNoStageCluster = 0xFFFFFFFF;
constexpr uint32_t kExecuteBeforeLoopBody = 0x10000;

bool CommitDevicesReady(CvxwEBlock* b)
{
    return !b->IsCommitDevicesDone() && b->RemainingStageDependencyCount(kvxwStageCommitDevices) == 0 &&
           b->RemainingLoopedBlockCount() == 0;
}

bool InitiateDevicesReady(CvxwEBlock* b)
{
    return b->IsCommitDevicesDone() && !b->IsInitiateDevicesDone() &&
           b->RemainingStageDependencyCount(kvxwStageInitiateDevices) == 0;
}

bool ExecuteReady(CvxwEBlock* b)
{
    return b->IsCommitDevicesDone() && b->IsInitiateDevicesDone() && !b->IsExecuteDone() &&
           b->RemainingStageDependencyCount(kvxwStageExecute) == 0;
}

CtqComPtr<IUnknown> IdentityOf(IUnknown* object)
{
    CtqComPtr<IUnknown> identity;
    if (object)
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    return identity;
}

// Blocks whose Execute code no widening could reach wait for each other (or for a block that is
// gone): the run cannot produce valid code for them.
void FailUnscheduled(const std::vector<CvxwEBlock*>& blocks, const char16_t* where, uint32_t id)
{
    if (blocks.empty())
        return;
    tq::wstring names;
    for (CvxwEBlock* block : blocks) {
        if (!names.empty())
            names += u", ";
        names += block->GetDebugName();
    }
    VXW_FAILURE_FMT(u"Circular stage dependencies in %s %u; no code could be generated for: %s", where, id,
                    names.c_str());
    tq::ThrowHr(E_FAIL);
}

}  // namespace

bool CvxwGenerateCodeTarget::IsEligible(CvxwEBlock* block) const
{
    const uint32_t stageCluster = block->GetStageDependencyClusterID();
    if (currentStageCluster == kNoStageCluster)
        return stageCluster == kNoStageCluster || widenToAllClusters;
    return stageCluster == currentStageCluster || (stageCluster == kNoStageCluster && widenToOutsiders);
}

void CvxwGenerateCodeTarget::OrderClusterBlocks(const BlockSet& blocks, BlockOrder& order)
{
    order.clear();
    if (blocks.empty())
        return;
    // The array holds each block's element interface; the blocks are found again by identity, so
    // that whatever the style and the items leave in it, no other object is taken for a block.
    std::map<IUnknown*, CvxwEBlock*> byIdentity;
    const ULONG count = static_cast<ULONG>(blocks.size());
    auto** array = static_cast<IvxwEBlock**>(CoTaskMemAlloc(sizeof(IvxwEBlock*) * count));
    if (!array)
        tq::ThrowHr(E_OUTOFMEMORY);
    ULONG index = 0;
    for (CvxwEBlock* block : blocks) {
        IvxwEBlock* element = nullptr;
        block->GetElementIdentity()->QueryInterface(tq::uuidof<IvxwEBlock>(), reinterpret_cast<void**>(&element));
        array[index++] = element;
        byIdentity[IdentityOf(element).get()] = block;
    }

    const CtqComPtr<CvxwEStyle> style = task ? task->GetActiveStyle() : CtqComPtr<CvxwEStyle>();
    if (style)
        style->OrderBlocksForCodeGeneration(array, count);
    CvxwWorkArea* area = task ? task->GetActiveWorkAreaObject() : nullptr;
    if (CvxwSessionManager* manager = area ? area->GetSessionManager() : nullptr)
        manager->ForwardCodeGeneration(array, count);

    BlockSet seen;
    for (ULONG i = 0; i < count; ++i) {
        IvxwEBlock* element = array[i];
        if (!element)
            continue;
        const auto found = byIdentity.find(IdentityOf(element).get());
        if (found != byIdentity.end() && seen.insert(found->second).second)
            order.push_back(found->second);
        element->Release();
    }
    CoTaskMemFree(array);
    for (CvxwEBlock* block : blocks)
        if (!seen.count(block))
            order.push_back(block);
}

bool CvxwGenerateCodeTarget::SweepDevices(const BlockOrder& blocks)
{
    bool changed = false;
    for (bool swept = true; swept;) {
        swept = false;
        for (CvxwEBlock* block : blocks)
            if (IsEligible(block) && CommitDevicesReady(block)) {
                DoGenerateCode(block, 19);
                swept = true;
            }
        for (CvxwEBlock* block : blocks)
            if (IsEligible(block) && InitiateDevicesReady(block)) {
                DoGenerateCode(block, 20);
                swept = true;
            }
        changed = changed || swept;
    }
    return changed;
}

void CvxwGenerateCodeTarget::ScheduleCluster(const BlockOrder& order)
{
    bool allowLoops = false;
    for (;;) {
        bool changed = SweepDevices(order);
        for (CvxwEBlock* block : order) {
            if (!IsEligible(block) || block->GetLoopControllerBlock())
                continue;
            if (block->LoopControllerFlags() != 0) {
                if (!block->IsExecuteDone() && allowLoops && !loopsInProgress.count(block)) {
                    GenerateLoopCode(order, block);
                    changed = true;
                    allowLoops = false;
                }
            } else if (ExecuteReady(block)) {
                changed = true;
                DoGenerateCode(block, 2);
            }
        }
        if (changed)
            continue;
        if (!widenToAllClusters)
            widenToAllClusters = true;
        else if (!widenToOutsiders)
            widenToOutsiders = true;
        else if (!allowLoops)
            allowLoops = true;
        else
            break;
    }
    widenToAllClusters = false;
    widenToOutsiders = false;

    std::vector<CvxwEBlock*> missing;
    for (CvxwEBlock* block : order)
        if (!block->IsExecuteDone())
            missing.push_back(block);
    FailUnscheduled(missing, u"execution cluster", currentClusterIndex);
}

void CvxwGenerateCodeTarget::GenerateLoopCode(const BlockOrder& blocks, CvxwEBlock* controller)
{
    if (loopsInProgress.count(controller)) {
        VXW_FAILURE_FMT(u"Loop controller %s is inside its own loop; its loop is generated once",
                        controller->GetDebugName().c_str());
        return;
    }
    loopsInProgress.insert(controller);
    struct Leave {
        std::set<CvxwEBlock*>& inProgress;
        CvxwEBlock* controller;
        ~Leave() { inProgress.erase(controller); }
    } leave{loopsInProgress, controller};

    const uint32_t flags = controller->LoopControllerFlags();
    const std::set<CvxwEBlock*> looped = controller->GetLoopedBlocks();
    BlockOrder loop;
    for (CvxwEBlock* block : blocks)
        if (looped.count(block))
            loop.push_back(block);
    const auto isBody = [controller](CvxwEBlock* block) {
        return block->LoopControllerFlags() == 0 && block->GetLoopControllerBlock() == controller;
    };

    for (CvxwEBlock* block : loop)
        DoGenerateCode(block, 16);
    DoGenerateCode(controller, 4);
    if (flags & kExecuteBeforeLoopBody)
        DoGenerateCode(controller, 2);
    for (CvxwEBlock* block : loop)
        if (isBody(block))
            DoGenerateCode(block, 10);

    bool allowNestedLoops = false;
    widenToAllClusters = false;
    widenToOutsiders = false;
    for (;;) {
        bool changed = SweepDevices(loop);
        for (CvxwEBlock* block : loop) {
            CvxwEBlock* const owner = block->GetLoopControllerBlock();
            if (!IsEligible(block) || (owner && owner != controller))
                continue;
            if (block->LoopControllerFlags() != 0) {
                if (block->IsExecuteDone() || !allowNestedLoops)
                    continue;
                if (loopsInProgress.count(block)) {
                    VXW_FAILURE_FMT(u"Loop controller %s is inside its own loop; its loop is generated once",
                                    block->GetDebugName().c_str());
                    continue;
                }
                GenerateLoopCode(loop, block);
                changed = true;
                allowNestedLoops = false;
            } else if (ExecuteReady(block)) {
                changed = true;
                DoGenerateCode(block, 2);
            }
        }
        if (changed)
            continue;
        if (!widenToAllClusters) {
            widenToAllClusters = true;
        } else if (!widenToOutsiders) {
            widenToOutsiders = true;
        } else if (!allowNestedLoops) {
            allowNestedLoops = true;
        } else {
            widenToAllClusters = false;
            widenToOutsiders = false;
            break;
        }
    }

    std::vector<CvxwEBlock*> missing;
    for (CvxwEBlock* block : loop)
        if (block != controller && !block->IsExecuteDone())
            missing.push_back(block);
    FailUnscheduled(missing, u"the loop of execution cluster", currentClusterIndex);

    for (CvxwEBlock* block : loop)
        if (isBody(block))
            DoGenerateCode(block, 11);
    if (!(flags & kExecuteBeforeLoopBody))
        DoGenerateCode(controller, 2);
    DoGenerateCode(controller, 5);
    for (CvxwEBlock* block : loop)
        DoGenerateCode(block, 17);
}
