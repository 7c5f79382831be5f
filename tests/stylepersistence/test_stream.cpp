// The style's stream against hand-written bytes: a root with its sub-styles written and read back
// into a fresh tree, a stream without the style's chunk, a tree whose stream lacks one sub-style's
// chunk or the root's marker, and the replay of the style reader's fuzz corpus.
#include "common.h"

#include <fstream>

#include "kit/corpus.h"

extern "C" int StyleFuzzTestOneInput(const uint8_t* data, size_t size);
CvxwEStyle* CreateFuzzStyleTree();

namespace {

using namespace stylepersistence;

// The element base's part of a kit style: its name (in the stream and in the side stream), its
// configuration parameters (none) and its plug-in data (the kit's style writes none).
std::vector<std::pair<std::string, Tree>> BasePart(const std::string& name)
{
    return {Side(Wide(name)),
            {"vxwConfigParameters", Tree{Header() + U32(0), {}}},
            {"vxwPluginData", Tree{{}, {}}}};
}

// A sub-style's chunk: the element base's part, then its own sub-styles' chunks.
std::pair<std::string, Tree> SubChunk(int type, const std::string& name, std::vector<std::pair<std::string, Tree>> subs = {})
{
    Tree tree{Header() + Narrow(name), BasePart(name)};
    for (auto& sub : subs)
        tree.children.push_back(std::move(sub));
    return {TypeName(type), tree};
}

// The whole stream of the root R named "Root", with A ("Alpha", holding G "Gamma") and B ("Beta").
Tree RootStream()
{
    Tree data{Header() + Narrow("Root"), BasePart("Root")};
    data.children.push_back({TypeName(kRoot), Tree{{}, {}}});
    data.children.push_back(SubChunk(kA, "Alpha", {SubChunk(kG, "Gamma")}));
    data.children.push_back(SubChunk(kB, "Beta"));
    return Tree{Header() + Narrow(""), {Side(Wide("")), {"vxwStyleData", data}}};
}

// The tree without the named child of "vxwStyleData".
Tree Without(Tree tree, const std::string& name)
{
    for (auto& child : tree.children)
        if (child.first == "vxwStyleData") {
            auto& list = child.second.children;
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.first == name; }),
                       list.end());
        }
    return tree;
}

class StyleStream : public StyleTest {
protected:
    // The styles of a fresh tree named as the stream's are not, so that a read shows.
    CvxwEStyle* FreshTree()
    {
        CvxwEStyle* root = MakeRoot();
        Name(root, u"old root");
        Name(Sub(root, kA), u"old A");
        Name(Sub(Sub(root, kA), kG), u"old G");
        Name(Sub(root, kB), u"old B");
        return root;
    }
    static HRESULT ReadInto(CvxwEStyle* style, ItqStream* s)
    {
        CvxwInStream in(s, nullptr, kvxwStreamReading);
        return style->Read(in);
    }
    static std::vector<std::string> Names(CvxwEStyle* root)
    {
        return {NameOf(root), NameOf(Sub(root, kA)), NameOf(Sub(Sub(root, kA), kG)), NameOf(Sub(root, kB))};
    }
};

TEST_F(StyleStream, ARootWritesItsTreeIntoTheStyleChunk)
{
    CvxwEStyle* root = MakeRoot();
    Name(root, u"Root");
    Name(Sub(root, kA), u"Alpha");
    Name(Sub(Sub(root, kA), kG), u"Gamma");
    Name(Sub(root, kB), u"Beta");
    CtqComPtr<ItqStream> s = NewStream();
    {
        CvxwOutStream out(s, nullptr, kvxwStreamWriting);
        ASSERT_EQ(root->Write(out), S_OK);
    }
    CtqStreamBase::RewindAll(s);
    ExpectTree(Capture(s), RootStream());
    // Each plug-in object wrote its own data once.
    for (const char* tag : {"element:R", "element:A", "element:B", "element:G"})
        EXPECT_EQ(Count(tag, "Serialize(write)"), 1u) << tag;
    EXPECT_TRUE(Problems().empty());
}

TEST_F(StyleStream, ASubStyleWritesItsBasePartAndItsSubStylesIntoTheStreamItIsGiven)
{
    CvxwEStyle* root = MakeRoot();
    CvxwEStyle* a = Sub(root, kA);
    Name(a, u"Alpha");
    Name(Sub(a, kG), u"Gamma");
    CtqComPtr<ItqStream> s = NewStream();
    {
        CvxwOutStream out(s, nullptr, kvxwStreamWriting);
        ASSERT_EQ(a->Write(out), S_OK);
    }
    CtqStreamBase::RewindAll(s);
    ExpectTree(Capture(s), SubChunk(kA, "Alpha", {SubChunk(kG, "Gamma")}).second);
}

// What a read of a hand-written stream leaves in a fresh tree (names of R, A, G, B).
struct ReadCase {
    const char* name;
    Tree (*stream)();
    std::vector<std::string> names;
    std::vector<std::string> read;  // the plug-in objects asked to read their data
};

class StyleStreamRead : public StyleStream, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(StyleStreamRead, RestoresWhatTheStreamHoldsAndKeepsTheRest)
{
    const ReadCase& c = GetParam();
    CvxwEStyle* root = FreshTree();
    ClearCalls();
    CtqComPtr<ItqStream> s = Build(c.stream());
    EXPECT_EQ(ReadInto(root, s), S_OK);
    EXPECT_EQ(Names(root), c.names);
    for (const char* tag : {"R", "A", "G", "B"}) {
        const bool asked = std::find(c.read.begin(), c.read.end(), tag) != c.read.end();
        EXPECT_EQ(Count(std::string("element:") + tag, "Serialize(read)"), asked ? 1u : 0u) << tag;
    }
    // A root registers its clipboard formats at the end of every read.
    EXPECT_NE(root->m_ClipboardFormatIds[0], 0u);
    EXPECT_EQ(Sub(root, kA)->m_ClipboardFormatIds[0], 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StyleStreamRead,
    ::testing::Values(
        ReadCase{"Whole", &RootStream, {"Root", "Alpha", "Gamma", "Beta"}, {"R", "A", "G", "B"}},
        ReadCase{"WithoutTheStyleChunk",
                 [] { return Tree{Header() + Narrow(""), {Side(Wide(""))}}; },
                 {"old root", "old A", "old G", "old B"},
                 {}},
        ReadCase{"WithoutASubStylesChunk",
                 [] { return Without(RootStream(), TypeName(kA)); },
                 {"Root", "old A", "old G", "Beta"},
                 {"R", "B"}},
        ReadCase{"WithoutTheMarker",
                 [] { return Without(RootStream(), TypeName(kRoot)); },
                 {"old root", "Alpha", "Gamma", "Beta"},
                 {"A", "G", "B"}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST_F(StyleStream, WrittenAndReadBackEachSubStyleGetsItsOwnData)
{
    CvxwEStyle* written = MakeRoot();
    Name(written, u"Root");
    Name(Sub(written, kA), u"Alpha");
    Name(Sub(Sub(written, kA), kG), u"Gamma");
    Name(Sub(written, kB), u"Beta");
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, kvxwStreamWriting);
        ASSERT_EQ(written->Write(out), S_OK);
    }
    CtqComPtr<CtqMemoryStream> loaded = Loaded(Committed(root));
    CvxwEStyle* fresh = FreshTree();
    EXPECT_EQ(ReadInto(fresh, loaded), S_OK);
    EXPECT_EQ(Names(fresh), (std::vector<std::string>{"Root", "Alpha", "Gamma", "Beta"}));
}

// The committed stream of a tree of the fuzz target's styles, each named, in the given mode.
tqkit::Bytes FuzzTreeStream(DWORD mode)
{
    CvxwEStyle* root = CreateFuzzStyleTree();
    EXPECT_NE(root, nullptr);
    if (!root)
        return {};
    root->SetNameRaw(u"root");
    root->m_SubStyles[0]->SetNameRaw(u"first");
    root->m_SubStyles[0]->m_SubStyles[0]->SetNameRaw(u"inner");
    root->m_SubStyles[1]->SetNameRaw(u"second");
    CtqComPtr<CtqMemoryStream> s;
    s.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(s, nullptr, kvxwStreamWriting | mode);
        EXPECT_EQ(root->Write(out), S_OK);
    }
    static_cast<IvxwEStyle7*>(root)->Release();
    return tqkit::PluginKitTest::Committed(s);
}

TEST_F(StyleStream, TheCorpusOfTheStyleReaderReadsWithoutHarm)
{
    tqkit::ReplayCorpus(TQ_STYLE_CORPUS_DIR, 4, [](const tqkit::Bytes& bytes) {
        tqkit::RunFuzzTarget(&StyleFuzzTestOneInput, bytes);
    });
}

TEST_F(StyleStream, EveryCutAndChangeOfAWrittenTreeReadsWithoutHarm)
{
    const tqkit::Bytes good = FuzzTreeStream(0);
    tqkit::ReplayCutsAndChanges(good, 7, 5, [](const tqkit::Bytes& bytes) {
        tqkit::RunFuzzTarget(&StyleFuzzTestOneInput, bytes);
    });
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes).
TEST_F(StyleStream, DISABLED_WriteStyleCorpusSeeds)
{
    const std::string folder = TQ_STYLE_CORPUS_DIR;
    std::ofstream(folder + "/empty.bin", std::ios::binary);
    tqkit::WriteCorpusSeeds(folder, "tree", FuzzTreeStream(0));
    tqkit::WriteCorpusSeeds(folder, "newcopy", FuzzTreeStream(kvxwStreamNewCopy));
    // Only the root's empty name, no style chunk.
    CtqComPtr<CtqMemoryStream> bare;
    bare.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(bare, nullptr, kvxwStreamWriting);
        out << tq::wstring();
    }
    tqkit::WriteCorpusSeeds(folder, "nochunk", tqkit::PluginKitTest::Committed(bare));
}

}  // namespace
