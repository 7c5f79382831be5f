// Writing and loading stream trees: one of many small chunks (the shape of a task blob) and one of
// a few large sub-streams (logged data). Each benchmark times its stream work and, in the same
// iteration, a memcpy of as many bytes; "memcpy_ratio" is the first over the second.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <tqstream/tqstream.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSmallChunks = 2000;
constexpr int kLargeSubStreams = 4;
constexpr ULONG kLargeSize = 4u << 20;
constexpr ULONG kPiece = 64u << 10;

const GUID kType = tq::MakeGuid("6A1D4E10-0C5B-4C33-9F4A-1E0B7F1D0042");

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

// Times the stream work and a memcpy of as many bytes as it handled, and reports both.
class Meter {
public:
    explicit Meter(benchmark::State& state) : m_State(state) {}
    ~Meter()
    {
        m_State.counters["memcpy_ratio"] = m_Memcpy > 0 ? m_Stream / m_Memcpy : 0;
        m_State.SetBytesProcessed(static_cast<int64_t>(m_Bytes));
    }
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;

    template <class Work>
    void Iteration(Work work)
    {
        const auto t0 = Clock::now();
        const size_t bytes = work();
        const auto t1 = Clock::now();
        if (m_From.size() < bytes) {
            m_From.assign(bytes, 0x5A);
            m_To.assign(bytes, 0);
        }
        const auto t2 = Clock::now();
        std::memcpy(m_To.data(), m_From.data(), bytes);
        benchmark::DoNotOptimize(m_To.data());
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        const double stream = std::chrono::duration<double>(t1 - t0).count();
        m_Stream += stream;
        m_Memcpy += std::chrono::duration<double>(t3 - t2).count();
        m_Bytes += bytes;
        m_State.SetIterationTime(stream);
    }

private:
    benchmark::State& m_State;
    double m_Stream = 0;
    double m_Memcpy = 0;
    size_t m_Bytes = 0;
    std::vector<unsigned char> m_From, m_To;
};

std::vector<unsigned char> Detached(CtqMemoryStream* s)
{
    ULONG length = 0;
    BYTE* buffer = s->Detach(&length);
    std::vector<unsigned char> out(buffer, buffer + length);
    HeapFree(GetProcessHeap(), 0, buffer);
    return out;
}

CtqMemoryStream* LoadedCopy(const std::vector<unsigned char>& blob)
{
    void* copy = HeapAlloc(GetProcessHeap(), 0, blob.size());
    std::memcpy(copy, blob.data(), blob.size());
    CtqMemoryStream* s = tqCreateMemoryStream(false);
    s->Attach(copy, static_cast<ULONG>(blob.size()), false);
    return s;
}

// A root with a header and 2000 chunks, each a few numbers, a GUID and a wide string.
std::vector<unsigned char> WriteSmallTree()
{
    CtqMemoryStream* root = tqCreateMemoryStream(false);
    {
        CvxwOutStream out(root, nullptr, 2);
        out << static_cast<uint32_t>(kSmallChunks);
        for (int i = 0; i < kSmallChunks; ++i) {
            CvxwOutChunk chunk(out, ChunkNames()[i].c_str());
            chunk.Out() << static_cast<uint32_t>(i) << 0.5 * i << kType << tq::wstring(u"Block name");
        }
    }
    std::vector<unsigned char> blob = Detached(root);
    root->Release();
    return blob;
}

std::vector<unsigned char> WriteLargeTree(const std::vector<unsigned char>& piece)
{
    CtqMemoryStream* root = tqCreateMemoryStream(false);
    ULONG written = 0;
    root->Write("logs", 4, &written);
    for (int s = 0; s < kLargeSubStreams; ++s) {
        CtqComPtr<ItqStream> sub;
        sub.Attach(CtqStreamBase::CreateSubStream(root, tq::FromUtf8("log" + std::to_string(s)).c_str()));
        for (ULONG at = 0; at < kLargeSize; at += kPiece)
            sub->Write(piece.data(), kPiece, &written);
    }
    std::vector<unsigned char> blob = Detached(root);
    root->Release();
    return blob;
}

void BM_WriteManySmallChunks(benchmark::State& state)
{
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    Meter meter(state);
    for (auto _ : state)
        meter.Iteration([] { return WriteSmallTree().size(); });
}

void BM_LoadManySmallChunks(benchmark::State& state)
{
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    const std::vector<unsigned char> blob = WriteSmallTree();
    Meter meter(state);
    for (auto _ : state) {
        meter.Iteration([&blob] {
            CtqMemoryStream* root = LoadedCopy(blob);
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
            return blob.size();
        });
    }
}

void BM_WriteFewLargeSubStreams(benchmark::State& state)
{
    const std::vector<unsigned char> piece(kPiece, 0x3C);
    Meter meter(state);
    for (auto _ : state)
        meter.Iteration([&piece] { return WriteLargeTree(piece).size(); });
}

void BM_LoadFewLargeSubStreams(benchmark::State& state)
{
    const std::vector<unsigned char> blob = WriteLargeTree(std::vector<unsigned char>(kPiece, 0x3C));
    std::vector<unsigned char> piece(kPiece);
    Meter meter(state);
    for (auto _ : state) {
        meter.Iteration([&] {
            CtqMemoryStream* root = LoadedCopy(blob);
            for (int s = 0; s < kLargeSubStreams; ++s) {
                CtqComPtr<ItqStream> sub;
                sub.Attach(CtqStreamBase::OpenSubStream(root, tq::FromUtf8("log" + std::to_string(s)).c_str()));
                ULONG got = 0;
                for (ULONG at = 0; at < kLargeSize; at += kPiece)
                    sub->Read(piece.data(), kPiece, &got);
                benchmark::DoNotOptimize(piece.data());
            }
            root->Release();
            return blob.size();
        });
    }
}

BENCHMARK(BM_WriteManySmallChunks)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadManySmallChunks)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteFewLargeSubStreams)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFewLargeSubStreams)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
