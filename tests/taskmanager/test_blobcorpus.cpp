// The blob entry point's fuzz corpus, replayed in every build through the fuzz target, damaged
// forms of a saved task blob, and the writer of the corpus seeds (run by hand:
// --gtest_also_run_disabled_tests).
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkArea.h>

#include "common.h"
#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
void RegisterFuzzBlockTypes();
void RegisterFuzzStyleType();

namespace {

using namespace taskmanager;
// The fuzz target's types (those of the task-stream and block-list targets).
constexpr GUID kFuzzBlockType = {0xF0221001, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
constexpr GUID kFuzzStyleType = {0xF0221003, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 3}};
// The stream header and the marker, style and task GUIDs that open a task blob.
constexpr size_t kHeaderSize = 13;
constexpr size_t kOpeningSize = kHeaderSize + 3 * sizeof(GUID);

CvxwTaskManager& TM()
{
    return CvxwTaskManager::GetManager();
}

size_t BlockCount(CvxwTask* task)
{
    CvxwBlockList* list = task->GetCurrentBlockList();
    return list ? list->GetCount() : 0;
}

Bytes FileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void RunTarget(const Bytes& bytes)
{
    tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, bytes);
}

}  // namespace

class BlobCorpus : public ManagerTest {
protected:
    // The blob of a new task of the fuzz style with `blocks` blocks of the fuzz block type.
    static Bytes FuzzTaskBlob(int blocks)
    {
        RegisterFuzzBlockTypes();
        RegisterFuzzStyleType();
        IvxwTask* made = nullptr;
        EXPECT_EQ(CvxwStandaloneApp::CreateNewTask(nullptr, kFuzzStyleType, nullptr, 1, &made, nullptr, nullptr), S_OK);
        const CtqComPtr<CvxwTask> task = CvxwTask::FromUnknown(made);
        if (made)
            made->Release();
        if (!task)
            return Bytes();
        EXPECT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false));
        CvxwWorkArea* area = task->GetActiveWorkAreaObject();
        auto* info =
            dynamic_cast<CvxwEBlockInfo*>(tqkit::PluginKitTest::Manager()->GetInfoByType(kFuzzBlockType, false, true));
        for (int i = 0; i < blocks && area && info; ++i) {
            CtqComPtr<CTQComObject<CvxwEBlock>> block = vxwRunCreateBlockJob(info, area);
            EXPECT_TRUE(block);
            if (block)
                area->m_BlockList->Insert(area->m_BlockList->GetLastBlock(), block);
        }
        task->DoModifyExit(0, 0, true);
        EXPECT_EQ(BlockCount(task), static_cast<size_t>(blocks));
        return BlobOf(task);
    }
};

// The seeds that are whole blobs read into a task of the fuzz style with their blocks and become
// its committed copy; the opening alone (which the recent list answers) and a blob whose
// directory does not load read into no committed copy. A corpus whose seeds silently failed to
// read would leave the fuzzer in the error paths.
TEST_F(BlobCorpus, TheSeedsReadAsTheyWereWritten)
{
    RegisterFuzzBlockTypes();
    RegisterFuzzStyleType();
    const std::string folder = TQ_TASKBLOB_CORPUS_DIR;
    struct Case {
        const char* file;
        bool reads;
        size_t blocks;
    };
    // bad_directory.bin, found by the fuzzer: a directory that does not load, with a task-blob
    // opening inside it past the place where the load stopped.
    const Case cases[] = {{"empty.bin", true, 0},
                          {"two_blocks.bin", true, 2},
                          {"opening_only.bin", false, 0},
                          {"bad_directory.bin", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes blob = FileBytes(folder + "/" + c.file);
        ASSERT_FALSE(blob.empty());
        const CtqComPtr<CvxwTask> task = TM().TaskFromBlob2(nullptr, blob.data(), static_cast<ULONG>(blob.size()), u"");
        ASSERT_TRUE(task);
        if (c.reads) {
            const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
            EXPECT_TRUE(style && IsEqualGUID(style->GetTypeGuid(), kFuzzStyleType));
        }
        EXPECT_EQ(BlockCount(task), c.blocks);
        CtqSingleLock registry(TM().m_RegistryLock);
        const auto it = TM().FindEntryOf(task);
        ASSERT_NE(it, TM().m_Tasks.end());
        const CvxwTaskManager::TaskEntry& entry = it->second;
        EXPECT_EQ(entry.committedBlob != nullptr, c.reads);
        if (entry.committedBlob) {
            EXPECT_EQ(Bytes(entry.committedBlob, entry.committedBlob + entry.committedBlobSize), blob);
        }
    }
}

TEST_F(BlobCorpus, EveryTaskBlobCorpusInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_TASKBLOB_CORPUS_DIR, 8, RunTarget);
    EXPECT_EQ(TM().GetLoadedTaskCount(), 0u);
}

TEST_F(BlobCorpus, DamagedTaskBlobsAreHandled)
{
    const Bytes good = FuzzTaskBlob(2);
    ASSERT_GT(good.size(), kOpeningSize);
    tqkit::ReplayCutsAndChanges(good, 89, 53, RunTarget);
    EXPECT_EQ(TM().GetLoadedTaskCount(), 0u);
}

// The inputs the fuzzer found (bad_directory.bin) are kept beside the seeds as they are.
TEST_F(BlobCorpus, DISABLED_WriteTaskBlobCorpusSeeds)
{
    const std::string folder = TQ_TASKBLOB_CORPUS_DIR;
    mkdir(folder.c_str(), 0755);
    const Bytes empty = FuzzTaskBlob(0);
    const Bytes two = FuzzTaskBlob(2);
    ASSERT_GT(two.size(), kOpeningSize);
    tqkit::WriteCorpusSeeds(folder, "empty", empty);
    tqkit::WriteCorpusSeeds(folder, "two_blocks", two);
    WriteBytes(folder + "/nothing.bin", Bytes());
    WriteBytes(folder + "/header_only.bin", Bytes(two.begin(), two.begin() + kHeaderSize));
    WriteBytes(folder + "/opening_only.bin", Bytes(two.begin(), two.begin() + kOpeningSize));
    // Not a task blob: the marker changed.
    Bytes unmarked = two;
    unmarked[kHeaderSize] ^= 0xFF;
    WriteBytes(folder + "/no_marker.bin", unmarked);
    // A style that is not installed.
    Bytes otherStyle = two;
    otherStyle[kHeaderSize + sizeof(GUID)] ^= 0xFF;
    WriteBytes(folder + "/other_style.bin", otherStyle);
}
