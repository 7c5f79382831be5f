// The execution thread pool's hand-off of an asynchronous job against a bare queue: one
// std::mutex, one std::condition_variable and worker threads, measured in the same run.
//
// Handoff: each iteration hands one job to an idle pool thread and one to the bare queue's idle
// worker, and times, for each, the queue-to-start latency (until the job runs) and the round trip
// (until the caller has seen the completion: the completion event for the pool, the condition
// variable for the bare queue). Both sides are warmed up and each iteration begins with the pool
// thread back in its idle wait, so no thread is created in the measured part ("pool_threads"
// stays 1). Counters: the pool's p50 and p99 in microseconds and "*_ratio" as the pool's figure
// over the bare queue's.
//
// Throughput: four producers queue many small jobs; the pool against the bare queue with four
// workers; "throughput_ratio" is the pool's jobs per second over the bare queue's, and
// "pool_threads" the number of threads the pool ran them on.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <windows.h>
#include <tqsim/tqsim.h>

#include <PluginInterface/vxwSupportInterfaces.h>
#include <Task/Execution/ExecutionThreadPool.h>

#include "benchsupport.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

using benchsupport::FunctionJob;
using benchsupport::Percentile;

// The bare queue: one mutex, one condition variable, n workers.
class BareQueue {
public:
    explicit BareQueue(int workers)
    {
        for (int i = 0; i < workers; ++i)
            m_Workers.emplace_back([this] { Work(); });
    }
    ~BareQueue()
    {
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_Stop = true;
        }
        m_Ready.notify_all();
        for (auto& worker : m_Workers)
            worker.join();
    }
    void Push(void (*job)(void*), void* argument)
    {
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_Jobs.push_back({job, argument});
        }
        m_Ready.notify_one();
    }
    // The round trip's completion: the same mutex and condition variable.
    void Complete()
    {
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            ++m_Completed;
        }
        m_Ready.notify_all();
    }
    void WaitCompleted(uint64_t count)
    {
        std::unique_lock<std::mutex> guard(m_Mutex);
        m_Ready.wait(guard, [&] { return m_Completed >= count; });
    }

private:
    struct Job {
        void (*run)(void*);
        void* argument;
    };
    void Work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> guard(m_Mutex);
                m_Ready.wait(guard, [&] { return m_Stop || !m_Jobs.empty(); });
                if (m_Jobs.empty())
                    return;
                job = m_Jobs.front();
                m_Jobs.pop_front();
            }
            job.run(job.argument);
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::deque<Job> m_Jobs;
    uint64_t m_Completed = 0;
    bool m_Stop = false;
    std::vector<std::thread> m_Workers;
};

struct Stamp {
    std::atomic<int64_t> started{0};
    std::atomic<DWORD> thread{0};
    BareQueue* queue = nullptr;
};

int64_t Now()
{
    return Clock::now().time_since_epoch().count();
}

void Handoff(benchmark::State& state)
{
    CvxwExecutionThreadPool* pool = CvxwExecutionThreadPool::GetPool();
    HANDLE completion = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Stamp poolStamp, bareStamp;
    auto* job = new FunctionJob([&] {
        poolStamp.started.store(Now());
        poolStamp.thread.store(GetCurrentThreadId());
    });
    BareQueue bare(1);
    bareStamp.queue = &bare;
    auto bareJob = [](void* p) {
        auto* stamp = static_cast<Stamp*>(p);
        stamp->started.store(Now());
        stamp->queue->Complete();
    };
    std::set<DWORD> threads;
    // Warm up: the pool's thread and the bare worker exist and wait.
    pool->Execute(nullptr, nullptr, job, completion);
    WaitForSingleObject(completion, INFINITE);
    uint64_t bareRounds = 0;
    bare.Push(bareJob, &bareStamp);
    bare.WaitCompleted(++bareRounds);

    std::vector<double> poolStart, poolRound, bareStart, bareRound;
    for (auto _ : state) {
        // Outside the measured part: the pool thread is back in its idle wait.
        tqsim::WaitUntilThreadBlocks(poolStamp.thread.load(), 1000);
        auto t0 = Clock::now();
        pool->Execute(nullptr, nullptr, job, completion);
        WaitForSingleObject(completion, INFINITE);
        auto t1 = Clock::now();
        poolStart.push_back(static_cast<double>(poolStamp.started.load() - t0.time_since_epoch().count()) / 1000.0);
        poolRound.push_back(Micros(t1 - t0));
        threads.insert(poolStamp.thread.load());

        t0 = Clock::now();
        bare.Push(bareJob, &bareStamp);
        bare.WaitCompleted(++bareRounds);
        t1 = Clock::now();
        bareStart.push_back(static_cast<double>(bareStamp.started.load() - t0.time_since_epoch().count()) / 1000.0);
        bareRound.push_back(Micros(t1 - t0));
    }
    static_assert(std::is_same<Clock::duration, std::chrono::nanoseconds>::value, "stamps are nanoseconds");
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    const double ps50 = Percentile(poolStart, 0.5), ps99 = Percentile(poolStart, 0.99);
    const double pr50 = Percentile(poolRound, 0.5), pr99 = Percentile(poolRound, 0.99);
    state.counters["start_p50_us"] = ps50;
    state.counters["start_p99_us"] = ps99;
    state.counters["round_p50_us"] = pr50;
    state.counters["round_p99_us"] = pr99;
    state.counters["start_p50_ratio"] = ratio(ps50, Percentile(bareStart, 0.5));
    state.counters["start_p99_ratio"] = ratio(ps99, Percentile(bareStart, 0.99));
    state.counters["round_p50_ratio"] = ratio(pr50, Percentile(bareRound, 0.5));
    state.counters["round_p99_ratio"] = ratio(pr99, Percentile(bareRound, 0.99));
    state.counters["pool_threads"] = static_cast<double>(threads.size());
    job->Release();
    CloseHandle(completion);
}
BENCHMARK(Handoff)->Iterations(5000)->Unit(benchmark::kMicrosecond);

constexpr int kProducers = 4;

void Throughput(benchmark::State& state)
{
    const int perProducer = static_cast<int>(state.range(0));
    const int64_t total = static_cast<int64_t>(perProducer) * kProducers;
    CvxwExecutionThreadPool* pool = CvxwExecutionThreadPool::GetPool();
    std::atomic<int64_t> poolDone{0};
    static std::atomic<int> threads{0};
    threads.store(0);
    HANDLE allDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    auto* job = new FunctionJob([&] {
        thread_local bool counted = false;
        if (!counted) {
            counted = true;
            ++threads;
        }
        if (poolDone.fetch_add(1) + 1 == total)
            SetEvent(allDone);
    });
    struct BareCount {
        std::atomic<int64_t> done{0};
        int64_t total = 0;
        BareQueue* queue = nullptr;
    } bareCount;
    BareQueue bare(kProducers);
    bareCount.total = total;
    bareCount.queue = &bare;
    auto bareJob = [](void* p) {
        auto* count = static_cast<BareCount*>(p);
        if (count->done.fetch_add(1) + 1 == count->total)
            count->queue->Complete();
    };
    auto produce = [&](auto&& queueOne) {
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&] {
                for (int i = 0; i < perProducer; ++i)
                    queueOne();
            });
        for (auto& producer : producers)
            producer.join();
    };
    // One round unmeasured, so that the pool has its threads.
    produce([&] { pool->Execute(nullptr, nullptr, job, INVALID_HANDLE_VALUE); });
    WaitForSingleObject(allDone, INFINITE);

    double poolSeconds = 0, bareSeconds = 0;
    uint64_t bareRounds = 0;
    for (auto _ : state) {
        poolDone.store(0);
        auto t0 = Clock::now();
        produce([&] { pool->Execute(nullptr, nullptr, job, INVALID_HANDLE_VALUE); });
        WaitForSingleObject(allDone, INFINITE);
        auto t1 = Clock::now();
        poolSeconds += std::chrono::duration<double>(t1 - t0).count();

        bareCount.done.store(0);
        t0 = Clock::now();
        produce([&] { bare.Push(bareJob, &bareCount); });
        bare.WaitCompleted(++bareRounds);
        t1 = Clock::now();
        bareSeconds += std::chrono::duration<double>(t1 - t0).count();
    }
    const double jobs = static_cast<double>(total) * static_cast<double>(state.iterations());
    state.counters["pool_jobs_per_s"] = poolSeconds > 0 ? jobs / poolSeconds : 0;
    state.counters["bare_jobs_per_s"] = bareSeconds > 0 ? jobs / bareSeconds : 0;
    // The pool's threads: as many as jobs ran at once (in the unmeasured round most of them).
    state.counters["pool_threads"] = threads.load();
    state.counters["throughput_ratio"] = poolSeconds > 0 && bareSeconds > 0 ? bareSeconds / poolSeconds : 0;
    job->Release();
    CloseHandle(allDone);
}
BENCHMARK(Throughput)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
