// The two readers' fuzz corpora replayed, and every cut and change of good inputs, through the fuzz
// targets (their own tool types, registered in-process): nothing crashes, escapes or reads past
// the input.
#include <fstream>
#include <functional>

#include "common.h"
#include "kit/corpus.h"

#include "../../fuzz/fuzztoolinfo.h"

// Builds byte images of tool state from live managers and feeds them, whole, cut or changed, to
// the two fuzz entry points declared here. Populate fills the shared and the local manager.
// ManagerSeeds then saves both managers into one root, while ReferenceSeeds writes single
// references to picked tools. Each test hands a seed's bytes to the target for that form and
// passes when the target returns, whatever it made of the input. The last test writes the same
// seeds out as corpus files.
extern "C" int ToolManagerFuzzTestOneInput(const uint8_t* data, size_t size);
extern "C" int ToolReferenceFuzzTestOneInput(const uint8_t* data, size_t size);

using namespace tmpersist;
using fuzztools::kToolTypeA;
using fuzztools::kToolTypeB;

namespace {

struct Seed {
    std::string name;
    Bytes bytes;
};

}  // namespace

class ToolCorpus : public PersistenceTest {
protected:
    void SetUp() override
    {
        // The types are registered before any test body runs, because Populate asks both managers
        // to create tools of them.
        PersistenceTest::SetUp();
        fuzztools::RegisterToolTypes();
    }

    // Tools of both fuzz types in the task and the active work area, some shown (one hidden
    // again), one with a sub-tool and one with view data.
    void Populate()
    {
        for (CvxwToolManager* manager : {&Shared(), &Local()}) {
            const Tool a1 = manager->CreateTool(&kToolTypeA, true, true, false, u"a1");
            const Tool a2 = manager->CreateTool(&kToolTypeA, true, true, false, nullptr);
            const Tool b1 = manager->CreateTool(&kToolTypeB, true, true, false, u"b1");
            ASSERT_TRUE(a1 && a2 && b1);
            // The activation order a2, b1, a1 differs from the creation order, so the shown list
            // is not just a copy of the tool order. Hiding a1 afterwards leaves a2 and b1 shown.
            manager->ActivateTool(a2.get());
            manager->ActivateTool(b1.get());
            manager->ActivateTool(a1.get());
            manager->ShowTool(a1.get(), false);
            a2->AddSubTool(b1->GetUnknown());
            // Attach takes over the reference that the create call returns, without adding one.
            b1->m_ViewData.Attach(tqCreateMemoryStream(false));
            WriteRaw(b1->m_ViewData, Bytes{9, 8, 7});
        }
    }
    static Bytes Written(const std::function<void(CvxwOutStream&)>& write)
    {
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            // The block ends the writer's life before the root is committed and turned into bytes.
            CvxwOutStream out(root, nullptr, kvxwStreamWriting);
            write(out);
        }
        return tqkit::PluginKitTest::Committed(root);
    }

    std::vector<Seed> ManagerSeeds()
    {
        std::vector<Seed> seeds;
        // This seed has to be taken before Populate runs, while both managers are still empty.
        seeds.push_back({"nothing", Written([&](CvxwOutStream& out) {
                             Shared().Write(out);
                             Local().Write(out);
                         })});
        Populate();
        const Bytes both = Written([&](CvxwOutStream& out) {
            EXPECT_EQ(Shared().Write(out), S_OK);
            EXPECT_EQ(Local().Write(out), S_OK);
        });
        seeds.push_back({"tools", both});
        // Without the shown-tools chunks: the older list of shown types.
        CtqComPtr<CtqMemoryStream> root = tqkit::PluginKitTest::Loaded(both);
        // Each shown list is a child of its manager's tools chunk, so that chunk is opened first
        // and the list deleted from it. The edit works on a copy loaded from the bytes, and the
        // "tools" seed keeps its lists.
        for (const auto& [chunk, shown] : {std::pair<const char16_t*, const char16_t*>{u"vxwSharedTools", u"vxwActiveSharedTools"},
                                           {u"vxwTools", u"vxwActiveTools"}}) {
            CtqComPtr<ItqStream2> tree;
            tqkit::Child(root, chunk)->QueryInterface(tq::uuidof<ItqStream2>(), reinterpret_cast<void**>(&tree));
            tree->DeleteSubStream(shown);
        }
        seeds.push_back({"old", tqkit::PluginKitTest::Committed(root)});
        return seeds;
    }

    std::vector<Seed> ReferenceSeeds()
    {
        Populate();
        std::vector<Seed> seeds;
        // The indexes rely on tools of one type lying in creation order: shared[1] has to be a2,
        // which has the sub-tool, and shared[2] b1, which has the view data.
        const std::vector<Tool> shared = {Take(Shared(), kToolTypeA, 0), Take(Shared(), kToolTypeA, 1),
                                          Take(Shared(), kToolTypeB, 0)};
        const Tool local = Take(Local(), kToolTypeA, 0);
        auto refs = [&](std::vector<CvxwETool*> tools) {
            CtqComPtr<ItqStream> stream = tqkit::NewStream();
            for (CvxwETool* tool : tools) {
                IvxwETool* ref = tool ? static_cast<IvxwETool4*>(tool) : nullptr;
                EXPECT_EQ(Shared().SerializeToolReference(&ref, stream, kvxwStreamWriting), S_OK);
            }
            CtqComPtr<CtqMemoryStream> root;
            root.Attach(tqCreateMemoryStream(false));
            CtqStreamBase::CopyTo(stream.get(), root.get());
            return tqkit::PluginKitTest::Committed(root);
        };
        // Only tools without sub-tools or view data share a stream, with a null reference and a
        // repeated tool among them. The other two get streams of their own, because a reference
        // with extra chunks is refused beside one without them.
        seeds.push_back({"plain", refs({shared[0].get(), local.get(), nullptr, shared[0].get()})});
        seeds.push_back({"subtools", refs({shared[1].get()})});
        seeds.push_back({"viewdata", refs({shared[2].get()})});
        return seeds;
    }

    // The n-th tool of the type in the manager.
    static Tool Take(CvxwToolManager& manager, const GUID& type, size_t n)
    {
        // The lock is held until the returned Tool has its own hold on the element.
        CtqSingleLock lock(manager.m_Lock);
        auto it = manager.m_Tools.lower_bound(type);
        // The loop stops only at the end of the map, not at the end of the type, so n must be
        // below the number of tools of that type.
        for (size_t i = 0; i < n && it != manager.m_Tools.end(); ++i)
            ++it;
        return it != manager.m_Tools.end() ? Tool(it->second.Element) : Tool();
    }
};

TEST_F(ToolCorpus, TheCorporaOfBothReadersReadWithoutHarm)
{
    tqkit::ReplayCorpus(TQ_TOOLMANAGER_CORPUS_DIR, 6, [](const Bytes& bytes) {
        tqkit::RunFuzzTarget(&ToolManagerFuzzTestOneInput, bytes);
    });
    tqkit::ReplayCorpus(TQ_TOOLREFERENCE_CORPUS_DIR, 6, [](const Bytes& bytes) {
        tqkit::RunFuzzTarget(&ToolReferenceFuzzTestOneInput, bytes);
    });
}

TEST_F(ToolCorpus, EveryCutAndChangeOfTheManagersChunksReadsWithoutHarm)
{
    for (const Seed& seed : ManagerSeeds()) {
        SCOPED_TRACE(seed.name);
        tqkit::ReplayCutsAndChanges(seed.bytes, 11, 7, [](const Bytes& bytes) {
            tqkit::RunFuzzTarget(&ToolManagerFuzzTestOneInput, bytes);
        });
    }
}

TEST_F(ToolCorpus, EveryCutAndChangeOfToolReferencesReadsWithoutHarm)
{
    for (const Seed& seed : ReferenceSeeds()) {
        SCOPED_TRACE(seed.name);
        tqkit::ReplayCutsAndChanges(seed.bytes, 11, 7, [](const Bytes& bytes) {
            tqkit::RunFuzzTarget(&ToolReferenceFuzzTestOneInput, bytes);
        });
    }
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the forms change).
TEST_F(ToolCorpus, DISABLED_WriteToolManagerCorpusSeeds)
{
    for (const auto& [folder, seeds] : {std::pair<std::string, std::vector<Seed>>{TQ_TOOLMANAGER_CORPUS_DIR, ManagerSeeds()}}) {
        // The unnamed stream creates or truncates the file and closes it at once, which leaves a
        // seed of zero bytes.
        std::ofstream(folder + "/empty.bin", std::ios::binary);
        for (const Seed& seed : seeds)
            tqkit::WriteCorpusSeeds(folder, seed.name, seed.bytes);
    }
    // ManagerSeeds has filled both managers, so they are emptied for ReferenceSeeds to populate
    // and index them afresh.
    Shared().RemoveAllTools();
    Local().RemoveAllTools();
    const std::string folder = TQ_TOOLREFERENCE_CORPUS_DIR;
    std::ofstream(folder + "/empty.bin", std::ios::binary);
    for (const Seed& seed : ReferenceSeeds())
        tqkit::WriteCorpusSeeds(folder, seed.name, seed.bytes);
}
