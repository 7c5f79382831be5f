// The preferences fuzz target's corpus, replayed in every build: no crash, no leak, no read
// outside the input, and what was read comes back the same after a write.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(PreferencesCorpus, EveryInputIsHandled)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(TQ_PREFERENCES_CORPUS_DIR)) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                files.push_back(std::string(TQ_PREFERENCES_CORPUS_DIR) + "/" + e->d_name);
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 10u);
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        std::ifstream f(file, std::ios::binary);
        const std::vector<uint8_t> b{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        // An exact-size heap copy, so that a read past the end is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size() ? b.size() : 1]);
        std::copy(b.begin(), b.end(), exact.get());
        EXPECT_EQ(LLVMFuzzerTestOneInput(exact.get(), b.size()), 0);
    }
}

}  // namespace
