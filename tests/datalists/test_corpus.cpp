// The list reader's fuzz corpus, replayed in every build, and cut and changed forms of written
// lists: no crash, no leak, no read outside the input.
#include <fstream>

#include "common.h"
#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
void RegisterFuzzDataTypes();

using namespace datalists;

namespace {

// The data-stream target's test types, which the list target registers.
constexpr GUID kFuzzDataType = {0xF0222001, 0x5EED, 0x4D10, {0x9A, 0x22, 0, 0, 0, 0, 0, 1}};
constexpr GUID kFuzzOtherType = {0xF0222002, 0x5EED, 0x4D10, {0x9A, 0x22, 0, 0, 0, 0, 0, 2}};

}  // namespace

class DataListCorpusTest : public DataListTest {
protected:
    // Two data of the target's types as a block's list writes them (records in the sub-streams,
    // or inline), a member in the first.
    tqkit::Bytes Stored(DWORD flags)
    {
        RegisterFuzzDataTypes();
        CvxwEData* first = Item(u"First", GUID_NULL, kFuzzDataType);
        CvxwEData* second = Item(u"Second", GUID_NULL, kFuzzOtherType);
        CvxwEData* member = Item(u"Member", GUID_NULL, kFuzzDataType);
        if (!first || !second || !member)
            return {};
        EXPECT_EQ(first->DoAddGroupedData(member, false, -1), S_OK);
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(root, nullptr, kvxwStreamWriting | flags);
            EXPECT_EQ(WriteDataList({first, second}, out, false), S_OK);
        }
        return tqkit::PluginKitTest::Committed(root);
    }
};

TEST_F(DataListCorpusTest, EveryDataListCorpusInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_DATALIST_CORPUS_DIR, 3,
                        [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

TEST_F(DataListCorpusTest, EveryCutAndChangeOfAWrittenListIsHandled)
{
    for (DWORD flags : {DWORD{0}, DWORD{kvxwStreamInline}}) {
        SCOPED_TRACE(flags);
        const tqkit::Bytes good = Stored(flags);
        ASSERT_FALSE(good.empty());
        tqkit::ReplayCutsAndChanges(good, 23, 13, [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
    }
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes).
TEST_F(DataListCorpusTest, DISABLED_WriteDataListCorpusSeeds)
{
    const std::string folder = TQ_DATALIST_CORPUS_DIR;
    std::ofstream(folder + "/empty.bin", std::ios::binary);
    tqkit::WriteCorpusSeeds(folder, "list", Stored(0));
    tqkit::WriteCorpusSeeds(folder, "inline", Stored(kvxwStreamInline));
}
