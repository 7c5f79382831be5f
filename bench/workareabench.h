// What the work-area benchmarks share: the block-stream tests' task with pages of chained kit
// blocks, and the timing of two sides of a comparison call by call, the side that goes first
// alternating, with the medians of the rounds as the figures.
//
// A page's blocks: kit blocks, each named, with an output of the data-element tests' type, the
// previous block's output as its input and a bindable parameter bound to it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/blockstream/common.h"
#include "benchsupport.h"

namespace workareabench {

using Clock = std::chrono::steady_clock;

inline double Microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

inline CtqComPtr<ItqStream> NewMemoryStream()
{
    CtqComPtr<ItqStream> stream;
    stream.Attach(static_cast<ItqStream*>(tqCreateMemoryStream(false)));
    return stream;
}

class PageFixture : public blockstream::BlockStreamTest {
public:
    void TestBody() override {}
    // The task and its first page; false when they could not be made.
    bool Start()
    {
        SetUp();
        return !HasFatalFailure();
    }
    // The chained blocks appended to the page, their names and outputs numbered after the prefix;
    // the hints of their making dropped. False when one could not be made.
    bool Fill(CvxwWorkArea* page, int blocks, const tq::wstring& prefix = tq::wstring())
    {
        CvxwEData* previous = nullptr;
        for (int i = 0; i < blocks; ++i) {
            const blocks::Block made = vxwRunCreateBlockJob(Info(blocks::kFull), page);
            if (!made)
                return false;
            page->m_BlockList->Insert(page->m_BlockList->GetLastBlock(), made);
            CvxwEBlock* block = made.get();
            const tq::wstring index = prefix + tq::FromUtf8(std::to_string(i));
            block->SetNameRaw((u"Step " + index).c_str());
            CvxwEData* output = Output(block, u"out" + index);
            if (!output)
                return false;
            if (previous) {
                Declare(block, {previous});
                if (FAILED(Bindable(block, u"Gain")->SetBoundData(AsEData(previous))))
                    return false;
            }
            previous = output;
        }
        listener.Clear();
        return true;
    }
    // The first page emptied, then the task and its plug-ins gone.
    void Stop()
    {
        list->Clear();
        listener.Clear();
        TearDown();
    }
    void ClearHints() { listener.Clear(); }
    CvxwWorkArea* Page() { return area.get(); }
    CvxwBlockList* List() { return list; }
};

// The time of one call, added to the total; false when it failed.
template <class Call>
bool Timed(Clock::duration& total, Call call)
{
    const Clock::time_point start = Clock::now();
    const HRESULT hr = call();
    total += Clock::now() - start;
    return SUCCEEDED(hr);
}

// One call of each side, timed into its total: the measured side first on even turns, the base
// first on odd ones, so that neither always meets the allocator just after the other's streams
// went. The check runs untimed after each call; false when a call or a check failed.
template <class Measured, class Base, class Check>
bool Alternated(int turn, Clock::duration& measuredTotal, Clock::duration& baseTotal, Measured measured, Base base,
                Check check)
{
    if (turn % 2 == 0)
        return Timed(measuredTotal, measured) && check() && Timed(baseTotal, base) && check();
    return Timed(baseTotal, base) && check() && Timed(measuredTotal, measured) && check();
}
template <class Measured, class Base>
bool Alternated(int turn, Clock::duration& measuredTotal, Clock::duration& baseTotal, Measured measured, Base base)
{
    return Alternated(turn, measuredTotal, baseTotal, measured, base, [] { return true; });
}

// Each round's time per call of both sides; reported as their medians and the ratio of those.
struct Figures {
    explicit Figures(int callsPerRound) : calls(callsPerRound) {}
    int calls;
    std::vector<double> measured;
    std::vector<double> base;
    void Add(Clock::duration m, Clock::duration b)
    {
        measured.push_back(Microseconds(m) / calls);
        base.push_back(Microseconds(b) / calls);
    }
    void Report(benchmark::State& state, const char* measuredName, const char* baseName, const char* ratioName) const
    {
        const double m = benchsupport::Percentile(measured, 0.5);
        const double b = benchsupport::Percentile(base, 0.5);
        state.counters[measuredName] = m;
        state.counters[baseName] = b;
        state.counters[ratioName] = b > 0 ? m / b : 0;
    }
};

}  // namespace workareabench
