// The engine filter's fuzz corpus, replayed in every build, and every cut of a text with kept and
// removed sections.
#include <cstring>

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using tqkit::Bytes;

constexpr GUID kEngine = tq::MakeGuid("6E1A0002-2B3C-4D5E-8F60-718293A4B5C6");

Bytes Input(const GUID& engine, const char16_t* text)
{
    Bytes b(sizeof engine + std::char_traits<char16_t>::length(text) * sizeof(char16_t));
    std::memcpy(b.data(), &engine, sizeof engine);
    std::memcpy(b.data() + sizeof engine, text, b.size() - sizeof engine);
    return b;
}

Bytes Sections()
{
    return Input(kEngine, u"head~~<engine>{6E1A0001-2B3C-4D5E-8F60-718293A4B5C6}x</engine><engine>"
                          u"{6E1A0002-2B3C-4D5E-8F60-718293A4B5C6}y</engine><engine>{bad}z</engine>");
}

TEST(RecipeFilterCorpus, EveryInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_RECIPEFILTER_CORPUS_DIR, 3, [](const Bytes& b) { tqkit::RunFuzzTarget(LLVMFuzzerTestOneInput, b); });
}

TEST(RecipeFilterCorpus, EveryCutAndChangeOfATextIsHandled)
{
    tqkit::ReplayCutsAndChanges(Sections(), 1, 3, [](const Bytes& b) { tqkit::RunFuzzTarget(LLVMFuzzerTestOneInput, b); });
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes).
TEST(RecipeFilterCorpus, DISABLED_WriteSeeds)
{
    tqkit::WriteCorpusSeeds(TQ_RECIPEFILTER_CORPUS_DIR, "sections", Sections());
    tqkit::WriteCorpusSeeds(TQ_RECIPEFILTER_CORPUS_DIR, "unterminated",
                            Input(kEngine, u"a~~<engine>{6E1A0001-2B3C-4D5E-8F60-718293A4B5C6}x"));
    tqkit::WriteCorpusSeeds(TQ_RECIPEFILTER_CORPUS_DIR, "plain", Input(GUID_NULL, u"no marker <engine>{}</engine>"));
}

}  // namespace
