// The task stream reader's fuzz corpus, replayed in every build, damaged forms of a stored task,
// and the writer of the corpus seeds (run by hand: --gtest_also_run_disabled_tests).
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "common.h"
#include "kit/corpus.h"

#include <Task/Execution/CreateBlockJob.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
void RegisterFuzzBlockTypes();
void RegisterFuzzStyleType();
// The fuzz target's types.
constexpr GUID kFuzzBlockType = {0xF0221001, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
constexpr GUID kFuzzStyleType = {0xF0221003, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 3}};

using namespace persistence;

namespace {

// A task of the fuzz target's style with `blocks` blocks of its block type, saved and committed.
Bytes StoredFuzzTask(int blocks, const std::function<void(Tree&)>& change = nullptr)
{
    RegisterFuzzBlockTypes();
    RegisterFuzzStyleType();
    CtqComPtr<CTQComObject<CvxwTask>> task = tqCreateObject<CvxwTask>();
    task->Release();
    CvxwEStyle* style = tqkit::PluginKitTest::Manager()->CreateStyle(task.get(), kFuzzStyleType, true);
    EXPECT_NE(style, nullptr);
    if (!style)
        return Bytes();
    task->SetActiveStyle(style);
    static_cast<IvxwEStyle7*>(style)->Release();
    EXPECT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false));
    CvxwWorkArea* area = task->GetActiveWorkAreaObject();
    auto* info = dynamic_cast<CvxwEBlockInfo*>(tqkit::PluginKitTest::Manager()->GetInfoByType(kFuzzBlockType, false, true));
    for (int i = 0; i < blocks; ++i) {
        CtqComPtr<CTQComObject<CvxwEBlock>> block = vxwRunCreateBlockJob(info, area);
        EXPECT_TRUE(block);
        if (block)
            area->m_BlockList->Insert(area->m_BlockList->GetLastBlock(), block);
    }
    task->m_StateText = u"Fuzz";
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    EXPECT_EQ(task->Save(root, u"Seed", 0, 0), S_OK);
    task->DoModifyExit(0, 0, true);
    task->SetActiveStyle(nullptr);
    const Bytes saved = blocks::AllBytes(root);
    if (!change)
        return saved;
    Tree tree = blocks::Capture(tqkit::PluginKitTest::Loaded(saved));
    change(tree);
    CtqComPtr<ItqStream> changed = blocks::Build(tree);
    CtqComPtr<CtqMemoryStream> copy;
    copy.Attach(tqCreateMemoryStream(false));
    CtqStreamBase::CopyTo(changed, copy);
    return tqkit::PluginKitTest::Committed(copy);
}

// A seed read into a task of the fuzz style: the load's result and the blocks it left.
std::pair<HRESULT, size_t> LoadFuzzTask(const Bytes& bytes)
{
    RegisterFuzzStyleType();
    CtqComPtr<CTQComObject<CvxwTask>> task = tqCreateObject<CvxwTask>();
    task->Release();
    CvxwEStyle* style = tqkit::PluginKitTest::Manager()->CreateStyle(task.get(), kFuzzStyleType, true);
    if (!style)
        return {E_UNEXPECTED, 0};
    task->SetActiveStyle(style);
    static_cast<IvxwEStyle7*>(style)->Release();
    EXPECT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false));
    CtqComPtr<CtqMemoryStream> stream = tqkit::PluginKitTest::Loaded(bytes);
    HRESULT hr = E_FAIL;
    {
        CvxwInStream in(stream, nullptr, 0x41);
        hr = task->DoLoad(in, false);
    }
    const size_t count = task->GetCurrentBlockList() ? task->GetCurrentBlockList()->GetCount() : 0;
    task->DoModifyExit(0, 0, true);
    task->SetActiveStyle(nullptr);
    return {hr, count};
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(PersistenceTest, TheCorpusSeedsReadAsTheyWereWritten)
{
    RegisterFuzzBlockTypes();
    const std::string folder = TQ_TASKSTREAM_CORPUS_DIR;
    struct Case {
        const char* file;
        HRESULT result;
        size_t blocks;
    };
    // Without "vxwCore:4.0.0" the reader expects the in-use list inline, which this style never
    // wrote there.
    const Case cases[] = {{"empty.bin", S_OK, 0}, {"two_blocks.bin", S_OK, 2}, {"version_6_0_0.bin", S_OK, 1},
                          {"no_core_chunk.bin", E_FAIL, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto [hr, count] = LoadFuzzTask(ReadFile(folder + "/" + c.file));
        EXPECT_EQ(hr, c.result);
        EXPECT_EQ(count, c.blocks);
    }
}

TEST_F(PersistenceTest, EveryTaskStreamCorpusInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_TASKSTREAM_CORPUS_DIR, 4,
                        [](const Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

TEST_F(PersistenceTest, DamagedTaskStreamsLeaveAWholeTask)
{
    const Bytes good = StoredFuzzTask(2);
    ASSERT_FALSE(good.empty());
    tqkit::ReplayCutsAndChanges(good, 97, 61, [](const Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

TEST_F(PersistenceTest, DISABLED_WriteTaskStreamCorpusSeeds)
{
    const std::string folder = TQ_TASKSTREAM_CORPUS_DIR;
    mkdir(folder.c_str(), 0755);
    tqkit::WriteCorpusSeeds(folder, "empty", StoredFuzzTask(0));
    tqkit::WriteCorpusSeeds(folder, "two_blocks", StoredFuzzTask(2));
    tqkit::WriteCorpusSeeds(folder, "no_core_chunk", StoredFuzzTask(1, [](Tree& t) {
        t.children.erase(std::remove_if(t.children.begin(), t.children.end(),
                                        [](const auto& e) { return e.first == "vxwCore:4.0.0"; }),
                         t.children.end());
    }));
    tqkit::WriteCorpusSeeds(folder, "version_6_0_0", StoredFuzzTask(1, [](Tree& t) {
        const Bytes v = U32(6) + U32(0) + U32(0);
        std::copy(v.begin(), v.end(), t.own.begin() + 1);
    }));
}
