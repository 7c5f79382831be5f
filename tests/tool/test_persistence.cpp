// A tool's stream, byte by byte: "vxwCore:5.0.0" with its version gates, the copy flag and the
// zero identity; "subTools" and a corrupt count; "vxwToolViewInfo" with and without its
// "vxwPluginViewData"; and the tool's XML form.
#include <optional>

#include "common.h"

#include <Utility/tqUtilities.h>

using namespace tooltest;
using tqkit::Child;
using tqkit::Guid;
using tqkit::Header;
using tqkit::U32;

namespace {

// Must differ from GUID_NULL, because a zero identity takes the other path and is replaced on
// reading. A tool that reports this value after a read took it from the stream.
constexpr GUID kStored = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01}};

// A tool's stream made by hand: the element base's part as the tool writes it, then the given
// chunks (name and bytes, written raw), and a view information chunk holding `viewData` in its
// "vxwPluginViewData" (none when `withViewData` is false; no chunk at all without `viewInfo`).
struct Fixture {
    // Written in the order of the vector, after the element base's part and before the view
    // information chunk.
    std::vector<std::pair<const char16_t*, Bytes>> chunks;
    bool viewInfo = false;
    // Counts only when `viewInfo` is set; on its own it adds nothing to the stream.
    bool withViewData = true;
    Bytes viewData;
};

// Adds no header or length, so a caller that needs a version header puts it in `bytes`. With empty
// bytes nothing is written, but a chunk the caller opened with Child(..., true) still exists and
// is simply empty.
void WriteRaw(ItqStream* stream, const Bytes& bytes)
{
    ULONG done = 0;
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done);
}

Fixture OneChunk(const char16_t* name, const Bytes& bytes)
{
    Fixture f;
    f.chunks.emplace_back(name, bytes);
    return f;
}

// `tool` lends only its element base part, such as its name. Its own identity, flags and sub-tools
// don't reach the result, so a test controls those through the fixture alone.
Bytes Made(CvxwETool* tool, const Fixture& f)
{
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, 0x2);
        // The qualified call runs the base's Write rather than the tool's override, which would
        // add a core chunk of its own beside the one from the fixture.
        EXPECT_EQ(tool->CvxwEBase::Write(out), S_OK);
        for (const auto& [name, bytes] : f.chunks)
            WriteRaw(Child(root, name, true), bytes);
        if (f.viewInfo) {
            CvxwOutChunk info(out, kvxwToolViewInfoChunk);
            // The data chunk is created inside the view information chunk's stream, not beside it
            // in the root. `info` and then `out` are destroyed at the end of their scopes, before
            // the root is committed.
            if (f.withViewData)
                WriteRaw(Child(info.GetStream(), kvxwToolPluginViewDataChunk, true), f.viewData);
        }
    }
    return tqkit::PluginKitTest::Committed(root);
}

// Gives empty bytes both for a missing chunk and for an empty one; use HasChunk where the
// difference matters.
Bytes ChunkOf(const Bytes& bytes, const char16_t* name)
{
    CtqComPtr<CtqMemoryStream> root = tqkit::PluginKitTest::Loaded(bytes);
    CtqComPtr<ItqStream> chunk = Child(root, name);
    return chunk ? tqkit::AllBytes(chunk) : Bytes();
}

bool HasChunk(const Bytes& bytes, const char16_t* name)
{
    CtqComPtr<CtqMemoryStream> root = tqkit::PluginKitTest::Loaded(bytes);
    return static_cast<bool>(Child(root, name));
}

// The view data a written tool holds, or nothing when it wrote no view information.
std::optional<Bytes> ViewDataOf(const Bytes& bytes)
{
    CtqComPtr<CtqMemoryStream> root = tqkit::PluginKitTest::Loaded(bytes);
    CtqComPtr<ItqStream> info = Child(root, kvxwToolViewInfoChunk);
    if (!info)
        return std::nullopt;
    // The view information chunk's own stream is just a header; the data lie one level deeper.
    EXPECT_EQ(tqkit::AllBytes(info), Header());
    CtqComPtr<ItqStream> data = Child(info, kvxwToolPluginViewDataChunk);
    EXPECT_TRUE(data);
    // A missing data chunk has already failed the test at this point; the empty result only keeps
    // the null pointer from being read.
    return data ? tqkit::AllBytes(data) : Bytes();
}

}  // namespace

TEST_F(ToolTest, TheCoreChunkHoldsTheIdentityAndBothFlags)
{
    Tool tool = Make(kFull);
    ASSERT_TRUE(tool);
    tool->SetHidden(1);
    tool->SetUserName(u"Mine");
    Control(tool->GetUnknown())->SetData(0xA1B2C3D4);
    const Bytes bytes = Written(tool.get());
    // The layout is header, identity, hidden flag, name flag. SetHidden gives the first 1 and
    // SetUserName the second.
    EXPECT_EQ(ChunkOf(bytes, kvxwToolCoreChunk), (Header() + Guid(tool->GetID()) + Bytes{1, 1}));
    EXPECT_EQ(ChunkOf(bytes, u"vxwPluginData"), U32(0xA1B2C3D4));
    // Without sub-tools and view data their chunks are left out.
    EXPECT_FALSE(HasChunk(bytes, kvxwToolSubToolsChunk));
    EXPECT_FALSE(HasChunk(bytes, kvxwToolViewInfoChunk));
    // Flags that are clear are written as 0.
    Tool plain = Make(kFull);
    EXPECT_EQ(ChunkOf(Written(plain.get()), kvxwToolCoreChunk), (Header() + Guid(plain->GetID()) + Bytes{0, 0}));

    Tool other = Make(kFull);
    EXPECT_EQ(ReadInto(other.get(), bytes), S_OK);
    EXPECT_TRUE(IsEqualGUID(other->GetID(), tool->GetID()));
    // A plain read keeps the stored identity, so there is no earlier one to remember.
    EXPECT_TRUE(IsEqualGUID(other->m_PreviousID, GUID_NULL));
    EXPECT_EQ(other->m_Hidden.load(), 1);
    EXPECT_EQ(other->m_NameSet.load(), 1);
    EXPECT_EQ(other->GetNameText(), u"Mine");
    EXPECT_TRUE(other->m_PendingSubToolIDs.empty());
}

TEST_F(ToolTest, OlderCoreChunksGiveTheFieldsOfTheirVersion)
{
    Tool source = Make(kFull);
    // The name travels in the element base's part, so each case below carries "Stored". Only the
    // core chunk decides whether it survives the read: with the name flag 0 or absent the tool
    // ends up as "X".
    source->SetNameRaw(u"Stored");
    struct Case {
        const char* name;
        Bytes core;
        uint8_t hidden, nameSet;
        const char16_t* expectedName;
    };
    const Case cases[] = {
        {"5.0.12: the identity only, the name reset", HeaderAt(5, 0, 12) + Guid(kStored), 0, 0, u"X"},
        {"5.0.13: and the hidden flag", HeaderAt(5, 0, 13) + Guid(kStored) + Bytes{1}, 1, 0, u"X"},
        {"5.0.14: and the name flag", HeaderAt(5, 0, 14) + Guid(kStored) + Bytes{1, 1}, 1, 1, u"Stored"},
        {"7.0.30 without a name set by the user", Header() + Guid(kStored) + Bytes{0, 0}, 0, 0, u"X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tool tool = Make(kFull);
        EXPECT_EQ(ReadInto(tool.get(), Made(source.get(), OneChunk(kvxwToolCoreChunk, c.core))), S_OK);
        EXPECT_TRUE(IsEqualGUID(tool->GetID(), kStored));
        EXPECT_EQ(tool->m_Hidden.load(), c.hidden);
        EXPECT_EQ(tool->m_NameSet.load(), c.nameSet);
        EXPECT_EQ(tool->GetNameText(), c.expectedName);
    }
    // A chunk that ends before its version's fields is a stream failure, passed to the caller.
    Tool tool = Make(kFull);
    // Version 5.0.13 promises a hidden flag, but the chunk ends after the identity. The same bytes
    // under a 5.0.12 header are complete, as the first case shows.
    const Bytes cut = Made(source.get(), OneChunk(kvxwToolCoreChunk, HeaderAt(5, 0, 13) + Guid(kStored)));
    EXPECT_THROW(ReadInto(tool.get(), cut), CtqEndOfStreamException);
}

TEST_F(ToolTest, ACopyOrAZeroIdentityGivesTheToolANewOne)
{
    Tool source = Make(kFull);
    struct Case {
        const char* name;
        GUID stored;
        DWORD flags;
        bool keepsStored;
    };
    // The flags of the second case differ from the plain read only by 0x10, so that bit alone
    // makes the tool drop a valid stored identity.
    const Case cases[] = {
        {"a plain read", kStored, 0x1, true},
        {"read as a copy", kStored, 0x1 | 0x10, false},
        {"a zero identity", GUID_NULL, 0x1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tool tool = Make(kFull);
        // Taken before the read, so that a tool which merely kept the identity it was made with
        // can be told from one that got a new one.
        const GUID own = tool->GetID();
        const Bytes bytes = Made(source.get(), OneChunk(kvxwToolCoreChunk, Header() + Guid(c.stored) + Bytes{0, 0}));
        EXPECT_EQ(ReadInto(tool.get(), bytes, c.flags), S_OK);
        if (c.keepsStored) {
            EXPECT_TRUE(IsEqualGUID(tool->GetID(), c.stored));
            EXPECT_TRUE(IsEqualGUID(tool->m_PreviousID, GUID_NULL));
        } else {
            EXPECT_FALSE(IsEqualGUID(tool->GetID(), c.stored));
            EXPECT_FALSE(IsEqualGUID(tool->GetID(), own));
            EXPECT_FALSE(IsEqualGUID(tool->GetID(), GUID_NULL));
            // The replaced identity is remembered here. For the zero case that is GUID_NULL, the
            // same value as after a plain read, so m_PreviousID alone doesn't tell whether the
            // identity changed.
            EXPECT_TRUE(IsEqualGUID(tool->m_PreviousID, c.stored));
        }
    }
}

TEST_F(ToolTest, TheSubToolsChunkListsTheIdentitiesAndACorruptCountReservesNothing)
{
    Tool parent = Make(kFull), first = Make(kMinimal), second = Make(kMinimal);
    parent->AddSubTool(first->GetUnknown());
    parent->AddSubTool(second->GetUnknown());
    IvxwETool** subs = nullptr;
    ULONG count = 0;
    ASSERT_EQ(parent->GetSubTools(&subs, &count), S_OK);
    ASSERT_EQ(count, 2u);
    // The expected bytes follow the order in which GetSubTools lists the tools, not the order of
    // adding, so the chunk must use that same order.
    Bytes expected = Header() + U32(2);
    for (ULONG i = 0; i < count; ++i) {
        GUID id = GUID_NULL;
        subs[i]->GetInstanceGuid(&id);
        subs[i]->Release();
        expected = expected + Guid(id);
    }
    CoTaskMemFree(subs);
    const Bytes bytes = Written(parent.get());
    EXPECT_EQ(ChunkOf(bytes, kvxwToolSubToolsChunk), expected);

    // Read: pending until the first post-load.
    Tool read = Make(kFull);
    EXPECT_EQ(ReadInto(read.get(), bytes), S_OK);
    // Only identities are held after the read; no links have been made from them yet.
    ASSERT_EQ(read->m_PendingSubToolIDs.size(), 2u);

    struct Case {
        const char* name;
        Bytes chunk;
    };
    // In the first case 0xFFFFFFFF identities of 16 bytes would need almost 64 GiB, while only 16
    // bytes follow. Reserving by the count could end in an allocation failure instead of the
    // expected end of stream. In the second, one identity reads well and the next finds no bytes.
    const Case cases[] = {
        {"a count far beyond the chunk", Header() + U32(0xFFFFFFFFu) + Guid(kStored)},
        {"one identity short", Header() + U32(2) + Guid(kStored)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tool tool = Make(kFull);
        EXPECT_THROW(ReadInto(tool.get(), Made(parent.get(), OneChunk(kvxwToolSubToolsChunk, c.chunk))),
                     CtqEndOfStreamException);
        // Holds for the second case too, where one identity was read before the failure: a list is
        // taken whole or not at all.
        EXPECT_TRUE(tool->m_PendingSubToolIDs.empty());
    }
}

// The steps share one tool and build on each other: the data taken by the first read must outlast
// the two reads that bring none, until the last read replaces them.
TEST_F(ToolTest, ViewDataReadAreKeptAndWrittenBackUnchanged)
{
    Tool source = Make(kFull);
    const Bytes data = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x07};
    Fixture withData;
    withData.viewInfo = true;
    withData.viewData = data;
    // Still has `viewInfo` set from the copy, so the chunk is written, but without its inner data
    // chunk.
    Fixture withoutData = withData;
    withoutData.withViewData = false;

    Tool tool = Make(kFull);
    // Nothing held: no view information is written.
    EXPECT_FALSE(ViewDataOf(Written(tool.get())));
    EXPECT_EQ(ReadInto(tool.get(), Made(source.get(), withData)), S_OK);
    // Saved twice without a view ever shown: the same data both times.
    const Bytes once = Written(tool.get());
    EXPECT_EQ(ViewDataOf(once), data);
    EXPECT_EQ(ViewDataOf(Written(tool.get())), data);
    // A view information chunk without its data: 0x80004005 after everything else was read, and
    // the data held stay.
    const Bytes broken = Made(source.get(), withoutData);
    EXPECT_EQ(ReadInto(tool.get(), broken), E_FAIL);
    EXPECT_EQ(ViewDataOf(Written(tool.get())), data);
    // A stream without view information leaves them as well.
    EXPECT_EQ(ReadInto(tool.get(), Written(source.get())), S_OK);
    EXPECT_EQ(ViewDataOf(Written(tool.get())), data);
    // Empty view data are data too.
    Fixture empty = withData;
    empty.viewData.clear();
    EXPECT_EQ(ReadInto(tool.get(), Made(source.get(), empty)), S_OK);
    // Compares against an optional holding empty bytes, which is not equal to nullopt. The tool
    // must therefore write both chunks even though the data have no length.
    EXPECT_EQ(ViewDataOf(Written(tool.get())), Bytes());
}

// The name is escaped, while the plug-in's text goes in as it stands, so its `<K>` tags stay
// markup. That text also brings its own line break; none is added before the closing tag.
TEST_F(ToolTest, TheXmlFormEscapesTheNameAndAddsThePluginsText)
{
    struct Case {
        const char* name;
        GUID type;
        const char16_t* toolName;
        const char16_t* pluginXml;
        const char16_t* typeText;
        const char16_t* nameText;
        const char16_t* tail;
    };
    const Case cases[] = {
        {"the plug-in's text", kFull, u"A<b>&c", u"<K>1</K>\n", u"{70011701-7A11-4C0E-8003-000000000001}",
         u"A&lt;b&gt;&amp;c", u"<K>1</K>\n"},
        {"an empty text", kFull, u"Plain", u"", u"{70011701-7A11-4C0E-8003-000000000001}", u"Plain", u""},
        {"no IvxwBase4", kMinimal, u"Minimal", nullptr, u"{70011702-7A11-4C0E-8003-000000000002}", u"Minimal", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tool tool = Make(c.type, false);
        tool->SetNameRaw(c.toolName);
        // A null `pluginXml` marks the plug-in without IvxwBase4, which is given no text. Its
        // expected tail is empty, the same as for a plug-in whose text is empty.
        if (c.pluginXml)
            Control(tool->GetUnknown())->SetXml(c.pluginXml);
        tq::wstring xml;
        tool->WriteXml(xml);
        EXPECT_EQ(tq::ToUtf8(xml), tq::ToUtf8(tq::wstring(u"<Tool>\n<Type>") + c.typeText + u"</Type>\n<ID>" +
                                              tqStringFromGuid(tool->GetID()) + u"</ID>\n<Name>" + c.nameText +
                                              u"</Name>\n" + c.tail + u"</Tool>\n"));
    }
}
