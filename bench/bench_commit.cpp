// The task manager's commit of a task of about 1 MB against a plain save of the same task into a
// memory stream, measured in the same run.
//
// The task: a new task of the kit's style whose text state holds 340 Ki characters, which every
// save writes (about 1 MB of the blob). Commit: CommitTask with force, so that each iteration
// writes: of a task in no store into its registry entry's committed copy, and of a stored task
// (the local configuration of the store's stand-in) into its store object's blob, with the
// object's and the configuration's commits. Save: CvxwTask::Save of the same task into a new
// memory stream under the task lock, as a commit saves it.
//
// Counters: "blob_kib" the blob's size, "save_us" and "commit_us" per call, "ratio" commit over
// save (target for the committed copy: at most 1.2).
#include <chrono>

#include <benchmark/benchmark.h>

#include "../tests/taskmanager/common.h"
#include "kitbench.h"

namespace {

using Clock = std::chrono::steady_clock;

const GUID kStoredObject = tq::MakeGuid("6C0E2A41-3B5D-4E7F-8A91-B2C3D4E5F601");
constexpr size_t kTextCharacters = 340 * 1024;
constexpr int kRounds = 20;

double Microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

class Fixture : public benchsupport::KitFixture<Fixture, taskmanager::ManagerTest> {
public:
    void Release() override
    {
        unstored = nullptr;
        stored = nullptr;
    }

    void Install()
    {
        unstored = NewTask();
        if (!unstored)
            return;
        Fill(unstored);
        StoreObject(m_Local, kStoredObject, BlobOf(unstored));
        StoreStyle(m_Local, kStoredObject, taskmanager::kStyle);
        CvxwTQIMHolder identity = Stored(kStoredObject);
        stored = CvxwTaskManager::GetManager().GetTask(&identity.record);
        if (stored)
            Fill(stored);
    }
    static void Fill(CvxwTask* task)
    {
        CtqSingleLock lock(task->m_StateTextLock);
        task->m_StateText.assign(kTextCharacters, u'x');
    }

    CtqComPtr<CvxwTask> unstored;
    CtqComPtr<CvxwTask> stored;
};

// The same save as a commit's, into a new memory stream; its length.
ULONG PlainSave(CvxwTask* task)
{
    CtqComPtr<CtqMemoryStream> stream;
    stream.Attach(tqCreateMemoryStream(false));
    task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false);
    task->Save(stream, tq::wstring(), 1, 0x2000);
    task->DoModifyExit(0, 0, false);
    return stream->GetSize();
}

void Commit(benchmark::State& state, bool inStore)
{
    Fixture& fixture = Fixture::Get();
    CvxwTask* task = inStore ? fixture.stored.get() : fixture.unstored.get();
    if (!task) {
        state.SkipWithError("the task could not be made");
        return;
    }
    const CvxwTQIMHolder identity(task);
    CvxwTaskManager& manager = CvxwTaskManager::GetManager();
    Clock::duration save{};
    Clock::duration commit{};
    ULONG size = 0;
    bool committed = true;
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            const Clock::time_point start = Clock::now();
            size = PlainSave(task);
            const Clock::time_point saved = Clock::now();
            committed = manager.CommitTask(identity.Get(), true) && committed;
            const Clock::time_point done = Clock::now();
            save += saved - start;
            commit += done - saved;
        }
    }
    if (!committed)
        state.SkipWithError("a commit failed");
    const double calls = static_cast<double>(state.iterations()) * kRounds;
    state.counters["blob_kib"] = size / 1024.0;
    state.counters["save_us"] = Microseconds(save) / calls;
    state.counters["commit_us"] = Microseconds(commit) / calls;
    state.counters["ratio"] = Microseconds(commit) / Microseconds(save);
}

void BM_CommitToCommittedCopy(benchmark::State& state)
{
    Commit(state, false);
}
void BM_CommitToStore(benchmark::State& state)
{
    Commit(state, true);
}

BENCHMARK(BM_CommitToCommittedCopy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CommitToStore)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunKitBenchmarks<Fixture>(argc, argv);
}
