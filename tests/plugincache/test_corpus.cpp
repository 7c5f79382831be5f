// The cache fuzz target's inputs, replayed in every build: the tables of the fixed set, each of
// them cut short at many places and with bytes changed, and the committed corpus. No input may
// crash, leak or read outside itself.

#include <cstdlib>
#include <cstring>

#include <tqstream/tqstream.h>

#include <Task/Plugins/EBaseInfo.h>

#include "common.h"
#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

using namespace tqkit;
using namespace cachetest;

namespace {

using tqkit::Bytes;

void Replay(const Bytes& bytes)
{
    RunFuzzTarget(LLVMFuzzerTestOneInput, bytes);
}

class CacheCorpus : public PluginKitTest {
protected:
    // The fixed set's tables as the cache writes them after its folder and format number.
    static Bytes FixedTables()
    {
        InstallFixedSet();
        CvxwPluginManager* manager = Manager();
        EXPECT_NE(manager, nullptr);
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(root, nullptr, kVxwCacheStreamFlags);
            manager->WriteCacheTables(out);
        }
        return Committed(root);
    }
};

TEST_F(CacheCorpus, TheTablesReadBackIntoAManagerOfTheirOwn)
{
    const Bytes tables = FixedTables();
    CTQComObject<CvxwPluginManager>* made = nullptr;
    ASSERT_EQ(CTQComObject<CvxwPluginManager>::CreateInstance(&made), S_OK);
    CtqComPtr<IvxwHelper7> hold(static_cast<IvxwHelper7*>(made));
    CtqComPtr<CtqMemoryStream> root = Loaded(tables);
    CvxwInStream in(root, nullptr, kVxwCacheStreamFlags);
    made->ReadCacheTables(in);
    EXPECT_EQ(made->m_Modules.size(), 2u);
    EXPECT_EQ(made->m_InfoList.size(), 5u);
    EXPECT_EQ(made->m_CodeGenerators.size(), 1u);
    EXPECT_EQ(made->m_SubclassMap.size(), 1u);
    for (CvxwEBaseInfo* info : made->m_InfoList)
        EXPECT_NE(info->m_Module, nullptr);
    Replay(tables);
}

TEST_F(CacheCorpus, CutAndChangedTablesAreHandled)
{
    tqkit::ReplayCutsAndChanges(FixedTables(), 7, 11, Replay);
}

TEST_F(CacheCorpus, TheCommittedCorpusIsHandled)
{
    // TQ_WRITE_CACHE_CORPUS=1 writes the seeds: the good input and a short cut of it.
    if (std::getenv("TQ_WRITE_CACHE_CORPUS"))
        tqkit::WriteCorpusSeeds(TQ_CACHE_CORPUS_DIR, "fixed_set", FixedTables());
    tqkit::ReplayCorpus(TQ_CACHE_CORPUS_DIR, 2, Replay);
}

}  // namespace
