// The element-base reader's fuzz corpus, replayed in every build, and every cut of a stored
// element: no crash, no leak, no read outside the input.
#include <fstream>

#include "common.h"
#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
void DeclareFuzzParameters(CvxwEBase* element);

using namespace elementbase;

namespace {

// An element's fields as a committed stream tree.
tqkit::Bytes Stored(TestPlugin& plugin, const tq::wstring& name, DWORD mode,
                    const std::function<void(CvxwEBase*)>& declare = nullptr)
{
    CtqComPtr<CTQComObject<TestElement>> element = tqCreateObject<TestElement>();
    element->Release();
    element->InitBase(static_cast<IvxwBase*>(&plugin), nullptr, nullptr, name);
    if (declare)
        declare(element);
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
        const tqkit::Bytes good = Stored(NewPlugin(), u"Gr\u00fc\u00dfe \u4e2d", mode, DeclareFuzzParameters);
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
    // Parameter lists: the target's own declarations, and names it does not declare (with
    // subtrees to pass over, one of them nested deeper than a list may be).
    write("parameters.bin", Stored(NewPlugin(), u"Step", 0, DeclareFuzzParameters));
    write("parameters_inline.bin", Stored(NewPlugin(), u"Step", kvxwStreamInline, DeclareFuzzParameters));
    write("parameters_foreign.bin", Stored(NewPlugin(), u"Step", 0, [](CvxwEBase* element) {
              auto ghost = Declare(element, NewParameter(u"ghost").get());
              Declare(element, NewParameter(u"gain").get(), ghost);
              Declare(element, NewParameter(u"member").get(), nullptr, ghost);
              auto gain = Declare(element, NewParameter(u"gain").get());
              Declare(element, NewParameter(u"stranger").get(), gain);
              Declare(element, NewParameter(u"right").get(), gain);
          }));
    write("parameters_too_deep.bin", Stored(NewPlugin(), u"Step", 0, [](CvxwEBase* element) {
              CtqComPtr<IvxwEProgrammaticParameter> at = Declare(element, NewParameter(u"gain").get());
              for (int level = 0; level < kvxwMaxParameterNesting + 2; ++level)
                  at = Declare(element, NewParameter(u"left").get(), at);
          }));
}
