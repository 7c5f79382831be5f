// Reconfiguration while running and playback timing, as a live work area has them: a change during
// a continuous run is applied by another pass or a stop (the apply semantics while running), every
// cluster may iterate at once, none is out of data and none had its playback position moved.
#include <Task/Execution/ExecutionEngine.h>

#include <Task/Elements/EBlock.h>
#include <Task/Workspace/WorkArea.h>

void CvxwExecutionEngine::AddPendingReconfigure(uint32_t, CvxwEBlock*, uint32_t, const std::vector<CvxwEBlock*>&)
{
    // Records nothing: blocks are not reconfigured while the run goes on.
}

bool CvxwExecutionEngine::HasPendingReconfigures()
{
    return false;
}

bool CvxwExecutionEngine::HasPendingReconfigureFor(CvxwEBlock*)
{
    return false;
}

void CvxwExecutionEngine::ProcessPendingReconfigures(CvxwEBlock*, uint32_t)
{
    // Nothing is pending (AddPendingReconfigure records nothing), so there is nothing to apply.
}

bool CvxwExecutionEngine::DidUserSetPlaybackPosition(CvxwExecutionCluster*)
{
    return false;
}

bool CvxwExecutionEngine::IsClusterOutOfData(CvxwExecutionCluster*)
{
    return false;
}

double CvxwExecutionEngine::GetMaxPlaybackTime(bool)
{
    return 0.0;
}

bool CvxwExecutionEngine::IsClusterReadyForNextIteration(IUnknown*, uint32_t* waitMilliseconds)
{
    if (waitMilliseconds)
        *waitMilliseconds = 0;
    return true;
}

void CvxwExecutionEngine::ReconfigureBlocks(uint32_t kind, const std::set<IUnknown*>& blocks, bool)
{
    CtqSingleLock lock(m_ReconfigureLock);
    for (IUnknown* identity : blocks)
        if (const CtqComPtr<CvxwEBlock> block = BlockOf(identity))
            AddPendingReconfigure(kind, block.get(), 0, {});
}

void CvxwExecutionEngine::UpdateBlockInCluster(uint32_t kind, IUnknown* identity, ULONG flags, ULONG, ULONG)
{
    CtqSingleLock lock(m_ReconfigureLock);
    if (const CtqComPtr<CvxwEBlock> block = BlockOf(identity))
        AddPendingReconfigure(kind, block.get(), flags, {});
}

void CvxwExecutionEngine::AddPendingReconfigures(uint32_t mode, const std::vector<IUnknown*>& blocks, ULONG_PTR value)
{
    CtqSingleLock lock(m_ReconfigureLock);
    for (IUnknown* identity : blocks)
        if (const CtqComPtr<CvxwEBlock> block = BlockOf(identity))
            AddPendingReconfigure(mode, block.get(), static_cast<uint32_t>(value), {});
}

void CvxwExecutionEngine::SetNextPlaybackPosition(double, bool)
{
    // A live work area has no playback position.
}

double CvxwExecutionEngine::GetMinNextIterationTime()
{
    return 0.0;
}

double CvxwExecutionEngine::GetMaxPrevIterationTime()
{
    return 0.0;
}

int32_t CvxwExecutionEngine::IsOutOfData()
{
    return 0;
}
