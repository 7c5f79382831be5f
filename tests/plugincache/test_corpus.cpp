// The cache fuzz target's inputs, replayed in every build: the tables of the fixed set, each of
// them cut short at many places and with bytes changed, and the committed corpus. No input may
// crash, leak or read outside itself.
#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <tqstream/tqstream.h>

#include <Task/EBaseInfo.h>

#include "common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

using namespace tqkit;
using namespace cachetest;

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the target over an exact-size heap copy, so that a read past the end is caught.
void Replay(const Bytes& bytes)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    EXPECT_EQ(LLVMFuzzerTestOneInput(exact.get(), bytes.size()), 0);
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
    const Bytes tables = FixedTables();
    for (size_t cut = 0; cut < tables.size(); cut += 7) {
        SCOPED_TRACE(cut);
        Replay(Bytes(tables.begin(), tables.begin() + cut));
    }
    for (size_t at = 13; at < tables.size(); at += 11) {
        SCOPED_TRACE(at);
        Bytes changed = tables;
        changed[at] ^= 0xFF;
        Replay(changed);
        // A count-sized field of ones.
        for (size_t i = at; i < std::min(changed.size(), at + 4); ++i)
            changed[i] = 0xFF;
        Replay(changed);
    }
}

TEST_F(CacheCorpus, TheCommittedCorpusIsHandled)
{
    const std::string folder = TQ_CACHE_CORPUS_DIR;
    // TQ_WRITE_CACHE_CORPUS=1 writes the seeds: the fixed set's tables and a short cut of them.
    if (std::getenv("TQ_WRITE_CACHE_CORPUS")) {
        const Bytes tables = FixedTables();
        std::ofstream(folder + "/fixed_set.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(tables.data()), static_cast<std::streamsize>(tables.size()));
        std::ofstream(folder + "/fixed_set_cut.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(tables.data()), static_cast<std::streamsize>(tables.size() / 2));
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
