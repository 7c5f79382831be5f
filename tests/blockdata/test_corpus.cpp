// The data-reference reader's fuzz corpus, replayed in every build, and cut and changed forms of
// written references: no crash, no leak, no value followed that no live data has.
#include <fstream>

#include "common.h"
#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

using namespace blockdata;

namespace {

Bytes Seed(const std::vector<Bytes>& references)
{
    Bytes out;
    for (const Bytes& r : references)
        out = out + r;
    return out;
}

std::vector<std::pair<const char*, Bytes>> Seeds(const GUID& context)
{
    const Bytes snapshot = Header() + U32(0x12345678) + U32(0x7F00);
    return {
        {"own.bin", Seed({Reference(-1, 0, context), Reference(-1, -1, context)})},
        {"producer.bin", Seed({Reference(0, 0, context), Reference(1, 3, context)})},
        {"external.bin", Seed({Reference(-2, 0, context), Reference(-2, 5, context)})},
        {"offline.bin", Seed({Reference(-3, -1, context) + Guid(context)})},
        {"below.bin", Seed({Reference(-9, 0, context), Reference(INT32_MIN, INT32_MIN, context)})},
        {"snapshot.bin", snapshot},
    };
}

}  // namespace

TEST_F(BlockDataTest, EveryDataReferenceCorpusInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_DATAREFERENCE_CORPUS_DIR, 4,
                        [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

TEST_F(BlockDataTest, EveryCutAndChangeOfWrittenReferencesIsHandled)
{
    for (const auto& seed : Seeds(GUID_NULL))
        tqkit::ReplayCutsAndChanges(seed.second, 5, 3,
                                    [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes). The
// fuzz target's task has a context of its own, so the seeds exercise the readers' refusals.
TEST_F(BlockDataTest, DISABLED_WriteDataReferenceCorpusSeeds)
{
    const std::string folder = TQ_DATAREFERENCE_CORPUS_DIR;
    std::ofstream(folder + "/empty.bin", std::ios::binary);
    for (const auto& seed : Seeds(GUID_NULL))
        tqkit::WriteCorpusSeeds(folder, std::string(seed.first).substr(0, std::string(seed.first).size() - 4),
                                seed.second);
}
