// Writing and reading the data stream: a plug-in group of 1,000 members, and a data with 100
// converted data (of 100 types the data-stream fuzz target registers in-process), each written
// into a memory stream and read into a new data. "typed_ratio" is that work over writing and
// reading the same field values (names, identities, flags, keys, labels, references, types)
// through the typed writer and reader alone, into one flat stream, measured in the same run.
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "../tests/blockdata/common.h"

void RegisterFuzzDataType(const GUID& type);

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

class Fixture : public blockdata::BlockDataTest {
public:
    void TestBody() override {}
    void Start()
    {
        SetUp();
        producer = Append();
    }
    void Stop()
    {
        for (const auto& data : made)
            data->Cleanup();
        made.clear();
        TearDown();
    }
    CvxwEData* New(const GUID& type, const tq::wstring& name, CvxwEBlock* owner)
    {
        auto* info = dynamic_cast<CvxwEDataInfo*>(Manager()->GetInfoByType(type, false, false));
        if (!info)
            return nullptr;
        CtqComPtr<CvxwEData> data;
        data.Attach(vxwCreateDataObject(info, area->m_SymbolTable, name, owner, nullptr, nullptr, true));
        made.push_back(data);
        return data.get();
    }

    CvxwSymbolTable* Table() { return area->m_SymbolTable; }
    // Ends the task's transaction and opens the next, so that the elements it recorded as changed
    // do not pile up from one iteration to the next.
    void NextTransaction()
    {
        Exit();
        listener.Clear();
        Enter();
    }

    CvxwEBlock* producer = nullptr;
    std::vector<CtqComPtr<CvxwEData>> made;
};

// The field values of a data and of the data in it, through the typed writer alone.
void WriteFields(CvxwOutStream& out, CvxwEData* data)
{
    out << data->GetNameText() << data->m_Id << uint8_t{1} << uint8_t{1};
    out << static_cast<int32_t>(data->m_SubTypes.size()) << data->m_Key << data->m_OriginalDataId << data->m_AlternativeName
        << uint8_t{0};
    for (int32_t reference : data->m_AccumulateReferences)
        out << reference;
    out << data->m_Label << uint8_t{0} << uint8_t{0};
    out << static_cast<int32_t>(data->m_ConvertToData.size());
    for (const auto& [type, converted] : data->m_ConvertToData) {
        out << type;
        WriteFields(out, converted);
    }
    out << int32_t{0} << static_cast<int32_t>(data->m_GroupedData.size());
    for (const auto& member : data->m_GroupedData) {
        out << member->GetTypeGuid();
        WriteFields(out, member);
    }
}

size_t ReadFields(CvxwInStream& in)
{
    tq::wstring name, key, alternative, label;
    GUID id = GUID_NULL, original = GUID_NULL;
    uint8_t flag = 0;
    int32_t count = 0;
    in >> name >> id >> flag >> flag >> count >> key >> original >> alternative >> flag;
    for (int i = 0; i < 4; ++i)
        in >> count;
    in >> label >> flag >> flag;
    size_t total = name.size() + label.size();
    int32_t converted = 0;
    in >> converted;
    for (int32_t i = 0; i < converted; ++i) {
        GUID type = GUID_NULL;
        in >> type;
        total += ReadFields(in);
    }
    int32_t from = 0, members = 0;
    in >> from >> members;
    for (int32_t i = 0; i < members; ++i) {
        GUID type = GUID_NULL;
        in >> type;
        total += ReadFields(in);
    }
    return total;
}

// A data read in an iteration leaves the table with its members and conversions.
void Discard(CvxwSymbolTable* table, CvxwEData* data)
{
    std::vector<CtqComPtr<CvxwEData>> inner;
    {
        CtqSingleLock lock(data->m_DataLock);
        inner = data->m_GroupedData;
        for (const auto& [type, converted] : data->m_ConvertToData)
            inner.push_back(converted);
    }
    for (const auto& member : inner)
        Discard(table, member);
    table->RemoveData(data);
    data->Cleanup();
}

void Measure(benchmark::State& state, Fixture& fixture, CvxwEData* data, const GUID& type)
{
    double work = 0;
    double typed = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        CtqComPtr<ItqStream> s = tqkit::NewStream();
        {
            CvxwOutStream out(s, nullptr, kvxwStreamWriting);
            if (data->Write(out) != S_OK)
                state.SkipWithError("write failed");
        }
        CtqStreamBase::RewindAll(s);
        CvxwEData* read = fixture.New(type, u"", fixture.producer);
        {
            CvxwInStream in(s, nullptr, kvxwStreamReading);
            if (!read || read->Read(in) != S_OK)
                state.SkipWithError("read failed");
        }
        const double took = Seconds(Clock::now() - start);
        work += took;
        state.SetIterationTime(took);

        start = Clock::now();
        CtqComPtr<ItqStream> flat = tqkit::NewStream();
        {
            CvxwOutStream out(flat, nullptr, kvxwStreamWriting);
            WriteFields(out, data);
        }
        CtqStreamBase::RewindAll(flat);
        {
            CvxwInStream in(flat, nullptr, kvxwStreamReading);
            benchmark::DoNotOptimize(ReadFields(in));
        }
        typed += Seconds(Clock::now() - start);

        state.PauseTiming();
        if (read)
            Discard(fixture.Table(), read);
        fixture.made.pop_back();
        fixture.NextTransaction();
        state.ResumeTiming();
    }
    state.counters["typed_ratio"] = typed > 0 ? work / typed : 0;
}

void BM_GroupOf1000Members(benchmark::State& state)
{
    Fixture fixture;
    fixture.Start();
    CvxwEData* group = fixture.New(datakit::kTypePlain, u"Group", fixture.producer);
    for (int i = 0; i < 1000; ++i) {
        CvxwEData* member = fixture.New(datakit::kTypePlain, u"m" + tq::FromUtf8(std::to_string(i)), fixture.producer);
        if (!group || !member || group->DoAddGroupedData(member, false, -1) != S_OK) {
            state.SkipWithError("the group could not be made");
            break;
        }
    }
    if (group)
        Measure(state, fixture, group, datakit::kTypePlain);
    fixture.Stop();
}
BENCHMARK(BM_GroupOf1000Members)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DataWith100Conversions(benchmark::State& state)
{
    Fixture fixture;
    fixture.Start();
    CvxwEData* data = fixture.New(datakit::kTypePlain, u"Source", fixture.producer);
    for (uint32_t i = 0; i < 100 && data; ++i) {
        const GUID type = {0xF0223000 + i, 0x5EED, 0x4D10, {0x9A, 0x23, 0, 0, 0, 0, 0, 1}};
        RegisterFuzzDataType(type);
        CvxwEData* converted = fixture.New(type, u"Source", nullptr);
        if (!converted) {
            state.SkipWithError("the conversions could not be made");
            break;
        }
        converted->m_TypeAliasSource = data;
        data->m_ConvertToData[type] = converted;
    }
    if (data)
        Measure(state, fixture, data, datakit::kTypePlain);
    fixture.Stop();
}
BENCHMARK(BM_DataWith100Conversions)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
