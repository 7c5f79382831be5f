// The framework's CRC-32 against zlib's crc32 over the same bytes in the same iteration;
// "zlib_ratio" is the framework's time over zlib's (at most 1: at least as fast).
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <Task/Hosting/CRCUtility.h>

namespace {

using Clock = std::chrono::steady_clock;

void Checksum(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i * 131 + 7);
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        uint32_t a = 0;
        vxwGetCRCForBuffer(0, data.data(), static_cast<uint32_t>(size), &a);
        benchmark::DoNotOptimize(a);
        const auto t1 = Clock::now();
        const uLong b = crc32(0, data.data(), static_cast<uInt>(size));
        benchmark::DoNotOptimize(b);
        const auto t2 = Clock::now();
        if (a != b)
            state.SkipWithError("checksums differ");
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["zlib_ratio"] = theirs > 0 ? ours / theirs : 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

}  // namespace

BENCHMARK(Checksum)->Arg(64)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20);

BENCHMARK_MAIN();
