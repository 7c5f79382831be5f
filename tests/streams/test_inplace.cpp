// Loaded sub-streams that read their images where they lie in their parent's buffer, small
// sub-streams whose first buffer lives in the object, and roots that size their buffer once at
// commit: none of it may show in the stored bytes or in what a stream holds.
#include <algorithm>

#include <tq/codepage.h>

#include "streamtest.h"

namespace {

// One stored stream, built by hand: its data, and a directory when it has entries.
struct Image {
    Bytes data;
    std::vector<std::pair<std::string, Image>> entries;  // in key order

    Bytes Stored() const
    {
        if (entries.empty())
            return data;
        Bytes out = data + Header(1, 0, 0) + U32(static_cast<uint32_t>(entries.size()));
        for (const auto& e : entries) {
            const Bytes image = e.second.Stored();
            out = out + U32(static_cast<uint32_t>(e.first.size())) + Text(e.first.c_str()) +
                  U32(static_cast<uint32_t>(image.size())) + image;
        }
        return out + Signature() + U64(data.size());
    }
};

Bytes Pattern(size_t n, unsigned seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>((i * 31 + seed) ^ (i >> 8));
    return b;
}

// A tree of large and small sub-streams, one of them with sub-streams of its own.
Image MixedTree()
{
    Image nested{Text("nested data"), {{"deep", Image{Pattern(70000, 5), {}}}, {"tiny", Image{Bytes{9}, {}}}}};
    return Image{Text("root"),
                 {{"big", Image{Pattern(3u << 20, 1), {}}},
                  {"empty", Image{Bytes{}, {}}},
                  {"mid", Image{Pattern(64, 2), {}}},
                  {"nest", nested},
                  {"small", Image{Pattern(65, 3), {}}}}};
}

void WriteTree(ItqStream* s, const Image& image, size_t piece)
{
    for (size_t at = 0; at < image.data.size(); at += piece) {
        const size_t n = image.data.size() - at < piece ? image.data.size() - at : piece;
        ULONG written = 0;
        ASSERT_EQ(s->Write(image.data.data() + at, static_cast<ULONG>(n), &written), S_OK);
    }
    for (const auto& e : image.entries) {
        const tq::wstring name = tq::AnsiToWide(e.first);
        WriteTree(Create(s, name.c_str()), e.second, piece);
    }
}

void ExpectTree(ItqStream* s, const Image& image)
{
    EXPECT_EQ(AllBytes(s), image.data);
    for (const auto& e : image.entries) {
        const tq::wstring name = tq::AnsiToWide(e.first);
        CtqComPtr<ItqStream> sub = Open(s, name.c_str());
        ASSERT_NE(sub, nullptr) << e.first;
        ExpectTree(sub, e.second);
    }
}

TEST(InPlaceSubStreams, AMixedTreeRoundTripsByteExact)
{
    const Image tree = MixedTree();
    const Bytes expected = tree.Stored();
    for (const size_t piece : {size_t{1} << 16, size_t{7}}) {
        if (piece == 7) {  // writing value by value: only the smaller part of the tree
            Image part = tree;
            part.entries.erase(part.entries.begin());
            Held<CtqMemoryStream> root(tqCreateMemoryStream(false));
            WriteTree(root, part, piece);
            EXPECT_EQ(Committed(root), part.Stored());
            continue;
        }
        Held<CtqMemoryStream> root(tqCreateMemoryStream(false));
        WriteTree(root, tree, piece);
        const Bytes committed = Committed(root);
        ASSERT_EQ(committed.size(), expected.size());
        EXPECT_TRUE(committed == expected);

        // Loaded and committed again without a change: the same bytes.
        Held<CtqMemoryStream> loaded(Loaded(committed));
        ExpectTree(loaded, tree);
        Held<CtqMemoryStream> again(Loaded(committed));
        EXPECT_TRUE(Committed(again) == expected);
    }
}

TEST(InPlaceSubStreams, ChangingALoadedSubStreamChangesNothingElse)
{
    const Image tree = MixedTree();
    const Bytes stored = tree.Stored();
    Held<CtqMemoryStream> root(Loaded(stored));
    CtqComPtr<ItqStream> nest = Open(root, u"nest");
    CtqComPtr<ItqStream> deep = Open(nest, u"deep");
    CtqComPtr<ItqStream> mid = Open(root, u"mid");
    ASSERT_NE(deep, nullptr);
    ASSERT_NE(mid, nullptr);

    // Overwriting inside the data, appending, cutting and growing.
    mid->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    WriteBytes(mid, {0xEE, 0xEE});
    nest->Seek(0, TQSTREAM_SEEK_END, nullptr);
    WriteBytes(nest, Text("+more"));
    ASSERT_EQ(deep->SetSize(10), S_OK);
    ASSERT_EQ(deep->SetSize(20), S_OK);
    WriteBytes(root, Text("R"));

    Image changed = tree;
    changed.data = Text("R") + Bytes(tree.data.begin() + 1, tree.data.end());
    Bytes& midData = changed.entries[2].second.data;
    midData[0] = midData[1] = 0xEE;
    Image& nested = changed.entries[3].second;
    nested.data = nested.data + Text("+more");
    Bytes& deepData = nested.entries[0].second.data;
    deepData.resize(10);
    deepData.resize(20, 0);  // grown bytes are zero
    ExpectTree(root, changed);
    // The stored bytes are the caller's copy, untouched by any of it; the commit stores the change.
    EXPECT_TRUE(Committed(root) == changed.Stored());
}

TEST(InPlaceSubStreams, ASubStreamOutlivesTheBytesItWasLoadedFrom)
{
    const Image tree = MixedTree();
    CtqComPtr<ItqStream> deep;
    CtqComPtr<ItqStream> big;
    {
        Held<CtqMemoryStream> root(Loaded(tree.Stored()));
        big = Open(root, u"big");
        deep = Open(Open(root, u"nest"), u"deep");
    }
    EXPECT_TRUE(AllBytes(big) == tree.entries[0].second.data);
    EXPECT_EQ(AllBytes(deep), tree.entries[3].second.entries[0].second.data);
    big.Release();
    WriteBytes(deep, {1});
    EXPECT_EQ(AllBytes(deep).size(), 70001u);

    // Over a read-only buffer, which stays the caller's, the sub-streams hold copies.
    const Bytes stored = tree.Stored();
    Bytes caller = stored;
    CtqComPtr<ItqStream> mid;
    {
        Held<CtqMemoryStream> root(tqCreateMemoryStream(false));
        ASSERT_EQ(root->Attach(caller.data(), static_cast<ULONG>(caller.size()), true), S_OK);
        mid = Open(root, u"mid");
    }
    std::fill(caller.begin(), caller.end(), 0);
    EXPECT_EQ(AllBytes(mid), tree.entries[2].second.data);
}

TEST(InPlaceSubStreams, ALoadedSubStreamDetachesItsOwnBlock)
{
    const Image tree = MixedTree();
    Held<CtqMemoryStream> root(Loaded(tree.Stored()));
    CtqComPtr<ItqStream> small = Open(root, u"small");
    auto* s = static_cast<CtqMemoryStream*>(static_cast<CtqStreamBaseImp*>(small.p));
    s->Seek(0, TQSTREAM_SEEK_END, nullptr);
    ULONG length = 0;
    BYTE* buffer = s->Detach(&length);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 65u);
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, buffer), 65u);
    EXPECT_EQ(Bytes(buffer, buffer + length), tree.entries[4].second.data);
    HeapFree(GetProcessHeap(), 0, buffer);
    EXPECT_EQ(s->GetSize(), 0u);
    // The others still read their bytes.
    EXPECT_EQ(AllBytes(Open(root, u"mid")), tree.entries[2].second.data);
}

TEST(InPlaceSubStreams, ASmallNewSubStreamGrowsAndDetachesLikeAnyOther)
{
    Held<CtqMemoryStream> root(tqCreateMemoryStream(false));
    CtqComPtr<ItqStream> sub = Create(root, u"s");
    auto* s = static_cast<CtqMemoryStream*>(static_cast<CtqStreamBaseImp*>(sub.p));
    WriteBytes(s, Pattern(40, 1));
    ULONG written = 0;
    ASSERT_EQ(s->Write(s->GetBuffer(), 40, &written), S_OK);  // its own bytes, while they move out
    const Bytes twice = Pattern(40, 1) + Pattern(40, 1);
    EXPECT_EQ(AllBytes(s), twice);
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, s->GetBuffer()), 128u);  // 64, doubled

    EXPECT_EQ(Committed(root), Image({Bytes{}, {{"s", Image{twice, {}}}}}).Stored());

    // Detach commits a sub-stream into its root first, so this one's root is a scratch one.
    Held<CtqMemoryStream> scratch(tqCreateMemoryStream(false));
    CtqComPtr<ItqStream> other = Create(scratch, u"t");
    auto* t = static_cast<CtqMemoryStream*>(static_cast<CtqStreamBaseImp*>(other.p));
    WriteBytes(t, {1, 2, 3, 4, 5});
    ASSERT_EQ(t->SetSize(8), S_OK);
    EXPECT_EQ(AllBytes(t), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
    ULONG length = 0;
    BYTE* buffer = t->Detach(&length);  // its commit left it at its end
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, buffer), 8u);
    EXPECT_EQ(Bytes(buffer, buffer + length), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
    HeapFree(GetProcessHeap(), 0, buffer);
    WriteBytes(t, {7});
    EXPECT_EQ(AllBytes(t), Bytes{7});
}

TEST(InPlaceSubStreams, ARootSizesItsBufferAsItsWritesWouldHave)
{
    Held<CtqMemoryStream> root(tqCreateMemoryStream(false));
    WriteBytes(root, Text("head"));
    WriteBytes(Create(root, u"a"), Pattern(5000, 4));
    WriteBytes(Create(root, u"b"), Pattern(100, 5));
    ASSERT_EQ(root->CommitDirectory(), S_OK);
    const size_t size = root->GetSize();
    size_t capacity = 64;
    while (capacity < size)
        capacity *= 2;
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, root->GetBuffer()), capacity);
    EXPECT_EQ(AllBytes(root),
              Image({Text("head"), {{"a", Image{Pattern(5000, 4), {}}}, {"b", Image{Pattern(100, 5), {}}}}}).Stored());
}

}  // namespace
