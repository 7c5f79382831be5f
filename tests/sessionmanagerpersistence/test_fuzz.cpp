// The session manager reader's fuzz corpus replayed, and every cut and change of a good input in
// each form, through the fuzz target (its own session item types, registered in-process).
#include <fstream>

#include "common.h"
#include "kit/corpus.h"

extern "C" int SessionManagerFuzzTestOneInput(const uint8_t* data, size_t size);

using namespace smpersist;

namespace {

// The fuzz target's session item types.
constexpr GUID kFuzzA = {0xF0221007, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
constexpr GUID kFuzzB = {0xF0221007, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 2}};
constexpr GUID kId = {0xA1000001, 0x1111, 0x2222, {1, 1, 1, 1, 1, 1, 1, 1}};

const std::vector<Record> kRecords = {{kFuzzA, 0x11111111, kId}, {kFuzzA, 0x22222222, kId}, {kFuzzB, 0x33333333, kId}};

struct Seed {
    const char* name;
    Bytes bytes;
};

std::vector<Seed> Seeds()
{
    return {
        {"plain", WorkAreaStream(PlainChunk(kRecords))},
        {"elements", WorkAreaStream(ElementChunk(kRecords))},
        {"single", SingleStream(kRecords)},
        {"unknown", WorkAreaStream(PlainChunk({{kFuzzA, 1}, {kUnknown, 2}, {kFuzzB, 3}}))},
        {"old", WorkAreaStream(PlainChunk(kRecords, HeaderAt(4, 8, 0)))},
    };
}

}  // namespace

TEST_F(PersistenceTest, TheCorpusOfTheSessionManagerReaderReadsWithoutHarm)
{
    tqkit::ReplayCorpus(TQ_SESSIONMANAGER_CORPUS_DIR, 8, [](const Bytes& bytes) {
        tqkit::RunFuzzTarget(&SessionManagerFuzzTestOneInput, bytes);
    });
}

TEST_F(PersistenceTest, EveryCutAndChangeOfAGoodInputReadsWithoutHarm)
{
    for (const Seed& seed : Seeds()) {
        SCOPED_TRACE(seed.name);
        tqkit::ReplayCutsAndChanges(seed.bytes, 5, 3, [](const Bytes& bytes) {
            tqkit::RunFuzzTarget(&SessionManagerFuzzTestOneInput, bytes);
        });
    }
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes).
TEST_F(PersistenceTest, DISABLED_WriteSessionManagerCorpusSeeds)
{
    const std::string folder = TQ_SESSIONMANAGER_CORPUS_DIR;
    std::ofstream(folder + "/empty.bin", std::ios::binary);
    for (const Seed& seed : Seeds())
        tqkit::WriteCorpusSeeds(folder, seed.name, seed.bytes);
}
