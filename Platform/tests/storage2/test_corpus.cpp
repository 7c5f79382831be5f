// The storage fuzz target's corpus, replayed in every build.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(StorageCorpus, EveryInputIsHandled)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(TQ_STORAGE_CORPUS_DIR)) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                files.push_back(std::string(TQ_STORAGE_CORPUS_DIR) + "/" + e->d_name);
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 10u);
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        std::ifstream f(file, std::ios::binary);
        const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> exact(b);  // an exact-size copy, so that a read past the end is caught
        EXPECT_EQ(LLVMFuzzerTestOneInput(exact.data(), exact.size()), 0);
    }
}

}  // namespace
