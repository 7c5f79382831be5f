// The preferences fuzz target's corpus, replayed in every build: no crash, no leak, no read
// outside the input, and what was read comes back the same after a write.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(PreferencesCorpus, EveryInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_PREFERENCES_CORPUS_DIR, 10, [](const tqkit::Bytes& b) {
        // An exact-size heap copy, so that a read past the end is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size() ? b.size() : 1]);
        std::copy(b.begin(), b.end(), exact.get());
        EXPECT_EQ(LLVMFuzzerTestOneInput(exact.get(), b.size()), 0);
    });
}

}  // namespace
