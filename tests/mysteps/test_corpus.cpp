// The My Steps fuzz target's inputs, replayed in every build: an export file of two steps (one
// with data, one without), cut short at many places and with bytes changed, and the committed
// corpus. No input may crash, leak or read outside itself.
#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

using namespace tqkit;
using namespace mysteps;

namespace {

using Bytes = std::vector<uint8_t>;

void Replay(const Bytes& bytes)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    EXPECT_EQ(LLVMFuzzerTestOneInput(exact.get(), bytes.size()), 0);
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
    const Bytes exported = Exported();
    for (size_t cut = 0; cut < exported.size(); cut += 5) {
        SCOPED_TRACE(cut);
        Replay(Bytes(exported.begin(), exported.begin() + cut));
    }
    for (size_t at = 13; at < exported.size(); at += 7) {
        SCOPED_TRACE(at);
        Bytes changed = exported;
        changed[at] ^= 0xFF;
        Replay(changed);
        for (size_t i = at; i < std::min(changed.size(), at + 4); ++i)
            changed[i] = 0xFF;
        Replay(changed);
    }
}

TEST_F(MyStepsCorpus, TheCommittedCorpusIsHandled)
{
    const std::string folder = TQ_MYSTEPS_CORPUS_DIR;
    // TQ_WRITE_MYSTEPS_CORPUS=1 writes the seeds: the export file and a short cut of it.
    if (std::getenv("TQ_WRITE_MYSTEPS_CORPUS")) {
        const Bytes exported = Exported();
        std::ofstream(folder + "/two_steps.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(exported.data()), static_cast<std::streamsize>(exported.size()));
        std::ofstream(folder + "/two_steps_cut.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(exported.data()), static_cast<std::streamsize>(exported.size() / 2));
    }
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                files.push_back(folder + "/" + e->d_name);
        closedir(dir);
    }
    ASSERT_GE(files.size(), 2u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::ifstream f(file, std::ios::binary);
        Replay(Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
    }
}

}  // namespace
