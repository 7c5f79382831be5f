// The tool reader's fuzz target over its committed corpus and over every cut and change of a
// whole tool's stream: nothing crashes, escapes or reads past the input.
#include <fstream>

#include "common.h"
#include "kit/corpus.h"

extern "C" int ToolFuzzTestOneInput(const uint8_t* data, size_t size);
CTQComObject<CvxwETool>* CreateFuzzTool();

using namespace tooltest;

namespace {

// A tool of the target with every chunk: flags, two sub-tools and view data.
tqkit::Bytes FuzzToolStream()
{
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    Tool tool, first, second;
    tool.Attach(CreateFuzzTool());
    first.Attach(CreateFuzzTool());
    second.Attach(CreateFuzzTool());
    tool->SetUserName(u"Fuzz tool");
    tool->SetHidden(1);
    tool->AddSubTool(first->GetUnknown());
    tool->AddSubTool(second->GetUnknown());
    tool->m_ViewData.Attach(tqCreateMemoryStream(false));
    const unsigned char data[] = {1, 2, 3, 4, 5, 6, 7, 8};
    ULONG done = 0;
    tool->m_ViewData->Write(data, sizeof data, &done);
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, kvxwStreamWriting);
        EXPECT_EQ(tool->Write(out), S_OK);
    }
    return tqkit::PluginKitTest::Committed(root);
}

}  // namespace

TEST_F(ToolTest, TheCorpusOfTheToolReaderReadsWithoutHarm)
{
    tqkit::ReplayCorpus(TQ_TOOL_CORPUS_DIR, 4, [](const tqkit::Bytes& bytes) {
        tqkit::RunFuzzTarget(&ToolFuzzTestOneInput, bytes);
    });
}

TEST_F(ToolTest, EveryCutAndChangeOfAWrittenToolReadsWithoutHarm)
{
    const tqkit::Bytes good = FuzzToolStream();
    tqkit::ReplayCutsAndChanges(good, 7, 5, [](const tqkit::Bytes& bytes) {
        tqkit::RunFuzzTarget(&ToolFuzzTestOneInput, bytes);
    });
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes).
TEST_F(ToolTest, DISABLED_WriteToolCorpusSeeds)
{
    const std::string folder = TQ_TOOL_CORPUS_DIR;
    std::ofstream(folder + "/empty.bin", std::ios::binary);
    tqkit::WriteCorpusSeeds(folder, "tool", FuzzToolStream());
    // The element base's fields alone: no chunk of the tool's.
    Tool bare;
    bare.Attach(CreateFuzzTool());
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, kvxwStreamWriting);
        EXPECT_EQ(bare->CvxwEBase::Write(out), S_OK);
    }
    tqkit::WriteCorpusSeeds(folder, "nochunk", tqkit::PluginKitTest::Committed(root));
}
