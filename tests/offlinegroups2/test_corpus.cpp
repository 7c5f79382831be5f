// The group record reader's fuzz corpus, replayed in every build, and cut and changed forms of
// written records of a snapshot and of a log: no crash, no leak, no read outside the input.
#include <fstream>

#include "common.h"
#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
void RegisterFuzzDataTypes();

namespace offlinegroups {
namespace {

// The data-stream target's first test type, which the group target registers.
constexpr GUID kFuzzDataType = {0xF0222001, 0x5EED, 0x4D10, {0x9A, 0x22, 0, 0, 0, 0, 0, 1}};

class GroupCorpusTest : public GroupTest {
protected:
    // The record of a group with two data of the target's type (the second with a member), as
    // the task's save writes it; committed.
    tqkit::Bytes Stored(bool logged)
    {
        RegisterFuzzDataTypes();
        CvxwEBlock* block = Add("Producer");
        if (!block)
            return {};
        CvxwEData* first = block->CreateData(nullptr, &kFuzzDataType, u"f1", u"key:f1", nullptr);
        CvxwEData* second = block->CreateData(nullptr, &kFuzzDataType, u"f2", u"key:f2", nullptr);
        CvxwEData* member =
            second ? block->CreateData(nullptr, &kFuzzDataType, u"m", u"key:m", static_cast<IvxwEData8*>(second))
                   : nullptr;
        EXPECT_TRUE(first && second && member);
        if (!first || !second || !member)
            return {};
        CtqComPtr<CvxwOfflineDataGroup> group;
        if (logged) {
            auto log = Make<CvxwLoggedDataGroup>(u"Run");
            log->SetLogParameterValue(1.5);
            log->SetLogParameterFlag(1);
            group = log;
        } else {
            group = Make<CvxwSnapshotDataGroup>(u"Snap");
        }
        EXPECT_TRUE(group->DoAddData(first, nullptr, true));
        EXPECT_TRUE(group->DoAddData(second, nullptr, true));
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(root, nullptr, kvxwStreamWriting);
            EXPECT_EQ(group->Write(out), S_OK);
        }
        group->Cleanup();
        return tqkit::PluginKitTest::Committed(root);
    }
};

TEST_F(GroupCorpusTest, EveryGroupRecordCorpusInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_OFFLINEGROUP_CORPUS_DIR, 5,
                        [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

TEST_F(GroupCorpusTest, EveryCutAndChangeOfAWrittenRecordIsHandled)
{
    for (bool logged : {false, true}) {
        SCOPED_TRACE(logged);
        const tqkit::Bytes good = Stored(logged);
        ASSERT_FALSE(good.empty());
        // The good record reads whole, with its data.
        {
            auto group = Make<CvxwLoggedDataGroup>();
            CtqComPtr<CtqMemoryStream> over = tqkit::PluginKitTest::Loaded(good);
            CvxwInStream in(over, nullptr, kvxwStreamReading);
            EXPECT_EQ(group->Read(in), S_OK);
            EXPECT_EQ(group->GetName(), logged ? u"Run" : u"Snap");
            EXPECT_EQ(group->CopyDataList().size(), 2u);
            group->Cleanup();
        }
        tqkit::ReplayCutsAndChanges(good, 19, 11,
                                    [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
    }
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes).
TEST_F(GroupCorpusTest, DISABLED_WriteGroupRecordCorpusSeeds)
{
    const std::string folder = TQ_OFFLINEGROUP_CORPUS_DIR;
    std::ofstream(folder + "/empty.bin", std::ios::binary);
    tqkit::WriteCorpusSeeds(folder, "snapshot", Stored(false));
    tqkit::WriteCorpusSeeds(folder, "log", Stored(true));
}

}  // namespace
}  // namespace offlinegroups
