// Writing and loading stream trees: one of many small chunks (the shape of a task blob) and one of
// a few large sub-streams (logged data). Each benchmark times its stream work and, in the same
// iteration, two baselines over the same bytes:
//   "vector_ratio": what a user would write instead, the same names and values in a
//                   std::vector<uint8_t> that grows from empty (with an offset table for the
//                   chunks), or read back out of such a vector into objects of their own;
//   "memcpy_ratio": a memcpy of as many bytes between buffers that are already there.
// Each ratio is the stream's time over the baseline's. Page faults and growth count on both sides
// of the vector baseline; the bytes a load starts from are copied into place before the clock
// starts, on both sides.
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <tqstream/tqstream.h>

namespace {

using Clock = std::chrono::steady_clock;
using Blob = std::vector<uint8_t>;

constexpr int kSmallChunks = 2000;
constexpr int kLargeSubStreams = 4;
constexpr ULONG kLargeSize = 4u << 20;
constexpr ULONG kPiece = 64u << 10;

const GUID kType = tq::MakeGuid("6A1D4E10-0C5B-4C33-9F4A-1E0B7F1D0042");
const char16_t kBlockName[] = u"Block name";

const std::vector<tq::wstring>& ChunkNames()
{
    static const std::vector<tq::wstring> names = [] {
        std::vector<tq::wstring> out;
        for (int i = 0; i < kSmallChunks; ++i)
            out.push_back(u"vxwBlock:" + tq::FromUtf8(std::to_string(i)));
        return out;
    }();
    return names;
}

const std::vector<tq::wstring>& LargeNames()
{
    static const std::vector<tq::wstring> names = [] {
        std::vector<tq::wstring> out;
        for (int i = 0; i < kLargeSubStreams; ++i)
            out.push_back(tq::FromUtf8("log" + std::to_string(i)));
        return out;
    }();
    return names;
}

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Times the stream work, the vector baseline and a memcpy of as many bytes as the stream handled,
// and reports the ratios.
class Meter {
public:
    explicit Meter(benchmark::State& state) : m_State(state) {}
    ~Meter()
    {
        m_State.counters["memcpy_ratio"] = m_Memcpy > 0 ? m_Stream / m_Memcpy : 0;
        m_State.counters["vector_ratio"] = m_Vector > 0 ? m_Stream / m_Vector : 0;
        m_State.SetBytesProcessed(static_cast<int64_t>(m_Bytes));
    }
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;

    template <class Work, class Baseline>
    void Iteration(Work work, Baseline baseline)
    {
        Iteration([] {}, work, [] {}, baseline);
    }

    // Each side's setup runs, untimed, right before that side, so that both find their input in
    // the same state.
    template <class WorkSetup, class Work, class BaselineSetup, class Baseline>
    void Iteration(WorkSetup workSetup, Work work, BaselineSetup baselineSetup, Baseline baseline)
    {
        workSetup();
        const auto t0 = Clock::now();
        const size_t bytes = work();
        const auto t1 = Clock::now();
        baselineSetup();
        const auto tb = Clock::now();
        const size_t baselineBytes = baseline();
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(baselineBytes);
        if (m_From.size() < bytes) {
            m_From.assign(bytes, 0x5A);
            m_To.assign(bytes, 0);
        }
        const auto t3 = Clock::now();
        std::memcpy(m_To.data(), m_From.data(), bytes);
        benchmark::DoNotOptimize(m_To.data());
        benchmark::ClobberMemory();
        const auto t4 = Clock::now();
        const double stream = Seconds(t0, t1);
        m_Stream += stream;
        m_Vector += Seconds(tb, t2);
        m_Memcpy += Seconds(t3, t4);
        m_Bytes += bytes;
        m_State.SetIterationTime(stream);
    }

private:
    benchmark::State& m_State;
    double m_Stream = 0;
    double m_Vector = 0;
    double m_Memcpy = 0;
    size_t m_Bytes = 0;
    Blob m_From, m_To;
};

// ---------------------------------------------------------------------------------------------
// The baseline: values appended to a vector, and read back with a check of what remains.

void Put(Blob& out, const void* bytes, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + n);
}

template <class T>
void PutValue(Blob& out, const T& v)
{
    Put(out, &v, sizeof v);
}

void PutName(Blob& out, const tq::wstring& name)
{
    PutValue(out, static_cast<uint32_t>(name.size()));
    for (char16_t c : name)
        out.push_back(static_cast<uint8_t>(c));
}

class Cursor {
public:
    Cursor(const Blob& blob, size_t at) : m_Blob(blob), m_At(at) {}
    void Get(void* bytes, size_t n)
    {
        if (n > m_Blob.size() - m_At)
            throw std::out_of_range("short");
        std::memcpy(bytes, m_Blob.data() + m_At, n);
        m_At += n;
    }
    template <class T>
    T Value()
    {
        T v;
        Get(&v, sizeof v);
        return v;
    }
    std::string Name()
    {
        const auto n = Value<uint32_t>();
        std::string s(n, '\0');
        Get(s.data(), n);
        return s;
    }

private:
    const Blob& m_Blob;
    size_t m_At;
};

// The chunks as a user would store them: a count, each chunk's name and values, then the offset
// of every chunk.
Blob WriteSmallVector()
{
    Blob out;
    std::vector<uint32_t> offsets;
    PutValue(out, static_cast<uint32_t>(kSmallChunks));
    for (int i = 0; i < kSmallChunks; ++i) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        PutName(out, ChunkNames()[i]);
        PutValue(out, static_cast<uint32_t>(i));
        PutValue(out, 0.5 * i);
        PutValue(out, kType);
        const tq::wstring name(kBlockName);
        PutValue(out, static_cast<uint32_t>(name.size()));
        Put(out, name.data(), name.size() * 2);
    }
    Put(out, offsets.data(), offsets.size() * sizeof(uint32_t));
    return out;
}

size_t LoadSmallVector(const Blob& blob)
{
    Cursor head(blob, 0);
    const auto count = head.Value<uint32_t>();
    if (count > blob.size() / 4)
        throw std::out_of_range("count");
    std::vector<uint32_t> offsets(count);
    Cursor(blob, blob.size() - count * 4).Get(offsets.data(), count * 4);
    for (uint32_t i = 0; i < count; ++i) {
        Cursor in(blob, offsets[i] < blob.size() ? offsets[i] : blob.size());
        const std::string name = in.Name();
        const auto index = in.Value<uint32_t>();
        const auto value = in.Value<double>();
        const auto type = in.Value<GUID>();
        const auto units = in.Value<uint32_t>();
        tq::wstring text(units, u'\0');
        in.Get(text.data(), units * 2);
        benchmark::DoNotOptimize(name.data());
        benchmark::DoNotOptimize(index);
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(type);
        benchmark::DoNotOptimize(text.data());
    }
    return blob.size();
}

// The large sub-streams as a user would store them: a name and a length before each one's bytes.
Blob WriteLargeVector(const Blob& piece)
{
    Blob out;
    Put(out, "logs", 4);
    for (int s = 0; s < kLargeSubStreams; ++s) {
        PutName(out, LargeNames()[s]);
        PutValue(out, kLargeSize);
        for (ULONG at = 0; at < kLargeSize; at += kPiece)
            Put(out, piece.data(), kPiece);
    }
    return out;
}

size_t LoadLargeVector(const Blob& blob, Blob& piece)
{
    Cursor in(blob, 4);
    for (int s = 0; s < kLargeSubStreams; ++s) {
        const std::string name = in.Name();
        benchmark::DoNotOptimize(name.data());
        const auto length = in.Value<uint32_t>();
        for (ULONG at = 0; at < length; at += kPiece)
            in.Get(piece.data(), kPiece);
        benchmark::DoNotOptimize(piece.data());
    }
    return blob.size();
}

// ---------------------------------------------------------------------------------------------
// The streams.

// The root's bytes handed out as the caller's buffer, which it frees.
size_t DetachAndFree(CtqMemoryStream* s)
{
    ULONG length = 0;
    BYTE* buffer = s->Detach(&length);
    benchmark::DoNotOptimize(buffer);
    HeapFree(GetProcessHeap(), 0, buffer);
    return length;
}

Blob Detached(CtqMemoryStream* s)
{
    ULONG length = 0;
    BYTE* buffer = s->Detach(&length);
    Blob out(buffer, buffer + length);
    HeapFree(GetProcessHeap(), 0, buffer);
    return out;
}

// A heap copy of the bytes, as a caller that read them from a file or a registry value has them.
void* HeapCopy(const Blob& blob)
{
    void* copy = HeapAlloc(GetProcessHeap(), 0, blob.size());
    std::memcpy(copy, blob.data(), blob.size());
    return copy;
}

CtqMemoryStream* Loaded(void* copy, size_t size)
{
    CtqMemoryStream* s = tqCreateMemoryStream(false);
    s->Attach(copy, static_cast<ULONG>(size), false);
    return s;
}

// A root with a header and 2000 chunks, each a few numbers, a GUID and a wide string.
CtqMemoryStream* WriteSmallTree()
{
    CtqMemoryStream* root = tqCreateMemoryStream(false);
    {
        CvxwOutStream out(root, nullptr, 2);
        out << static_cast<uint32_t>(kSmallChunks);
        for (int i = 0; i < kSmallChunks; ++i) {
            CvxwOutChunk chunk(out, ChunkNames()[i].c_str());
            chunk.Out() << static_cast<uint32_t>(i) << 0.5 * i << kType << tq::wstring(kBlockName);
        }
    }
    return root;
}

size_t LoadSmallTree(CtqMemoryStream* root, size_t size)
{
    {
        CvxwInStream in(root, nullptr, 1);
        uint32_t count = 0;
        in >> count;
        for (uint32_t i = 0; i < count; ++i) {
            CvxwInChunk chunk(in, ChunkNames()[i].c_str());
            uint32_t index = 0;
            double value = 0;
            GUID type;
            tq::wstring name;
            chunk.In() >> index >> value >> type >> name;
            benchmark::DoNotOptimize(name.data());
        }
    }
    root->Release();
    return size;
}

CtqMemoryStream* WriteLargeTree(const Blob& piece)
{
    CtqMemoryStream* root = tqCreateMemoryStream(false);
    ULONG written = 0;
    root->Write("logs", 4, &written);
    for (int s = 0; s < kLargeSubStreams; ++s) {
        CtqComPtr<ItqStream> sub;
        sub.Attach(CtqStreamBase::CreateSubStream(root, LargeNames()[s].c_str()));
        for (ULONG at = 0; at < kLargeSize; at += kPiece)
            sub->Write(piece.data(), kPiece, &written);
    }
    return root;
}

size_t LoadLargeTree(CtqMemoryStream* root, size_t size, Blob& piece)
{
    for (int s = 0; s < kLargeSubStreams; ++s) {
        CtqComPtr<ItqStream> sub;
        sub.Attach(CtqStreamBase::OpenSubStream(root, LargeNames()[s].c_str()));
        ULONG got = 0;
        for (ULONG at = 0; at < kLargeSize; at += kPiece)
            sub->Read(piece.data(), kPiece, &got);
        benchmark::DoNotOptimize(piece.data());
    }
    root->Release();
    return size;
}

Blob Committed(CtqMemoryStream* root)
{
    Blob blob = Detached(root);
    root->Release();
    return blob;
}

// ---------------------------------------------------------------------------------------------

void BM_WriteManySmallChunks(benchmark::State& state)
{
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    Meter meter(state);
    for (auto _ : state) {
        meter.Iteration(
            [] {
                CtqMemoryStream* root = WriteSmallTree();
                const size_t size = DetachAndFree(root);
                root->Release();
                return size;
            },
            [] { return WriteSmallVector().size(); });
    }
}

void BM_LoadManySmallChunks(benchmark::State& state)
{
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    const Blob blob = Committed(WriteSmallTree());
    const Blob plain = WriteSmallVector();
    Meter meter(state);
    for (auto _ : state) {
        void* copy = nullptr;
        Blob plainCopy;
        meter.Iteration([&] { copy = HeapCopy(blob); },
                        [&] { return LoadSmallTree(Loaded(copy, blob.size()), blob.size()); },
                        [&] { plainCopy = plain; },
                        [&] {
                            const Blob mine = std::move(plainCopy);
                            return LoadSmallVector(mine);
                        });
    }
}

void BM_WriteFewLargeSubStreams(benchmark::State& state)
{
    const Blob piece(kPiece, 0x3C);
    Meter meter(state);
    for (auto _ : state) {
        meter.Iteration(
            [&piece] {
                CtqMemoryStream* root = WriteLargeTree(piece);
                const size_t size = DetachAndFree(root);
                root->Release();
                return size;
            },
            [&piece] { return WriteLargeVector(piece).size(); });
    }
}

void BM_LoadFewLargeSubStreams(benchmark::State& state)
{
    const Blob blob = Committed(WriteLargeTree(Blob(kPiece, 0x3C)));
    const Blob plain = WriteLargeVector(Blob(kPiece, 0x3C));
    Blob piece(kPiece);
    Meter meter(state);
    for (auto _ : state) {
        void* copy = nullptr;
        Blob plainCopy;
        meter.Iteration([&] { copy = HeapCopy(blob); },
                        [&] { return LoadLargeTree(Loaded(copy, blob.size()), blob.size(), piece); },
                        [&] { plainCopy = plain; },
                        [&] {
                            const Blob mine = std::move(plainCopy);
                            return LoadLargeVector(mine, piece);
                        });
    }
}

BENCHMARK(BM_WriteManySmallChunks)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadManySmallChunks)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteFewLargeSubStreams)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFewLargeSubStreams)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Large blocks always come fresh from the system, as in a process that has not freed one of that
// size before: otherwise the C heap raises its threshold after the first free, and whichever side
// runs second finds the pages the other one left.
int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
