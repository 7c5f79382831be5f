// The offline data reader's fuzz corpus, replayed in every build, and cut and changed forms of a
// written section: no crash, no leak, no read outside the input, and no import that leaves the
// task locked or a transaction open.
#include <fstream>

#include "common.h"
#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
void RegisterFuzzDataTypes();

namespace offlinebatch {
namespace {

// The data-stream target's first test type, which the offline data target registers.
constexpr GUID kFuzzDataType = {0xF0222001, 0x5EED, 0x4D10, {0x9A, 0x22, 0, 0, 0, 0, 0, 1}};

class OfflineCorpusTest : public BatchTest {
protected:
    // The task's offline section as the task's save writes it (the writing bit set, which the
    // test type's data object reads its direction from): a snapshot and a log without data, a
    // snapshot of the kit's data, whose type the target does not know, and a snapshot and a log
    // of data of the test type, whose chunks the target reads whole; committed.
    tqkit::Bytes Stored()
    {
        RegisterFuzzDataTypes();
        EXPECT_TRUE(Enter());
        CvxwEData* first = producer->CreateData(nullptr, &kFuzzDataType, u"f1", u"key:f1", nullptr);
        CvxwEData* second = producer->CreateData(nullptr, &kFuzzDataType, u"f2", u"key:f2", nullptr);
        Exit();
        EXPECT_TRUE(first && second);
        EXPECT_TRUE(Snapshot(u"Snap"));
        EXPECT_TRUE(Log(u"Run"));
        EXPECT_TRUE(Snapshot(u"Kit", {data[0]}));
        EXPECT_TRUE(Snapshot(u"Fuzz", {first, second}));
        EXPECT_TRUE(Log(u"Fuzz run", {first}));
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(root, nullptr, kvxwStreamWriting);
            EXPECT_EQ(manager->Write(out), S_OK);
        }
        return tqkit::PluginKitTest::Committed(root);
    }
};

TEST_F(OfflineCorpusTest, EveryOfflineDataCorpusInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_OFFLINEDATA_CORPUS_DIR, 3,
                        [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

TEST_F(OfflineCorpusTest, EveryCutAndChangeOfAWrittenSectionIsHandled)
{
    const tqkit::Bytes good = Stored();
    ASSERT_FALSE(good.empty());
    // The good input imports whole into an emptied manager.
    Empty();
    {
        CtqComPtr<CtqMemoryStream> over = tqkit::PluginKitTest::Loaded(good);
        ASSERT_EQ(manager->ImportFromStream(over, nullptr, 1, 1, 0), S_OK);
        EXPECT_EQ(GroupNames(), (std::vector<tq::wstring>{u"Snap", u"Run", u"Kit", u"Fuzz", u"Fuzz run"}));
        const auto groups = manager->CopyGroups();
        ASSERT_EQ(groups.size(), 5u);
        EXPECT_EQ(groups[3]->CopyDataList().size(), 2u);
        EXPECT_EQ(groups[4]->CopyDataList().size(), 1u);
    }
    tqkit::ReplayCutsAndChanges(good, 29, 17, [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes).
TEST_F(OfflineCorpusTest, DISABLED_WriteOfflineDataCorpusSeeds)
{
    const std::string folder = TQ_OFFLINEDATA_CORPUS_DIR;
    std::ofstream(folder + "/empty.bin", std::ios::binary);
    tqkit::WriteCorpusSeeds(folder, "section", Stored());
}

}  // namespace
}  // namespace offlinebatch
