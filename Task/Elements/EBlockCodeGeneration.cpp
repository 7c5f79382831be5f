// The block's part of a code-generation run: its code path, and its generation entry, which keeps
// the run's stage state (done flags, stage-complete events, remaining looped blocks) that the
// scheduler of the run reads, before the plug-in adds its own code.
#include <Task/Elements/EBlock.h>

#include <PluginInterface/vxwBlockInterfaces.h>
#include <Task/Elements/BlockList.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Workspace/WorkArea.h>

namespace {

constexpr uint32_t kPhaseExecute = 2;
constexpr uint32_t kPhaseLoopStart = 4;
constexpr uint32_t kPhaseCommitDevices = 19;
constexpr uint32_t kPhaseInitiateDevices = 20;

CtqComPtr<IvxwBlockCodeGeneration> CodeGenerationOf(IUnknown* plugin)
{
    CtqComPtr<IvxwBlockCodeGeneration> generation;
    if (plugin)
        plugin->QueryInterface(tq::uuidof<IvxwBlockCodeGeneration>(), reinterpret_cast<void**>(&generation));
    return generation;
}

}  // namespace

HRESULT CvxwEBlock::GetCodePath(const GUID* engine, BSTR* path)
{
    if (!path)
        return E_POINTER;
    *path = nullptr;
    const CtqComPtr<IvxwBlockCodeGeneration> generation = CodeGenerationOf(m_PluginObject);
    return generation ? generation->GetCodePath(engine, 0, path) : S_FALSE;
}

size_t CvxwEBlock::RemainingStageDependencyCount(uint32_t stage) const
{
    if (stage < kvxwStageCommitDevices || stage > kvxwStageExecute)
        return 0;
    return m_RemainingStageDependencies[stage - 1].size();
}

HRESULT CvxwEBlock::GenerateCode(uint32_t phase, const GUID* engine, IUnknown* target)
{
    // The listeners of a stage event (the blocks that wait for that stage) are told at once on
    // this thread while the task generates code, and drop this block from what they wait for.
    const auto fire = [this](uint32_t stage) {
        if (CvxwBlockExecutionStageEvent* event = m_StageCompleteEvents[stage - 1].get())
            event->Signal(0, 1);
    };
    switch (phase) {
    case kPhaseLoopStart:
        // A loop's start also stands for the controller's device code.
        LoopControllerFlags();
        m_BlockHasCommittedDevices = true;
        fire(kvxwStageCommitDevices);
        break;
    case kPhaseCommitDevices:
        m_BlockHasCommittedDevices = true;
        fire(kvxwStageCommitDevices);
        break;
    case kPhaseInitiateDevices:
        m_BlockHasInitiatedDevices = true;
        fire(kvxwStageInitiateDevices);
        break;
    case kPhaseExecute: {
        m_ExecuteComplete = true;
        fire(kvxwStageExecute);
        if (m_WorkArea && m_WorkArea->m_BlockList)
            for (const auto& block : m_WorkArea->m_BlockList->Snapshot())
                if (block)
                    block->m_RemainingLoopedBlocks.erase(this);
        break;
    }
    default:
        break;
    }
    const CtqComPtr<IvxwBlockCodeGeneration> generation = CodeGenerationOf(m_PluginObject);
    return generation ? generation->GenerateCode(phase, engine, target) : S_FALSE;
}
