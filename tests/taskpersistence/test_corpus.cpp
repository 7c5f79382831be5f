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
// The fuzz target's types: its block type, and its styles of one page and of several.
constexpr GUID kFuzzBlockType = {0xF0221001, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
constexpr GUID kFuzzStyleType = {0xF0221003, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 3}};
constexpr GUID kFuzzWorkAreaStyleType = {0xF0221004, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 4}};

using namespace persistence;

namespace {

// A task of the fuzz target's style of that type whose pages have the numbers of blocks of its
// block type (the first page the task's own, made active when its style keeps one page, the page
// at `active` otherwise), saved and committed, its tree changed when asked.
Bytes StoredTask(const GUID& type, const std::vector<int>& pageBlocks, size_t active,
                 const std::function<void(Tree&)>& change)
{
    RegisterFuzzBlockTypes();
    RegisterFuzzStyleType();
    CtqComPtr<CTQComObject<CvxwTask>> task = tqCreateObject<CvxwTask>();
    task->Release();
    CvxwEStyle* style = tqkit::PluginKitTest::Manager()->CreateStyle(task.get(), type, true);
    EXPECT_NE(style, nullptr);
    if (!style)
        return Bytes();
    task->SetActiveStyle(style);
    static_cast<IvxwEStyle7*>(style)->Release();
    EXPECT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false));
    CvxwWorkAreaManager* pages = task->GetWorkAreaManager();
    while (pages->GetWorkAreaCount() < pageBlocks.size())
        pages->CreateWorkArea(u"Page", u"", false);
    auto* info = dynamic_cast<CvxwEBlockInfo*>(tqkit::PluginKitTest::Manager()->GetInfoByType(kFuzzBlockType, false, true));
    for (size_t p = 0; p < pageBlocks.size(); ++p) {
        const CvxwWorkAreaManager::Area area = pages->GetWorkArea(p);
        for (int i = 0; i < pageBlocks[p]; ++i) {
            CtqComPtr<CTQComObject<CvxwEBlock>> block = vxwRunCreateBlockJob(info, area.get());
            EXPECT_TRUE(block);
            if (block)
                area->m_BlockList->Insert(area->m_BlockList->GetLastBlock(), block);
        }
    }
    if (pageBlocks.size() > 1) {
        EXPECT_EQ(pages->SetActiveWorkArea(pages->GetWorkArea(active).get()), S_OK);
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

// A task of the style of one page with `blocks` blocks.
Bytes StoredFuzzTask(int blocks, const std::function<void(Tree&)>& change = nullptr)
{
    return StoredTask(kFuzzStyleType, {blocks}, 0, change);
}

// A task of the style of several pages: three with 2, 1 and 0 blocks, the second active.
Bytes StoredFuzzPages(const std::function<void(Tree&)>& change = nullptr)
{
    return StoredTask(kFuzzWorkAreaStyleType, {2, 1, 0}, 1, change);
}

// The pages' count and active index replaced, or one page's sub-stream dropped.
std::function<void(Tree&)> PagesInfo(uint32_t count, uint32_t active)
{
    return [=](Tree& t) {
        for (auto& [name, child] : t.children)
            if (name == "vxwWorkAreaInfo")
                child.own = Header() + U32(count) + U32(active);
    };
}
std::function<void(Tree&)> WithoutPage(const std::string& page)
{
    return [=](Tree& t) {
        for (auto& [name, child] : t.children)
            if (name == "vxwWorkAreaInfo")
                child.children.erase(std::remove_if(child.children.begin(), child.children.end(),
                                                    [&](const auto& e) { return e.first == page; }),
                                     child.children.end());
    };
}

struct LoadResult {
    HRESULT result;
    size_t blocks;  // of the active page
    size_t pages;
};

// A seed read into a task of the fuzz style of that type: the load's result and what it left.
LoadResult LoadFuzzTask(const Bytes& bytes, const GUID& type)
{
    RegisterFuzzStyleType();
    CtqComPtr<CTQComObject<CvxwTask>> task = tqCreateObject<CvxwTask>();
    task->Release();
    CvxwEStyle* style = tqkit::PluginKitTest::Manager()->CreateStyle(task.get(), type, true);
    if (!style)
        return {E_UNEXPECTED, 0, 0};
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
    const size_t pages = task->GetWorkAreaManager()->GetWorkAreaCount();
    task->DoModifyExit(0, 0, true);
    task->SetActiveStyle(nullptr);
    return {hr, count, pages};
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
        size_t pages;
        const GUID& style;
    };
    // Without "vxwCore:4.0.0" the reader expects the in-use list inline, which this style never
    // wrote there. A damaged page count, index or page leaves the empty task of the style of
    // several pages: its two pages.
    const Case cases[] = {{"empty.bin", S_OK, 0, 1, kFuzzStyleType},
                          {"two_blocks.bin", S_OK, 2, 1, kFuzzStyleType},
                          {"version_6_0_0.bin", S_OK, 1, 1, kFuzzStyleType},
                          {"no_core_chunk.bin", E_FAIL, 0, 1, kFuzzStyleType},
                          {"pages.bin", S_OK, 1, 3, kFuzzWorkAreaStyleType},
                          {"pages_count_beyond.bin", E_FAIL, 0, 2, kFuzzWorkAreaStyleType},
                          {"pages_no_count.bin", E_FAIL, 0, 2, kFuzzWorkAreaStyleType},
                          {"pages_index_at_count.bin", E_FAIL, 0, 2, kFuzzWorkAreaStyleType},
                          {"pages_no_child.bin", E_FAIL, 0, 2, kFuzzWorkAreaStyleType}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const LoadResult loaded = LoadFuzzTask(ReadFile(folder + "/" + c.file), c.style);
        EXPECT_EQ(loaded.result, c.result);
        EXPECT_EQ(loaded.blocks, c.blocks);
        EXPECT_EQ(loaded.pages, c.pages);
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
    const Bytes pages = StoredFuzzPages();
    ASSERT_FALSE(pages.empty());
    tqkit::ReplayCutsAndChanges(pages, 97, 61, [](const Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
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
    tqkit::WriteCorpusSeeds(folder, "pages", StoredFuzzPages());
    tqkit::WriteCorpusSeeds(folder, "pages_count_beyond", StoredFuzzPages(PagesInfo(4, 1)));
    tqkit::WriteCorpusSeeds(folder, "pages_no_count", StoredFuzzPages(PagesInfo(0, 0)));
    tqkit::WriteCorpusSeeds(folder, "pages_index_at_count", StoredFuzzPages(PagesInfo(3, 3)));
    tqkit::WriteCorpusSeeds(folder, "pages_no_child", StoredFuzzPages(WithoutPage("vxwWorkArea:1")));
}
