// The block-stream reader's fuzz corpus, replayed in every build, and cut and changed forms of a
// written block: no crash, no leak, no read outside the input.
#include <fstream>

#include "common.h"
#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
void RegisterFuzzBlockTypes();

using namespace blockstream;

namespace {

constexpr GUID kFuzzBlockType = {0xF0221001, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};

// A block of the fuzz target's type with a delay, a description and two inputs, written.
tqkit::Bytes Stored(CvxwWorkArea* area, DWORD mode)
{
    RegisterFuzzBlockTypes();
    auto* info = dynamic_cast<CvxwEBlockInfo*>(tqkit::PluginKitTest::Manager()->GetInfoByType(kFuzzBlockType, false, true));
    CtqComPtr<CTQComObject<CvxwEBlock>> block = vxwRunCreateBlockJob(info, area);
    EXPECT_TRUE(block);
    if (!block)
        return {};
    block->m_PreDelay = 3;
    block->m_UserDescription = u"described";
    const GUID types[] = {kFuzzBlockType};
    block->BeginUpdateInUseData();
    block->DataIsInput(nullptr, kFuzzBlockType, true, 1, types, true, u"tip", u"name", -1);
    block->DataIsInput(nullptr, GUID_NULL, false, 0, nullptr, false, u"", u"", -1);
    block->EndUpdateInUseData(true);
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, kvxwStreamWriting | mode);
        EXPECT_EQ(block->Write(out), S_OK);
    }
    block->Cleanup();
    return tqkit::PluginKitTest::Committed(root);
}

}  // namespace

TEST_F(BlockStreamTest, EveryBlockStreamCorpusInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_BLOCKSTREAM_CORPUS_DIR, 3,
                        [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

TEST_F(BlockStreamTest, EveryCutAndChangeOfAWrittenBlockIsHandled)
{
    const tqkit::Bytes good = Stored(area, 0);
    tqkit::ReplayCutsAndChanges(good, 5, 3, [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes).
TEST_F(BlockStreamTest, DISABLED_WriteBlockStreamCorpusSeeds)
{
    const std::string folder = TQ_BLOCKSTREAM_CORPUS_DIR;
    std::ofstream(folder + "/empty.bin", std::ios::binary);
    tqkit::WriteCorpusSeeds(folder, "block", Stored(area, 0));
    tqkit::WriteCorpusSeeds(folder, "inline", Stored(area, kvxwStreamInline));
}
