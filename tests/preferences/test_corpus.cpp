// The preferences fuzz target's corpus, replayed in every build: no crash, no leak, no read
// outside the input, and what was read comes back the same after a write.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(PreferencesCorpus, EveryInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_PREFERENCES_CORPUS_DIR, 10,
                        [](const tqkit::Bytes& b) { tqkit::RunFuzzTarget(LLVMFuzzerTestOneInput, b); });
}

}  // namespace
