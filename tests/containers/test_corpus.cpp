// The container reference readers' fuzz corpus, replayed in every build, and cut and changed forms
// of written references: no crash, no leak, no value followed that no live data has.
#include <fstream>

#include "../blocks/common.h"
#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

using namespace blocks;

namespace {

const GUID kSomeId = {0xAABBCCDD, 0x1122, 0x3344, {1, 2, 3, 4, 5, 6, 7, 8}};

Bytes I32(int32_t v)
{
    return U32(static_cast<uint32_t>(v));
}

std::vector<std::pair<const char*, Bytes>> Seeds()
{
    const Bytes old = Bytes{0} + U32(4) + U32(7) + U32(9);
    return {
        {"positions.bin", Header() + I32(0) + I32(0) + Header() + I32(1) + I32(7) + Header() + I32(-1) + I32(-1)},
        {"far.bin", Header() + I32(INT32_MAX) + I32(0) + Header() + I32(0) + I32(INT32_MIN)},
        {"ids.bin", Header() + Guid(GUID_NULL) + Header() + Guid(kSomeId) + old + Guid(kSomeId)},
        {"snapshot.bin", Header() + U32(0x12345678) + U32(0x7F00) + Header() + U32(0) + U32(0)},
        {"swapped.bin", Bytes{1} + U32(0x07000000) + U32(0) + U32(0x1E000000) + I32(0x01000000) + I32(0)},
    };
}

}  // namespace

TEST(ContainerReferenceCorpus, EveryCorpusInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_CONTAINERREFERENCE_CORPUS_DIR, 5,
                        [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

TEST(ContainerReferenceCorpus, EveryCutAndChangeOfWrittenReferencesIsHandled)
{
    for (const auto& seed : Seeds())
        tqkit::ReplayCutsAndChanges(seed.second, 5, 3,
                                    [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes).
TEST(ContainerReferenceCorpus, DISABLED_WriteSeeds)
{
    const std::string folder = TQ_CONTAINERREFERENCE_CORPUS_DIR;
    std::ofstream(folder + "/empty.bin", std::ios::binary);
    for (const auto& seed : Seeds())
        tqkit::WriteCorpusSeeds(folder, std::string(seed.first).substr(0, std::string(seed.first).size() - 4),
                                seed.second);
}
