// The element-base reader's fuzz corpus, replayed in every build, and every cut of a stored
// element: no crash, no leak, no read outside the input.
#include <fstream>

#include "common.h"
#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

using namespace elementbase;

namespace {

// An element's fields as a committed stream tree.
tqkit::Bytes Stored(TestPlugin& plugin, const tq::wstring& name, DWORD mode)
{
    CtqComPtr<CTQComObject<TestElement>> element = tqCreateObject<TestElement>();
    element->Release();
    element->InitBase(static_cast<IvxwBase*>(&plugin), nullptr, nullptr, name);
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, 0x2 | mode);
        EXPECT_EQ(element->Write(out), S_OK);
    }
    return tqkit::PluginKitTest::Committed(root);
}

}  // namespace

TEST_F(ElementBaseTest, EveryCorpusInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_ELEMENTBASE_CORPUS_DIR, 4,
                        [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, b); });
}

TEST_F(ElementBaseTest, EveryCutOfAStoredElementIsHandled)
{
    for (DWORD mode : {DWORD{0}, DWORD{kvxwStreamInline}}) {
        SCOPED_TRACE(mode);
        const tqkit::Bytes good = Stored(NewPlugin(), u"Gr\u00fc\u00dfe \u4e2d", mode);
        for (size_t cut = 0; cut <= good.size(); ++cut)
            tqkit::RunFuzzTarget(&LLVMFuzzerTestOneInput, tqkit::Bytes(good.begin(), good.begin() + cut));
    }
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes).
TEST_F(ElementBaseTest, DISABLED_WriteCorpusSeeds)
{
    const auto write = [](const char* name, const tqkit::Bytes& b) {
        std::ofstream f(std::string(TQ_ELEMENTBASE_CORPUS_DIR) + "/" + name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    write("chunk.bin", Stored(NewPlugin(), u"Step \u4e2d", 0));
    write("inline.bin", Stored(NewPlugin(), u"Step", kvxwStreamInline));
    write("newcopy.bin", Stored(NewPlugin(), u"Step", kvxwStreamNewCopy));
    write("empty.bin", tqkit::Bytes());
}
