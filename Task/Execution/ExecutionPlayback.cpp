// Playback timing: while a page plays logged data back, clusters advance in the time order of their
// data and are paced so that recorded time passes at the playback rate against the wall clock; the
// playback queries of the run, the task interface and the data groups; and the move of the
// playback position by the user. A live page has none of it: every cluster may iterate at once.
#include <Task/Execution/ExecutionEngine.h>

#include <algorithm>
#include <cmath>

#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/ExecutionTrace.h>
#include <Task/Model/Task.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

// A wait shorter than this (seconds) counts as due.
constexpr double kDueWithin = 0.001;
// The largest wait handed out (ms): a u32 that still differs from INFINITE.
constexpr double kLongestWait = 4294967294.0;
// The largest wait handed to the log's playback of unconsumed data, which reads it as a signed
// value: a longer one would come back as a timer of no time at all and the run would poll.
constexpr double kLongestDataWait = 2147483647.0;

// The smallest (or largest) of the values that are not 0.0; 0.0 when there is none.
void SmallestNonZero(double& result, double value)
{
    if (value != 0.0 && (result == 0.0 || value < result))
        result = value;
}
void LargestNonZero(double& result, double value)
{
    if (value != 0.0 && (result == 0.0 || value > result))
        result = value;
}
// The largest of the values that differ from the start value s, or s when there is none; 0.0 is
// "none" here as everywhere (a page without groups answers it), so it never replaces s.
void LargestOtherThan(double& result, double s, double value)
{
    if (value == 0.0)
        return;
    if (result == s)
        result = value;
    else if (value != s && value > result)
        result = value;
}

// A wait of w seconds in whole milliseconds, clamped so that a long gap or a tiny rate stays in
// range. Rounded up: a truncated wait wakes with under a millisecond left, which counts as due, so
// every paced step would start early and the recorded time would pass faster than the rate.
uint32_t WaitMilliseconds(double seconds, double longest = kLongestWait)
{
    const double ms = std::ceil(seconds * 1000.0);
    if (!(ms > 0.0))
        return 0;
    return static_cast<uint32_t>(std::min(ms, longest));
}

// The wall time a paced step counts as started at: when it was due, so that the recorded time
// passes at the rate however late each wake-up comes; but from now when it comes a whole step or
// more after that (a pause or a stall), so that the playback does not race to catch up.
double PacedStart(double due, double now, double step)
{
    return due <= now + kDueWithin && now - due < step ? due : now;
}

// The input data of the cluster's members (null entries skipped), referenced.
std::vector<CtqComPtr<CvxwEData>> InputsOf(CvxwEBlock* block)
{
    std::vector<CtqComPtr<CvxwEData>> inputs;
    CtqSingleLock lock(block->m_BlockLock);
    for (const auto& input : block->m_Inputs)
        if (input)
            inputs.push_back(input);
    return inputs;
}

}  // namespace

bool CvxwExecutionEngine::IsClusterOutOfData(CvxwExecutionCluster* cluster)
{
    if (!cluster || !m_WorkArea || m_WorkArea->ProcessesLoggedData() != S_OK)
        return false;
    for (CvxwEBlock* member : cluster->m_Blocks)
        for (const auto& input : InputsOf(member))
            if (input->IsOutOfData())
                return true;
    return false;
}

int32_t CvxwExecutionEngine::IsOutOfData()
{
    AssertTaskLocked(u"Task not locked.");
    for (CvxwExecutionCluster* cluster : Clusters())
        if (IsClusterOutOfData(cluster))
            return 1;
    return 0;
}

double CvxwExecutionEngine::GetClusterNextIterationTime(CvxwExecutionCluster* cluster)
{
    if (!cluster || IsClusterOutOfData(cluster))
        return 0.0;
    double result = 0.0;
    for (CvxwEBlock* member : cluster->m_Blocks)
        for (const auto& input : InputsOf(member))
            SmallestNonZero(result, input->GetNextIterationTime());
    return result;
}

double CvxwExecutionEngine::GetClusterMaxPlaybackTime(CvxwExecutionCluster* cluster, bool ignoreOutOfData)
{
    if (!cluster || (!ignoreOutOfData && IsClusterOutOfData(cluster)))
        return 0.0;
    double result = 0.0;
    for (CvxwEBlock* member : cluster->m_Blocks)
        for (const auto& input : InputsOf(member))
            LargestNonZero(result, input->GetMaxPlaybackTime());
    return result;
}

double CvxwExecutionEngine::GetClusterPrevIterationTime(CvxwExecutionCluster* cluster)
{
    const double elapsed = m_ElapsedTime;
    if (!cluster || IsClusterOutOfData(cluster))
        return elapsed;
    double result = elapsed;
    for (CvxwEBlock* member : cluster->m_Blocks) {
        const std::vector<CtqComPtr<CvxwEData>> inputs = InputsOf(member);
        double maximum = 0.0;
        for (const auto& input : inputs)
            LargestNonZero(maximum, input->GetMaxPlaybackTime());
        double previous = maximum;
        for (const auto& input : inputs)
            LargestOtherThan(previous, maximum, input->GetPrevIterationTime());
        LargestOtherThan(result, elapsed, previous);
    }
    return result;
}

double CvxwExecutionEngine::GetMinNextIterationTime()
{
    AssertTaskLocked(u"Task not locked.");
    double result = 0.0;
    for (CvxwExecutionCluster* cluster : Clusters())
        SmallestNonZero(result, GetClusterNextIterationTime(cluster));
    if (m_WorkArea)
        SmallestNonZero(result, m_WorkArea->GetMinNextIterationTime());
    return result;
}

double CvxwExecutionEngine::GetMaxPrevIterationTime()
{
    AssertTaskLocked(u"Task not locked.");
    UpdateExecuteTime(false);
    const double elapsed = m_ElapsedTime;
    double result = elapsed;
    for (CvxwExecutionCluster* cluster : Clusters())
        LargestOtherThan(result, elapsed, GetClusterPrevIterationTime(cluster));
    if (m_WorkArea)
        LargestOtherThan(result, elapsed, m_WorkArea->GetMaxPrevIterationTime());
    return result;
}

double CvxwExecutionEngine::GetMaxPlaybackTime(bool ignoreOutOfData)
{
    AssertTaskLocked(u"Task not locked.");
    double result = 0.0;
    for (CvxwExecutionCluster* cluster : Clusters())
        LargestNonZero(result, GetClusterMaxPlaybackTime(cluster, ignoreOutOfData));
    if (m_WorkArea)
        if (const CtqComPtr<CvxwOfflineDataGroup> active = CvxwOfflineDataGroup::FromUnknown(m_WorkArea->GetActiveLog()))
            LargestNonZero(result, active->GetMaxPlaybackTime());
    return result;
}

bool CvxwExecutionEngine::DidUserSetPlaybackPosition(CvxwExecutionCluster* cluster)
{
    if (!cluster || !m_WorkArea || m_WorkArea->ProcessesLoggedData() != S_OK)
        return false;
    for (CvxwEBlock* member : cluster->m_Blocks)
        for (const auto& input : InputsOf(member))
            if (input->DidUserSetPlaybackPosition())
                return true;
    return false;
}

bool CvxwExecutionEngine::DidUserSetPlaybackPosition()
{
    AssertTaskLocked(u"Task not locked.");
    for (CvxwExecutionCluster* cluster : Clusters())
        if (DidUserSetPlaybackPosition(cluster))
            return true;
    const CtqComPtr<CvxwOfflineDataGroup> active =
        m_WorkArea ? CvxwOfflineDataGroup::FromUnknown(m_WorkArea->GetActiveLog()) : nullptr;
    return active && active->DidUserSetPlaybackPosition();
}

double CvxwExecutionEngine::EffectivePlaybackRate()
{
    CvxwTask* task = GetTask();
    CvxwOfflineDataManager* manager = task ? task->GetOfflineDataManager() : nullptr;
    if (!manager)
        return 1.0;
    CtqSingleLock lock(manager->m_Lock);
    return manager->m_PlaybackValue != 0.0 ? manager->m_PlaybackValue : manager->m_PlaybackSpeed;
}

bool CvxwExecutionEngine::IsClusterPlaybackTimeReady(CvxwExecutionCluster* cluster, uint32_t* waitMilliseconds)
{
    const double minimum = GetMinNextIterationTime();
    const double next = GetClusterNextIterationTime(cluster);
    const double now = vxwGetTimeSeconds();
    if (next != 0.0) {
        // Another cluster or group has earlier data to play first.
        if (minimum < next)
            return false;
        const double rate = EffectivePlaybackRate();
        if (cluster->m_LastPlaybackWallTime != 0.0 && rate != 0.0) {
            const double interval = next - GetClusterMaxPlaybackTime(cluster, false);
            VXW_ASSERT_EXPR(u"interval > 0.0", interval > 0.0, u"Cluster execute inteval is bad.");
            const double step = interval / rate;
            const double wait = step + cluster->m_LastPlaybackWallTime - now;
            if (wait >= kDueWithin) {
                if (waitMilliseconds)
                    *waitMilliseconds = WaitMilliseconds(wait);
                return false;
            }
            cluster->m_LastPlaybackWallTime = PacedStart(cluster->m_LastPlaybackWallTime + step, now, step);
            return true;
        }
    }
    cluster->m_LastPlaybackWallTime = now;
    return true;
}

bool CvxwExecutionEngine::IsClusterReadyForNextIteration(IUnknown* identity, uint32_t* waitMilliseconds)
{
    AssertTaskLocked(u"Task not locked.");
    if (!m_WorkArea || m_WorkArea->ProcessesLoggedData() != S_OK || !(CurrentReasons() & kReasonContinuous))
        return true;
    const CtqComPtr<CvxwEBlock> block = BlockOf(identity);
    if (!block)
        return true;
    CvxwExecutionCluster* cluster = ClusterAt(block->m_ExecutionClusterID);
    if (!cluster)
        return true;
    if (!cluster->m_ReadyForNextIteration)
        cluster->m_ReadyForNextIteration = IsClusterPlaybackTimeReady(cluster, waitMilliseconds);
    return cluster->m_ReadyForNextIteration;
}

void CvxwExecutionEngine::SetPlaybackPassTime(double seconds)
{
    m_PlaybackPassTime = seconds;
}

bool CvxwExecutionEngine::IsOfflineDataReadyForNextIteration(IUnknown* object, uint32_t* waitMilliseconds)
{
    AssertTaskLocked(u"Task not locked.");
    if (!m_WorkArea || m_WorkArea->ProcessesLoggedData() != S_OK)
        return false;
    const CtqComPtr<CvxwEData> data = CvxwEData::FromUnknown(object);
    if (!data)
        return false;
    const double next = data->GetNextIterationTime();
    if (GetMinNextIterationTime() < next)
        return false;
    const double now = m_PlaybackPassTime.load();
    const double last = data->GetLastPlaybackWallTime();
    if (last == 0.0) {
        data->SetLastPlaybackWallTime(now);
        return true;
    }
    double rate = EffectivePlaybackRate();
    if (rate == 0.0) {
        if (!Clusters().empty()) {
            data->SetLastPlaybackWallTime(now);
            return true;
        }
        rate = 1.0;
    }
    const double interval = next - data->GetMaxPlaybackTime();
    VXW_ASSERT_EXPR(u"interval > 0.0", interval > 0.0, u"Cluster execute inteval is bad.");
    const double step = interval / rate;
    const double wait = step + last - now;
    if (wait >= kDueWithin) {
        if (waitMilliseconds)
            *waitMilliseconds = WaitMilliseconds(wait, kLongestDataWait);
        return false;
    }
    data->SetLastPlaybackWallTime(PacedStart(last + step, now, step));
    return true;
}

void CvxwExecutionEngine::SetNextPlaybackPositionOnData(double time)
{
    AssertTaskLocked(u"Task not locked.");
    for (const auto& block : ListedBlocks()) {
        block->m_PlaybackPositionSet = true;
        for (const auto& input : InputsOf(block.get()))
            input->SetNextPlaybackPosition(time);
    }
    if (m_WorkArea)
        m_WorkArea->SetNextPlaybackPosition(time);
}

void CvxwExecutionEngine::SetNextPlaybackPosition(double time, bool start)
{
    // A time that is not a number would pass the end test and poison every later comparison.
    if (!std::isfinite(time))
        time = 0.0;
    if (vxwTraceExecutionFlow())
        VXW_TRACE(u"User set timestamp to: %f, %X", time, static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    if (!m_WorkArea || m_WorkArea->ProcessesLoggedData() != S_OK)
        return;
    CvxwTask* task = GetTask();
    if (!task)
        return;
    task->LockTask();
    // One move at a time; taken inside the task lock, as the page's own moves hold that already.
    CtqSingleLock positionLock(m_PlaybackPositionLock);
    const CtqComPtr<IvxwOfflineDataGroup> active = m_WorkArea->GetActiveLog();
    double end = 0.0;
    CtqComPtr<IvxwLoggedDataGroup> logged;
    if (active &&
        SUCCEEDED(active->QueryInterface(tq::uuidof<IvxwLoggedDataGroup>(), reinterpret_cast<void**>(&logged))) &&
        logged)
        logged->GetMaxDataValue(&end);
    if (time > end)
        time = 0.0;
    SetNextPlaybackPositionOnData(time);
    positionLock.Unlock();
    task->DoModifyExit(0, 0, false);

    if (!start)
        return;
    // The running run takes the new position up at the end of its iteration.
    if (m_Continuous.load() && !m_StopRequested.load())
        return;
    const bool trace = vxwTraceExecutionFlow();
    if (trace)
        VXW_TRACE(u"Starting execution because of timestamp change.");
    if (task->DoModifyEnter(false, true, 250, false, true, false, 0, false))
        task->DoModifyExit(kReasonBlockChanged | kReasonFullRun, 0, true);
    else if (trace)
        VXW_TRACE(u"Not able to start execution because of timestamp change.");
}
