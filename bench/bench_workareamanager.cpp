// The work-area manager's part of the task stream for a task of 10 pages of 50 kit blocks each
// (CvxwWorkAreaManager::Write and Read through memory streams), against the pages' own
// CvxwWorkArea::Save and Load of the same pages, measured in the same run: the ratio is what the
// manager's framing (its info part, the page parts, the active page switched per page, the page
// made for the time of a read) adds on top of its pages.
//
// The task: the block-stream tests' task under a kit style made to keep several pages; its own
// first page and nine more, each with 50 chained blocks as in the work area's benchmark. Write:
// the manager into a new memory stream, against every page into a new stream of its own. Before
// the timing the page parts the manager wrote are checked to be the pages' own streams, so that
// both sides write the same. Read: the manager's stream into the same pages, against every page's
// own stream into it, the pages emptied before each (not timed). Each round times kCalls calls of
// each side, the side that goes first alternating; the figures are the medians over kRounds
// rounds.
//
// Counters: "manager_write_us" and "pages_save_us", "manager_read_us" and "pages_load_us" per
// call, "write_ratio" and "read_ratio" manager over pages (target: at most 1.1 each).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <Task/Styles/EStyle.h>

#include "kit/kitstyle.h"
#include "workareabench.h"

namespace {

using workareabench::Alternated;
using workareabench::Clock;
using workareabench::Figures;
using workareabench::NewMemoryStream;
using workareabench::PageFixture;
using Area = CvxwWorkAreaManager::Area;
using Stream = CtqComPtr<ItqStream>;

// A kit style of the benchmark's own.
constexpr GUID kPagedStyle = {0x57E1EDA7, 0x00B1, 0x4A11, {0x80, 0, 0, 0, 0, 0, 0, 0xB1}};

constexpr int kPages = 10;
constexpr int kBlocks = 50;
constexpr int kRounds = 15;
constexpr int kCalls = 4;

const blocks::Tree* ChildOf(const blocks::Tree& tree, const std::string& name)
{
    for (const auto& [childName, child] : tree.children)
        if (childName == name)
            return &child;
    return nullptr;
}

class Fixture : public PageFixture {
public:
    tqkit::Scenario KitScenario() override
    {
        tqkit::Scenario scenario = blocks::KitBlockTypes();
        tqkit::TypeDesc style;
        style.tag = "Y";
        style.kind = tqkit::Kind::Style;
        style.type = kPagedStyle;
        style.name = u"Paged";
        scenario.Type(style);
        return scenario;
    }
    bool Start()
    {
        if (!PageFixture::Start())
            return false;
        CvxwEStyle* made = Manager()->CreateStyle(task.get(), kPagedStyle, false);
        if (!made)
            return false;
        task->SetActiveStyle(made);
        static_cast<IvxwEStyle7*>(made)->Release();
        CtqComPtr<IvxwKitStyleControl> control;
        const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
        if (style && style->m_PluginObject)
            style->m_PluginObject->QueryInterface(IID_IvxwKitStyleControl, reinterpret_cast<void**>(&control));
        if (!control || FAILED(control->SetAnswer("UsesUniqueDataNames", S_OK)) || !Areas()->WorkAreasSupported())
            return false;
        pages.push_back(area);
        for (int i = 1; i < kPages; ++i)
            pages.push_back(Areas()->CreateWorkArea(u"P" + tq::FromUtf8(std::to_string(i)), u"", false));
        for (int i = 0; i < kPages; ++i)
            if (!Fill(pages[i].get(), kBlocks, u"P" + tq::FromUtf8(std::to_string(i)) + u"."))
                return false;
        return true;
    }
    void Stop()
    {
        Empty();
        pages.clear();
        if (task)
            task->SetActiveStyle(nullptr);
        PageFixture::Stop();
    }
    CvxwWorkAreaManager* Areas() { return task->GetWorkAreaManager(); }
    // The manager's read; what it throws as its code.
    HRESULT Read(ItqStream* from)
    {
        CtqStreamBase::RewindAll(from);
        try {
            CvxwInStream in(from, nullptr, kvxwStreamReading);
            return Areas()->Read(in);
        } catch (HRESULT code) {
            return code;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT SavePages(const std::vector<Stream>& into)
    {
        HRESULT hr = S_OK;
        for (size_t i = 0; i < pages.size() && SUCCEEDED(hr); ++i) {
            CvxwOutStream out(into[i], nullptr, kvxwStreamWriting);
            hr = pages[i]->Save(out);
        }
        return hr;
    }
    HRESULT LoadPages(const std::vector<Stream>& from)
    {
        HRESULT hr = S_OK;
        for (size_t i = 0; i < pages.size() && SUCCEEDED(hr); ++i) {
            CtqStreamBase::RewindAll(from[i]);
            CvxwInStream in(from[i], nullptr, kvxwStreamReading);
            hr = pages[i]->Load(in);
        }
        return hr;
    }
    // Whether the manager lists the same pages in order, each with its blocks.
    bool Whole()
    {
        bool whole = Areas()->GetWorkAreaCount() == pages.size();
        for (size_t i = 0; i < pages.size() && whole; ++i)
            whole = Areas()->GetWorkArea(i).get() == pages[i].get() &&
                    pages[i]->m_BlockList->GetCount() == static_cast<size_t>(kBlocks);
        return whole;
    }
    void Empty()
    {
        for (const Area& page : pages)
            page->m_BlockList->Clear();
        ClearHints();
    }
    std::vector<Area> pages;
};

std::vector<Stream> NewPageStreams()
{
    std::vector<Stream> streams;
    for (int i = 0; i < kPages; ++i)
        streams.push_back(NewMemoryStream());
    return streams;
}

// Whether the page parts the manager wrote are the pages' own streams.
bool SameParts(Fixture& fixture)
{
    const Stream manager = NewMemoryStream();
    const std::vector<Stream> pages = NewPageStreams();
    {
        CvxwOutStream out(manager, nullptr, kvxwStreamWriting);
        if (FAILED(fixture.Areas()->Write(out)) || FAILED(fixture.SavePages(pages)))
            return false;
    }
    CtqStreamBase::RewindAll(manager);
    const blocks::Tree written = blocks::Capture(manager);
    const blocks::Tree* info = ChildOf(written, "vxwWorkAreaInfo");
    bool same = info != nullptr;
    for (int i = 0; i < kPages && same; ++i) {
        CtqStreamBase::RewindAll(pages[i]);
        const blocks::Tree* part = ChildOf(*info, "vxwWorkArea:" + std::to_string(i));
        same = part && *part == blocks::Capture(pages[i]);
    }
    return same;
}

void BM_ManagerWrite(benchmark::State& state)
{
    Fixture fixture;
    if (!fixture.Start()) {
        state.SkipWithError("the pages could not be made");
        fixture.Stop();
        return;
    }
    if (!SameParts(fixture)) {
        state.SkipWithError("the manager's page parts are not the pages' own streams");
        fixture.Stop();
        return;
    }
    Figures figures(kCalls);
    bool ok = true;
    for (auto _ : state) {
        for (int round = 0; round < kRounds && ok; ++round) {
            Clock::duration manager{};
            Clock::duration pages{};
            for (int i = 0; i < kCalls && ok; ++i) {
                const Stream managerStream = NewMemoryStream();
                const std::vector<Stream> pageStreams = NewPageStreams();
                ok = Alternated(i + round, manager, pages,
                                [&] {
                                    CvxwOutStream out(managerStream, nullptr, kvxwStreamWriting);
                                    return fixture.Areas()->Write(out);
                                },
                                [&] { return fixture.SavePages(pageStreams); });
            }
            figures.Add(manager, pages);
        }
    }
    fixture.Stop();
    if (!ok) {
        state.SkipWithError("a write failed");
        return;
    }
    figures.Report(state, "manager_write_us", "pages_save_us", "write_ratio");
}

void BM_ManagerRead(benchmark::State& state)
{
    Fixture fixture;
    if (!fixture.Start()) {
        state.SkipWithError("the pages could not be made");
        fixture.Stop();
        return;
    }
    const Stream managerStream = NewMemoryStream();
    const std::vector<Stream> pageStreams = NewPageStreams();
    bool ok = false;
    {
        CvxwOutStream out(managerStream, nullptr, kvxwStreamWriting);
        ok = SUCCEEDED(fixture.Areas()->Write(out)) && SUCCEEDED(fixture.SavePages(pageStreams));
    }
    // The pages' own blocks were written: they read them back themselves, into empty lists.
    fixture.Empty();
    Figures figures(kCalls);
    for (auto _ : state) {
        for (int round = 0; round < kRounds && ok; ++round) {
            Clock::duration manager{};
            Clock::duration pages{};
            for (int i = 0; i < kCalls && ok; ++i) {
                ok = Alternated(
                    i + round, manager, pages, [&] { return fixture.Read(managerStream); },
                    [&] { return fixture.LoadPages(pageStreams); },
                    [&] {
                        const bool whole = fixture.Whole();
                        fixture.Empty();
                        return whole;
                    });
            }
            figures.Add(manager, pages);
        }
    }
    fixture.Stop();
    if (!ok) {
        state.SkipWithError("a read failed");
        return;
    }
    figures.Report(state, "manager_read_us", "pages_load_us", "read_ratio");
}

BENCHMARK(BM_ManagerWrite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ManagerRead)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
