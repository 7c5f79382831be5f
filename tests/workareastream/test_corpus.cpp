// The page reader's fuzz corpus replayed, and every cut and change of good pages, through the fuzz
// target (its own block, tool and session item types, registered in-process): nothing crashes,
// escapes, leaks or reads past the input.
#include <fstream>

#include <Task/Data/OfflineDataGroup.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Styles/ETool.h>
#include <Task/Styles/SessionManager.h>

#include "common.h"
#include "kit/corpus.h"

#include "../../fuzz/fuzztoolinfo.h"

// Saves a live page to bytes, derives variants of them and feeds bytes to the fuzz target or back
// into the page reader. Written turns the fixture's page into one flat byte string; Swapped and
// Damaged open such a string as a stream tree, rewrite single streams in it and flatten it again.
// Seeds collects the six results, and the tests pick from them by position, so their order
// matters. The block, tool and session item types come from the fuzz target, which has to run once
// before Populate can create anything of them.
extern "C" int WorkAreaFuzzTestOneInput(const uint8_t* data, size_t size);

namespace wastream {
namespace {

using tqkit::Child;
using tqkit::Guid;
using tqkit::U32;

// The identities the fuzz target's task gives its log and snapshot, and its block and session item
// types.
constexpr GUID kLogID = {0xF02211A0, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
constexpr GUID kSnapshotID = {0xF02211A0, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 2}};
constexpr GUID kBlockType = {0xF0221001, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
constexpr GUID kOldBlockType = {0xF0221002, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 2}};
constexpr GUID kSessionItemType = {0xF0221007, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
constexpr GUID kID = tq::MakeGuid("11111111-2222-3333-4444-555555555555");
// All sixteen bytes differ, so a view id read in the wrong byte order cannot compare equal. The
// first three fields of kID repeat one byte each and read the same either way.
constexpr GUID kView = tq::MakeGuid("0A1B2C3D-4E5F-4061-8283-94A5B6C7D8E9");

struct Seed {
    std::string name;
    Bytes bytes;
};

// Most significant byte first: Big(30) gives 00 00 00 1E.
Bytes Big(uint32_t v)
{
    return Bytes{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                 static_cast<uint8_t>(v)};
}
// Only the three integer fields have a byte order; Data4 is a byte array and is copied as it
// stands. kView becomes 0A 1B 2C 3D, 4E 5F, 40 61, then 82 83 and so on.
Bytes BigGuid(const GUID& g)
{
    return Big(g.Data1) +
           Bytes{static_cast<uint8_t>(g.Data2 >> 8), static_cast<uint8_t>(g.Data2), static_cast<uint8_t>(g.Data3 >> 8),
                 static_cast<uint8_t>(g.Data3)} +
           Bytes(g.Data4, g.Data4 + 8);
}

// Replaces the stream's own bytes only; its child streams stay, which Swapped relies on when it
// opens vxwWorkAreaUI after rewriting the root. Without the cut to size 0, a shorter replacement
// would leave the old tail behind it.
void Replace(ItqStream* s, const Bytes& bytes)
{
    s->SetSize(0);
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    ULONG written = 0;
    s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
}

class PageCorpus : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that method only, so the failure has to
        // be asked for here.
        if (HasFatalFailure())
            return;
        // The target registers its types on its first input.
        const uint8_t none = 0;
        WorkAreaFuzzTestOneInput(&none, 0);
    }
    void TearDown() override
    {
        // The tools go while the task and the page still exist, since the base TearDown releases
        // both. Either can be null here after a SetUp that stopped early.
        if (task) {
            task->GetToolManager().RemoveAllTools();
            if (area && area->GetToolManager())
                area->GetToolManager()->RemoveAllTools();
        }
        PageTest::TearDown();
    }

    // Two blocks and an older plug-in's, the second active; a shown tool; a session item; the
    // task's log active and its snapshot as the last run's values; a kept layout.
    void Populate()
    {
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
        ASSERT_NE(manager, nullptr);
        for (const GUID& type : {kBlockType, kBlockType, kOldBlockType}) {
            auto* info = dynamic_cast<CvxwEBlockInfo*>(manager->GetInfoByType(type, false, true));
            ASSERT_NE(info, nullptr);
            const CtqComPtr<CTQComObject<CvxwEBlock>> block = vxwRunCreateBlockJob(info, area);
            ASSERT_TRUE(block);
            area->m_BlockList->Insert(area->m_BlockList->GetLastBlock(), block);
        }
        // Indexes count from zero, so 1 is the second of the three blocks; the "page" seed is
        // expected to read back with the same index.
        area->m_ActiveBlock = area->m_BlockList->GetBlockFromIndex(1);
        const CtqComPtr<CvxwETool> tool =
            area->GetToolManager()->CreateTool(&fuzztools::kToolTypeA, false, true, false, u"fuzz");
        ASSERT_TRUE(tool);
        area->GetToolManager()->ActivateTool(tool.get());
        ASSERT_TRUE(area->GetSessionManager()->GetSessionItem(nullptr, true, &kSessionItemType, true, false));

        CtqBstrHolder name(u"Run");
        CtqComPtr<IvxwLoggedDataGroup> log;
        ASSERT_EQ(task->GetOfflineDataManager()->CreateLoggedGroup(name.m_str, name.m_str, 0, &log), S_OK);
        // The new group's id is overwritten with the fuzz target's, so the log id in the saved
        // bytes also names a log in that target's task. The snapshot below gets its id for the
        // same reason.
        CvxwOfflineDataGroup::FromUnknown(log.get())->m_Id = kLogID;
        CtqComPtr<IvxwSnapshotDataGroup> values;
        ASSERT_EQ(task->GetOfflineDataManager()->CreateSnapshotGroup(name.m_str, name.m_str, 0, &values), S_OK);
        CvxwOfflineDataGroup::FromUnknown(values.get())->m_Id = kSnapshotID;
        CtqComPtr<IvxwOfflineDataGroup> active;
        log->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(&active));
        area->m_ActiveLog = active;
        area->m_LastRunValues = values;

        area->m_ID = kID;
        area->m_ViewInfo = vxwWorkAreaViewInfo{kView, 3};
        const Stream layout = tqkit::NewStream();
        {
            CtqOutStream out(layout);
            ULONG written = 0;
            Child(layout, u"vxwUILayout", true)->Write("frame", 5, &written);
        }
        area->SetUILayout(layout);
    }

    Bytes Written(DWORD flags)
    {
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(root, nullptr, kvxwStreamWriting | flags);
            EXPECT_EQ(area->Save(out), S_OK);
        }
        return tqkit::PluginKitTest::Committed(root);
    }
    // The page's own values and its view parts rewritten in the other byte order.
    Bytes Swapped(const Bytes& good)
    {
        // Each stream starts with its own byte order mark, so the streams left alone here, such as
        // those of the blocks, keep the first order and still load beside the swapped ones.
        const CtqComPtr<CtqMemoryStream> root = tqkit::PluginKitTest::Loaded(good);
        // The leading 1 marks the other byte order, where HeaderOf writes 0; the version 7, 0, 30
        // follows, in that order too.
        const Bytes header = Bytes{1} + Big(7) + Big(0) + Big(30);
        const auto narrow = [](const std::string& s) { return Big(static_cast<uint32_t>(s.size())) + tqkit::Text(s); };
        Replace(root, header + BigGuid(kID) + narrow("Page") + narrow("") + U8(0) + U8(0) + BigGuid(kLogID) +
                          BigGuid(kSnapshotID));
        const Stream ui = Child(root, u"vxwWorkAreaUI");
        Replace(ui, header + BigGuid(kView) + BigGuid(GUID_NULL) + U8(0));
        Replace(Child(ui, u"vxwWorkAreaUI55"), header + Big(1) + U8(0) + Big(0) + Big(0));
        // The active block becomes 2 where the good page has 1, so a reader that gets 2 has taken
        // it from this stream. Read in the wrong order it would be 0x02000000, far past the three
        // blocks.
        Replace(Child(ui, u"vxwWorkAreaUI60"), header + Big(2));
        return tqkit::PluginKitTest::Committed(root);
    }
    // Damage no writer makes: an active block past the list, and a name longer than the stream.
    Bytes Damaged(const Bytes& good, bool index)
    {
        const CtqComPtr<CtqMemoryStream> root = tqkit::PluginKitTest::Loaded(good);
        if (index) {
            // The header stays valid, so the reader gets as far as the index: 1000 in a list of
            // three blocks.
            Replace(Child(Child(root, u"vxwWorkAreaUI"), u"vxwWorkAreaUI60"), tqkit::Header() + U32(1000));
        } else {
            const Bytes own = tqkit::AllBytes(root);
            Bytes changed = own;
            const Bytes length = U32(0x7FFFFFF0);
            // The name's length stands after the 13 header bytes (one mark, three u32) and the 16
            // of the page's id, at offset 29. The four bytes are overwritten in place, so the
            // stream keeps its size while the length claims almost 2 GB. That value is still
            // positive as a signed 32-bit number, so a test for negative lengths does not catch
            // it.
            std::copy(length.begin(), length.end(), changed.begin() + 13 + 16);
            Replace(root, changed);
        }
        return tqkit::PluginKitTest::Committed(root);
    }

    std::vector<Seed> Seeds()
    {
        std::vector<Seed> seeds;
        // Has to be written before Populate, which changes the same page for the seeds after it.
        seeds.push_back({"new", Written(0)});
        Populate();
        const Bytes page = Written(0);
        seeds.push_back({"page", page});
        seeds.push_back({"inline", Written(kvxwStreamInline)});
        seeds.push_back({"swapped", Swapped(page)});
        seeds.push_back({"badindex", Damaged(page, true)});
        seeds.push_back({"badname", Damaged(page, false)});
        return seeds;
    }
};

// The seeds read as what they are: the page whole, the other byte order as the page.
TEST_F(PageCorpus, TheSeedsAreTheirPages)
{
    const std::vector<Seed> seeds = Seeds();
    ASSERT_EQ(seeds.size(), 6u);
    for (const size_t at : {size_t{1}, size_t{3}}) {
        SCOPED_TRACE(seeds[at].name);
        const Area other = NewPage();
        const CtqComPtr<CtqMemoryStream> root = tqkit::PluginKitTest::Loaded(seeds[at].bytes);
        ASSERT_EQ(Load(other, root), S_OK);
        ASSERT_EQ(other->PostLoadFromStorage(0, root, 0), S_OK);
        EXPECT_TRUE(IsEqualGUID(other->m_ID, kID));
        EXPECT_TRUE(IsEqualGUID(other->m_ViewInfo.ViewID, kView));
        EXPECT_EQ(other->m_BlockList->GetCount(), 3u);
        EXPECT_EQ(other->GetSessionManager()->GetItemCount(), 1u);
        EXPECT_EQ(other->GetToolManager()->GetToolCount(), 1u);
        // Position 1 is the page as saved, with block 1 active; position 3 is the swapped one,
        // with the 2 that Swapped wrote.
        EXPECT_EQ(other->m_BlockList->GetBlockIndex(other->m_ActiveBlock), at == 1 ? 1u : 2u);
        // Both pages belong to one task, so the stored ids have to lead to the very same group
        // objects, not to equal copies.
        EXPECT_EQ(other->GetActiveLog().get(), area->GetActiveLog().get());
        EXPECT_EQ(other->m_LastRunValues.get(), area->m_LastRunValues.get());
        EXPECT_TRUE(other->GetUILayout());
        // TearDown clears the tools of the fixture's page and of the task, not those of this
        // second page.
        other->GetToolManager()->RemoveAllTools();
    }
}

TEST_F(PageCorpus, TheCorpusOfThePageReaderReadsWithoutHarm)
{
    // Replays the stored corpus, which keeps the form it was last written in; the next test makes
    // its pages anew from the current writer.
    tqkit::ReplayCorpus(TQ_WORKAREA_CORPUS_DIR, 12, [](const Bytes& bytes) {
        tqkit::RunFuzzTarget(&WorkAreaFuzzTestOneInput, bytes);
    });
}

TEST_F(PageCorpus, EveryCutAndChangeOfAGoodPageReadsWithoutHarm)
{
    const std::vector<Seed> seeds = Seeds();
    for (const size_t at : {size_t{1}, size_t{2}}) {
        SCOPED_TRACE(seeds[at].name);
        tqkit::ReplayCutsAndChanges(seeds[at].bytes, 23, 17, [](const Bytes& bytes) {
            tqkit::RunFuzzTarget(&WorkAreaFuzzTestOneInput, bytes);
        });
    }
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes).
TEST_F(PageCorpus, DISABLED_WriteWorkAreaCorpusSeeds)
{
    const std::string folder = TQ_WORKAREA_CORPUS_DIR;
    // Opening the file for writing is enough: the temporary closes at once and leaves a file of
    // zero bytes, the empty input.
    std::ofstream(folder + "/empty.bin", std::ios::binary);
    for (const Seed& seed : Seeds())
        tqkit::WriteCorpusSeeds(folder, seed.name, seed.bytes);
}

}  // namespace
}  // namespace wastream
