// One code-generation run: the phases in which the style tree, the session items and the blocks
// of the active work area describe their code, cluster by cluster, and the black-box fallback in
// which only the style tree does.
#include <Task/CodeGen/GenerateCodeTarget.h>

#include <map>

#include <tq/hresult.h>

#include <PluginInterface/GenerateCodeOptions.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Styles/EStyle.h>
#include <Task/Styles/CodeGenerationItem.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// Runs one code-generation pass over a task by calling its styles, session items and blocks phase
// by phase, then builds the recipe from what they gave the target. GenerateCode drives the order
// and sends each call through the per-element helpers, which name the element to the target, call
// it and run the checks. Failures travel as thrown HRESULTs and become return values only in the
// two entry points. When black-box output is wanted, GenerateCode first winds its own run down and
// then starts GenerateBlackBoxCode. The stage cluster table is filled before the first block phase
// and used up in phase 2.
constexpr uint32_t kNoStageCluster = 0xFFFFFFFF;

// Takes ownership of the string: the text is copied before the BSTR is freed, so the caller must
// not use or free it afterwards. SysFreeString accepts null, so a path left unset needs no test.
tq::wstring TakeText(BSTR text)
{
    tq::wstring out = vxwTaskDetail::BstrText(text);
    SysFreeString(text);
    return out;
}

// A failing answer of an element's generation entry ends the run with it.
void ThrowIfElementFailed(HRESULT hr)
{
    if (FAILED(hr))
        tq::ThrowHr(hr);
}

// The blocks of the task's active work area in list order, referenced, copied under the list's
// lock, which is not held while any element is called.
std::vector<CtqComPtr<CvxwEBlock>> BlockSnapshot(CvxwTask* task)
{
    CvxwWorkArea* area = task ? task->GetActiveWorkAreaObject() : nullptr;
    return area && area->m_BlockList ? area->m_BlockList->Snapshot() : std::vector<CtqComPtr<CvxwEBlock>>();
}

// Fetched anew for each phase, unlike the blocks, so an item list that changes during the run is
// seen by the next phase. Without a task, work area or manager the list is empty and the phase
// calls nobody.
std::vector<CtqComPtr<IvxwCodeGenerationItem>> SessionItemSnapshot(CvxwTask* task)
{
    CvxwWorkArea* area = task ? task->GetActiveWorkAreaObject() : nullptr;
    CvxwSessionManager* manager = area ? area->GetSessionManager() : nullptr;
    return manager ? manager->GetCodeGenerationItems() : std::vector<CtqComPtr<IvxwCodeGenerationItem>>();
}

// Whatever way a run leaves: the items emptied, the task's code-generation flag cleared and,
// unless the run hands over to the black-box fallback, the task unbound.
class RunEnd {
public:
    RunEnd(CvxwGenerateCodeTarget& target, CvxwTask* task) : m_Target(target), m_Task(task) {}
    ~RunEnd()
    {
        // The values are cleared one by one before the records holding them are dropped.
        for (auto& item : m_Target.items)
            for (auto& value : item.values)
                VariantClear(&value.value);
        m_Target.items.clear();
        if (m_Task)
            m_Task->EndCodeGeneration();
        if (!m_KeepBound)
            m_Target.task = nullptr;
    }
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;
    // Holds back only the unbinding; the items are still emptied and the task's flag is still
    // cleared.
    void KeepBound() { m_KeepBound = true; }

private:
    CvxwGenerateCodeTarget& m_Target;
    CvxwTask* m_Task;
    bool m_KeepBound = false;
};

}  // namespace

HRESULT CvxwGenerateCodeTarget::GenerateCode(CvxwTask* boundTask)
{
    if (!boundTask)
        return E_POINTER;
    IUnknown* const target = static_cast<IvxwGenerateCodeTarget7*>(this);
    IUnknown* const context = static_cast<IvxwGenerateCodeContext2*>(this);
    HRESULT result = S_OK;
    // The style asked for black-box generation (nothing collected yet), or a plug-in did during
    // the run (what it collected is dropped).
    bool blackBoxMode = false;
    bool fallback = false;
    {
        task = boundTask;
        // Declared outside the try block, so it is still alive in the catch handlers, which can
        // call KeepBound before it is destroyed.
        RunEnd end(*this, boundTask);
        try {
            boundTask->BeginCodeGeneration();
            const CtqComPtr<CvxwEStyle> style = boundTask->GetActiveStyle();
            if (style)
                style->BeginCodeGeneration(context, runOptions.get());
            // Stays 0 when there is no active style, so such a task takes the normal path with
            // blocks and session items only.
            ULONG mode = 0;
            if (style)
                style->GetCodeGenerationMode(&engineGuid, target, &mode);
            if (mode == 2) {
                // Only the style tree generates; the end notification is not given.
                blackBoxMode = true;
                end.KeepBound();
            } else {
                GenerateCodeForStyle(style.get(), 6);

                const std::vector<CtqComPtr<CvxwEBlock>> blocks = BlockSnapshot(boundTask);
                for (const auto& block : blocks) {
                    const uint32_t stageCluster = block->GetStageDependencyClusterID();
                    // Every block with a stage cluster must be entered here before its first
                    // phase, because DoGenerateCode looks the cluster up in each phase, not just
                    // in phase 2.
                    if (stageCluster != kNoStageCluster)
                        m_StageDependentSubClusters[stageCluster].remainingBlocks.insert(block.get());
                }
                // The first and the last phase of the items have no checks after them.
                for (const auto& item : SessionItemSnapshot(boundTask)) {
                    BSTR path = nullptr;
                    item->GetCodePath(&engineGuid, 0, &path);
                    EnterElement(item.get(), TakeText(path), 6);
                    ThrowIfElementFailed(item->BeginCodeGeneration(&engineGuid, target));
                }
                // The phase is the outer loop, so all blocks finish phase 12 before any of them
                // gets phase 1. The phases run in the listed order, not by number.
                for (const uint32_t phase : {12u, 1u, 13u, 18u})
                    for (const auto& block : blocks)
                        DoGenerateCode(block.get(), phase);
                GenerateCodeForStyle(style.get(), 1);

                // The clusters present, by id in ascending order; the id stays the index the
                // plug-ins are told, however sparse the ids are.
                const std::vector<CtqComPtr<CvxwEBlock>> clustered = BlockSnapshot(boundTask);
                std::map<uint32_t, BlockSet> clusters;
                for (const auto& block : clustered)
                    clusters[block->GetExecutionClusterIDValue()].insert(block.get());
                // Blocks with the ids 7, 0 and 7 give two passes, told to the plug-ins as index 0
                // and then 7, not 0 and 1.
                for (const auto& cluster : clusters) {
                    currentClusterIndex = cluster.first;
                    GenerateCodeForStyle(style.get(), 8);
                    GenerateCodeForSessionItems(8);
                    BlockOrder order;
                    OrderClusterBlocks(cluster.second, order);
                    for (CvxwEBlock* block : order)
                        if (block->LoopControllerFlags() == 0 && !block->GetLoopControllerBlock())
                            DoGenerateCode(block, 10);
                    ScheduleCluster(order);
                    for (CvxwEBlock* block : order)
                        if (block->LoopControllerFlags() == 0 && !block->GetLoopControllerBlock())
                            DoGenerateCode(block, 11);
                    GenerateCodeForStyle(style.get(), 9);
                    GenerateCodeForSessionItems(9);
                }

                GenerateCodeForStyle(style.get(), 3);
                for (const uint32_t phase : {14u, 3u, 15u})
                    for (const auto& block : clustered)
                        DoGenerateCode(block.get(), phase);
                for (const auto& item : SessionItemSnapshot(boundTask)) {
                    BSTR path = nullptr;
                    item->GetCodePath(&engineGuid, 0, &path);
                    EnterElement(item.get(), TakeText(path), 7);
                    ThrowIfElementFailed(item->EndCodeGeneration(&engineGuid, target));
                }
                GenerateCodeForStyle(style.get(), 7);

                // Needs the output of all phases above. A failing return value does not end the
                // run: the output path and the style's end notification still follow, and the
                // value is returned at the end.
                result = BuildRecipe();

                // The output path option of the generic options, unless the run set its own.
                CtqComPtr<IvxwGenericGenerateCodeOptions> generic;
                if (runOptions)
                    runOptions->QueryInterface(tq::uuidof<IvxwGenericGenerateCodeOptions>(),
                                               reinterpret_cast<void**>(&generic));
                if (generic) {
                    BSTR path = nullptr;
                    generic->GetOutputPath(&path);
                    if (outputPath.empty())
                        SetOutputPath(path);
                    SysFreeString(path);
                }
                if (style)
                    style->EndCodeGeneration(context, runOptions.get());
            }
        } catch (HRESULT code) {
            // A pending black-box request decides what a thrown code means: with it the code is
            // dropped and the fallback runs, without it the code is the result.
            if (blackBoxRequest) {
                fallback = true;
                end.KeepBound();
            } else {
                result = code;
            }
        } catch (long code) {
            if (blackBoxRequest) {
                fallback = true;
                end.KeepBound();
            } else {
                result = static_cast<HRESULT>(code);
            }
        } catch (...) {
            VXW_FAILURE(u"Crash generating code");
            result = E_FAIL;
        }
    }
    // The block above has ended, so the items are gone and the task's code-generation flag is
    // cleared before the second run sets it again. Mode 2 skips the reset since nothing was
    // collected.
    if (fallback)
        Reset();
    if (fallback || blackBoxMode)
        return GenerateBlackBoxCode(boundTask);
    return result;
}

HRESULT CvxwGenerateCodeTarget::GenerateBlackBoxCode(CvxwTask* boundTask)
{
    if (!boundTask)
        return E_POINTER;
    task = boundTask;
    RunEnd end(*this, boundTask);
    try {
        if (IvxwTask12* api = boundTask->GetTaskInterface())
            api->ResetErrorState();
        boundTask->BeginCodeGeneration();
        const CtqComPtr<CvxwEStyle> style = boundTask->GetActiveStyle();
        ULONG mode = 0;
        if (style)
            style->GetCodeGenerationMode(&engineGuid, static_cast<IvxwGenerateCodeTarget7*>(this), &mode);
        // Covers both a style that answers 0 and a task without an active style, so the style is
        // not null below.
        if (mode == 0)
            return E_FAIL;
        GenerateCodeForStyle(style.get(), 24);
        return BuildRecipe();
    } catch (HRESULT code) {
        return code;
    } catch (long code) {
        return static_cast<HRESULT>(code);
    } catch (...) {
        VXW_FAILURE(u"Crash generating code");
        return E_FAIL;
    }
}

// Calls a style before its sub-styles and runs the checks after them. For a root with sub-styles A
// and B the order is root, A, checks for A, B, checks for B, checks for root. A failing style ends
// the run before its sub-styles are called.
void CvxwGenerateCodeTarget::GenerateCodeForStyle(CvxwEStyle* style, uint32_t phase)
{
    if (!style)
        return;
    BSTR path = nullptr;
    style->GetCodePath(&engineGuid, 0, &path);
    EnterElement(style->GetElementIdentity(), TakeText(path), phase);
    ThrowIfElementFailed(style->GenerateCode(phase, &engineGuid, static_cast<IvxwGenerateCodeTarget7*>(this)));
    for (const auto& sub : style->GetSubStyleList())
        GenerateCodeForStyle(sub.get(), phase);
    CheckBlackBox();
    CheckErrorState();
}

// Works on the bound task, so it may be called only during a run. The checks come once after the
// last item, while a failing item stops the loop at once.
void CvxwGenerateCodeTarget::GenerateCodeForSessionItems(uint32_t phase)
{
    IUnknown* const target = static_cast<IvxwGenerateCodeTarget7*>(this);
    for (const auto& item : SessionItemSnapshot(task)) {
        BSTR path = nullptr;
        item->GetCodePath(&engineGuid, 0, &path);
        EnterElement(item.get(), TakeText(path), phase);
        ThrowIfElementFailed(item->GenerateCode(phase, &engineGuid, target));
    }
    CheckBlackBox();
    CheckErrorState();
}

void CvxwGenerateCodeTarget::DoGenerateCode(CvxwEBlock* block, uint32_t phase)
{
    const uint32_t stageCluster = block->GetStageDependencyClusterID();
    StageInfo* info = nullptr;
    if (stageCluster != kNoStageCluster) {
        auto found = m_StageDependentSubClusters.find(stageCluster);
        VXW_ASSERT_EXPR(u"m_StageDependentSubClusters.find(stageClusterID) != m_StageDependentSubClusters.end()",
                        found != m_StageDependentSubClusters.end(), u"Stage Dependency cluster not found");
        info = &m_StageDependentSubClusters[stageCluster];
        // The first block of a stage cluster to reach phase 2 opens the cluster. The current
        // cluster is set before the session items get phase 21, so it is already in place during
        // their calls.
        if (phase == 2 && !info->started) {
            info->started = true;
            currentStageCluster = stageCluster;
            GenerateCodeForSessionItems(21);
        }
    }

    BSTR path = nullptr;
    block->GetCodePath(&engineGuid, &path);
    EnterElement(block->GetElementIdentity(), TakeText(path), phase);
    ThrowIfElementFailed(block->GenerateCode(phase, &engineGuid, static_cast<IvxwGenerateCodeTarget7*>(this)));
    const uint32_t loopFlags = block->LoopControllerFlags();
    // Output data is generated in one phase per block, after the block's own code: phase 5 for a
    // loop controller, phase 2 for any other block.
    if ((loopFlags != 0 && phase == 5) || (loopFlags == 0 && phase == 2))
        block->GenerateCodeForOutputData(this);
    CheckBlackBox();
    CheckErrorState();

    if (info && phase == 2) {
        VXW_ASSERT_EXPR(u"stageInfo->remainingBlocks.find(block) != stageInfo->remainingBlocks.end()",
                        info->remainingBlocks.count(block) != 0, u"Block not found in stage dependency cluster info");
        // With three blocks in a cluster, the first two phase 2 calls only shrink the set and the
        // third empties it and gives the items phase 22. Since erase must also have removed
        // something, repeating phase 2 for a block does not close the cluster twice.
        if (info->remainingBlocks.erase(block) && info->remainingBlocks.empty()) {
            GenerateCodeForSessionItems(22);
            // Reset only after phase 22, so the session items still see the cluster and both
            // widening flags, while later blocks do not inherit them.
            currentStageCluster = kNoStageCluster;
            widenToAllClusters = false;
            widenToOutsiders = false;
        }
    }
}
