// The fuzz target's corpus, replayed in every build: no crash, no leak, no read outside the input.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "streamtest.h"

// The libFuzzer entry point, declared by hand so that the replay can call it without the fuzzing
// engine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Sorted, because readdir gives no fixed order and a failure should show up at the same place in
// every run. A directory that cannot be opened gives an empty list.
std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> out;
    if (DIR* dir = opendir(TQ_STREAM_CORPUS_DIR)) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                out.push_back(std::string(TQ_STREAM_CORPUS_DIR) + "/" + e->d_name);
        closedir(dir);
    }
    std::sort(out.begin(), out.end());
    return out;
}

Bytes FileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(StreamCorpus, EveryInputIsHandled)
{
    const auto files = CorpusFiles();
    // Without this floor a missing or empty corpus directory would pass, since the loop below
    // would have nothing to run.
    ASSERT_GE(files.size(), 15u);
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        const Bytes b = FileBytes(file);
        // An exact-size heap copy, so that a read past the end is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size() ? b.size() : 1]);
        std::copy(b.begin(), b.end(), exact.get());
        EXPECT_EQ(LLVMFuzzerTestOneInput(exact.get(), b.size()), 0);
    }
}

TEST(StreamCorpus, TheSeedsAreWhatTheySay)
{
    EXPECT_EQ(FileBytes(TQ_STREAM_CORPUS_DIR "/fixture57.bin"), Fixture57());
    {
        // The deepest tree that loads.
        Held<CtqMemoryStream> deepest(Loaded(FileBytes(TQ_STREAM_CORPUS_DIR "/deepest.bin")));
        CtqComPtr<ItqStream> at = deepest.p;
        // The root is level 0 and is not counted, so a chain of three sub-streams below it would
        // give 3. The loop ends at the first level without an "n".
        ULONG levels = 0;
        for (;;) {
            CtqComPtr<ItqStream> next;
            next.Attach(Sub(at, u"n"));
            if (!next)
                break;
            ++levels;
            at = next.p;
        }
        EXPECT_EQ(levels, CtqStreamBaseImp::kMaxDepth);
        EXPECT_EQ(AllBytes(at), Bytes{1});
    }
    // Every multi-byte value here goes through the reader's byte swapping, so the extractions must
    // follow the order in which the seed stores them.
    Held<CtqMemoryStream> s(Loaded(FileBytes(TQ_STREAM_CORPUS_DIR "/values_foreign.bin")));
    CvxwInStream in(s, nullptr, 1);
    EXPECT_TRUE(in.IsByteOrderForeign());
    uint32_t u = 0;
    uint8_t b = 0;
    double d = 0;
    GUID g{};
    std::string narrow;
    tq::wstring wide;
    BSTR bstr = nullptr;
    in >> u >> b >> d;
    tqReadGuid(in, g);
    in >> narrow >> wide >> bstr;
    EXPECT_EQ(u, 42u);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(g, tq::MakeGuid("00112233-4455-6677-8899-AABBCCDDEEFF"));
    EXPECT_EQ(narrow, "name");
    EXPECT_EQ(wide, u"t\u00e4sk \u4e2d");
    EXPECT_EQ(tq::wstring(bstr), u"bstr");
    // The extraction allocated the BSTR and left it to the caller.
    SysFreeString(bstr);
}

}  // namespace
