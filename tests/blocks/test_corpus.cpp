// The block-list reader's fuzz corpus, replayed in every build, and damaged forms of a stored
// list: no crash, no leak, no read outside the input.
#include <fstream>

#include "common.h"
#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
void RegisterFuzzBlockTypes();
// The fuzz target's types.
constexpr GUID kFuzzBlockType = {0xF0221001, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
constexpr GUID kFuzzOldBlockType = {0xF0221002, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 2}};

using namespace blocks;

namespace {

// A list of blocks of the fuzz target's types as a committed stream tree.
tqkit::Bytes Stored(BlockTest& test, CvxwWorkArea* area, const std::vector<GUID>& types, DWORD mode)
{
    RegisterFuzzBlockTypes();
    CvxwBlockList* list = area->m_BlockList;
    list->Clear();
    int index = 0;
    for (const GUID& type : types) {
        CtqComPtr<CTQComObject<CvxwEBlock>> block = vxwRunCreateBlockJob(
            dynamic_cast<CvxwEBlockInfo*>(tqkit::PluginKitTest::Manager()->GetInfoByType(type, false, true)), area);
        EXPECT_TRUE(block);
        if (!block)
            continue;
        const std::string text = "Step " + std::to_string(index) + (index % 2 ? " \xe4\xb8\xad" : "");
        ++index;
        const tq::wstring name = tq::FromUtf8(text);
        BSTR bstr = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
        block->SetName(bstr);
        SysFreeString(bstr);
        list->Insert(list->GetLastBlock(), block);
    }
    (void)test;
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, 0x2 | mode);
        EXPECT_EQ(list->DoWrite(out), S_OK);
    }
    list->Clear();
    return tqkit::PluginKitTest::Committed(root);
}

}  // namespace

TEST_F(BlockTest, EveryBlockListCorpusInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_BLOCKLIST_CORPUS_DIR, 4,
                        [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

TEST_F(BlockTest, TheCorpusSeedsReadAsTheyWereWritten)
{
    RegisterFuzzBlockTypes();
    struct Case {
        const char* file;
        DWORD mode;
        HRESULT result;
        size_t blocks;
    };
    const Case cases[] = {
        {"none.bin", 0, S_OK, 0},
        {"children.bin", 0, S_OK, 2},
        {"inline.bin", kvxwStreamInline, S_OK, 3},
        {"creation_fails.bin", 0, static_cast<HRESULT>(0x8004011C), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        list->Clear();
        std::ifstream f(std::string(TQ_BLOCKLIST_CORPUS_DIR) + "/" + c.file, std::ios::binary);
        const tqkit::Bytes bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(bytes.empty());
        CtqComPtr<CtqMemoryStream> root = Loaded(bytes);
        CvxwInStream in(root, nullptr, 0x1 | c.mode);
        EXPECT_EQ(list->DoRead(in), c.result);
        EXPECT_EQ(list->GetCount(), c.blocks);
    }
}

TEST_F(BlockTest, EveryCutAndChangeOfAStoredBlockListIsHandled)
{
    for (DWORD mode : {DWORD{0}, DWORD{kvxwStreamInline}}) {
        SCOPED_TRACE(mode);
        const tqkit::Bytes good = Stored(*this, area, {kFuzzBlockType, kFuzzOldBlockType, kFuzzBlockType}, mode);
        tqkit::ReplayCutsAndChanges(good, 7, 5,
                                    [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
    }
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes).
TEST_F(BlockTest, DISABLED_WriteBlockListCorpusSeeds)
{
    const std::string folder = TQ_BLOCKLIST_CORPUS_DIR;
    const auto write = [&](const char* name, const tqkit::Bytes& b) {
        std::ofstream f(folder + "/" + name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    write("empty.bin", tqkit::Bytes());
    write("none.bin", Stored(*this, area, {}, 0));
    tqkit::WriteCorpusSeeds(folder, "children", Stored(*this, area, {kFuzzBlockType, kFuzzOldBlockType}, 0));
    tqkit::WriteCorpusSeeds(folder, "inline",
                            Stored(*this, area, {kFuzzBlockType, kFuzzOldBlockType, kFuzzBlockType}, kvxwStreamInline));
    // The third block's type fails its creation; the reader stops there with the two before it.
    // Such a block cannot be written: its type is put in place of the written one.
    tqkit::Bytes failing = Stored(*this, area, {kFuzzBlockType, kFuzzBlockType, kFuzzOldBlockType}, 0);
    const Bytes written = Guid(kFuzzOldBlockType);
    const auto at = std::search(failing.begin(), failing.end(), written.begin(), written.end());
    ASSERT_NE(at, failing.end());
    const Bytes replacement = Guid(kvxwBlockTypeWithCode8004011C);
    std::copy(replacement.begin(), replacement.end(), at);
    tqkit::WriteCorpusSeeds(folder, "creation_fails", failing);
}
