// The My Steps fuzz target's inputs, replayed in every build: an export file of two steps (one
// with data, one without), cut short at many places and with bytes changed, and the committed
// corpus. No input may crash, leak or read outside itself.

#include <cstdlib>

#include "common.h"
#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

using namespace tqkit;
using namespace mysteps;

namespace {

using tqkit::Bytes;

void Replay(const Bytes& bytes)
{
    RunFuzzTarget(LLVMFuzzerTestOneInput, bytes);
}

class MyStepsCorpus : public PluginKitTest {
protected:
    // Two steps as an export file holds them.
    static Bytes Exported()
    {
        InstallBlocks();
        CvxwPluginManager* manager = Manager();
        EXPECT_NE(manager, nullptr);
        AddStep(kBlockA, MakeData(5, u"five"), u"With data")->SetGroup(u"Group/Sub");
        AddStep(kBlockB, nullptr, u"Without data");
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(root, nullptr, 2);
            manager->WriteMyStepList(out, true);
        }
        return Committed(root);
    }
};

TEST_F(MyStepsCorpus, AnExportReadsBackIntoAManagerOfItsOwn)
{
    const Bytes exported = Exported();
    CTQComObject<CvxwPluginManager>* made = nullptr;
    ASSERT_EQ(CTQComObject<CvxwPluginManager>::CreateInstance(&made), S_OK);
    CtqComPtr<IvxwHelper7> hold(static_cast<IvxwHelper7*>(made));
    CtqComPtr<CtqMemoryStream> root = Loaded(exported);
    CvxwInStream in(root, nullptr, 1);
    EXPECT_TRUE(made->ReadMyStepList(in, true));
    ASSERT_EQ(StepNames(made), (std::vector<std::string>{"With data", "Without data"}));
    // No block type is installed there: kept, but without descriptor IDs.
    EXPECT_TRUE(made->m_InfoList.empty());
    CtqComPtr<ItqStream> data;
    EXPECT_EQ(made->m_MySteps[0]->GetData(&data), S_OK);
    EXPECT_EQ(ReadData(data), 5u);
    EXPECT_FALSE(made->m_MySteps[1]->CurrentData());
    Replay(exported);
}

TEST_F(MyStepsCorpus, CutAndChangedFilesAreHandled)
{
    tqkit::ReplayCutsAndChanges(Exported(), 5, 7, Replay);
}

TEST_F(MyStepsCorpus, TheCommittedCorpusIsHandled)
{
    // TQ_WRITE_MYSTEPS_CORPUS=1 writes the seeds: the good input and a short cut of it.
    if (std::getenv("TQ_WRITE_MYSTEPS_CORPUS"))
        tqkit::WriteCorpusSeeds(TQ_MYSTEPS_CORPUS_DIR, "two_steps", Exported());
    tqkit::ReplayCorpus(TQ_MYSTEPS_CORPUS_DIR, 2, Replay);
}

}  // namespace
