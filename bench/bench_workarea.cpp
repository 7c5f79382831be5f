// The work area's stream of a page of 200 kit blocks (CvxwWorkArea::Save and Load through memory
// streams), against its block list's own DoWrite and DoRead of the same blocks, measured in the
// same run: the ratio is what the page adds on top of its blocks.
//
// The page: the block-data tests' first page with 200 kit blocks, each named, with an output of
// the data-element tests' type, the previous block's output as its input and a bindable parameter
// bound to it. Save: the page into a new memory stream, against the list into another. Load: the
// page's stream into the same page, against the list's stream into its list, the list emptied
// before each (not timed). Each round times kCalls calls of each side, the side that goes first
// alternating; the figures are the medians over kRounds rounds.
//
// Counters: "page_save_us" and "list_write_us", "page_load_us" and "list_read_us" per call,
// "save_ratio" and "load_ratio" page over list (target: at most 1.2 each).
#include <benchmark/benchmark.h>

#include "workareabench.h"

namespace {

using workareabench::Alternated;
using workareabench::Clock;
using workareabench::Figures;
using workareabench::NewMemoryStream;
using workareabench::PageFixture;

constexpr int kBlocks = 200;
constexpr int kRounds = 15;
constexpr int kCalls = 4;

class Fixture : public PageFixture {
public:
    bool Start() { return PageFixture::Start() && Fill(Page(), kBlocks); }
};

void BM_PageSave(benchmark::State& state)
{
    Fixture fixture;
    if (!fixture.Start()) {
        state.SkipWithError("the page could not be made");
        fixture.Stop();
        return;
    }
    Figures figures(kCalls);
    bool ok = true;
    for (auto _ : state) {
        for (int round = 0; round < kRounds && ok; ++round) {
            Clock::duration page{};
            Clock::duration list{};
            for (int i = 0; i < kCalls && ok; ++i) {
                const CtqComPtr<ItqStream> pageStream = NewMemoryStream();
                const CtqComPtr<ItqStream> listStream = NewMemoryStream();
                ok = Alternated(i + round, page, list,
                                [&] {
                                    CvxwOutStream out(pageStream, nullptr, kvxwStreamWriting);
                                    return fixture.Page()->Save(out);
                                },
                                [&] {
                                    CvxwOutStream out(listStream, nullptr, kvxwStreamWriting);
                                    return fixture.List()->DoWrite(out);
                                });
            }
            figures.Add(page, list);
        }
    }
    fixture.Stop();
    if (!ok) {
        state.SkipWithError("a save failed");
        return;
    }
    figures.Report(state, "page_save_us", "list_write_us", "save_ratio");
}

void BM_PageLoad(benchmark::State& state)
{
    Fixture fixture;
    if (!fixture.Start()) {
        state.SkipWithError("the page could not be made");
        fixture.Stop();
        return;
    }
    const CtqComPtr<ItqStream> pageStream = NewMemoryStream();
    const CtqComPtr<ItqStream> listStream = NewMemoryStream();
    bool ok = false;
    {
        CvxwOutStream page(pageStream, nullptr, kvxwStreamWriting);
        CvxwOutStream list(listStream, nullptr, kvxwStreamWriting);
        ok = SUCCEEDED(fixture.Page()->Save(page)) && SUCCEEDED(fixture.List()->DoWrite(list));
    }
    // The page's own blocks were written: it reads them back itself, into an empty list.
    CvxwWorkArea* into = fixture.Page();
    into->m_BlockList->Clear();
    fixture.ClearHints();
    Figures figures(kCalls);
    for (auto _ : state) {
        for (int round = 0; round < kRounds && ok; ++round) {
            Clock::duration page{};
            Clock::duration list{};
            for (int i = 0; i < kCalls && ok; ++i) {
                ok = Alternated(i + round, page, list,
                                [&] {
                                    CtqStreamBase::RewindAll(pageStream);
                                    CvxwInStream in(pageStream, nullptr, kvxwStreamReading);
                                    return into->Load(in);
                                },
                                [&] {
                                    CtqStreamBase::RewindAll(listStream);
                                    CvxwInStream in(listStream, nullptr, kvxwStreamReading);
                                    return into->m_BlockList->DoRead(in);
                                },
                                [&] {
                                    const bool whole = into->m_BlockList->GetCount() == static_cast<size_t>(kBlocks);
                                    into->m_BlockList->Clear();
                                    fixture.ClearHints();
                                    return whole;
                                });
            }
            figures.Add(page, list);
        }
    }
    fixture.Stop();
    if (!ok) {
        state.SkipWithError("a load failed");
        return;
    }
    figures.Report(state, "page_load_us", "list_read_us", "load_ratio");
}

BENCHMARK(BM_PageSave)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PageLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
