// The element base's stream form: the name, the plug-in's data (in its chunk or inline) and the
// configuration parameters' chunk, against hand-written bytes in both directions, and the reads
// that fail.
#include <algorithm>

#include "common.h"

using namespace elementbase;

namespace {

// The write cases leave a fresh plug-in's data untouched, so these are also the four bytes a new
// TestPlugin is expected to store.
const Bytes kPluginData{0xD1, 0xD2, 0xD3, 0xD4};
// A parameter chunk with nothing in it is still a full stream: the header, then a count of zero. A
// chunk of no bytes at all would be something else.
const Bytes kEmptyList = Header() + U32(0);

// The bytes of one stream and of each of its children, sorted by name.
struct Image {
    Bytes own;
    std::vector<std::pair<std::string, Bytes>> children;
};

// Sorting makes the result independent of the order in which the stream lists its children. Every
// expected image therefore has to name its children in the same order: UnicodeStringStream,
// vxwConfigParameters, vxwPluginData, since an upper-case U sorts before v and C before P.
Image Capture(ItqStream* s)
{
    Image image{AllBytes(s), {}};
    std::vector<std::string> names = ChildNames(s);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        image.children.emplace_back(name, AllBytes(Child(s, tq::FromUtf8(name).c_str())));
    return image;
}

// The size check is an ASSERT because the loop indexes both lists with one counter. It leaves this
// helper alone; the calling test goes on with its next case.
void ExpectImage(const Image& got, const Image& want)
{
    EXPECT_EQ(got.own, want.own);
    ASSERT_EQ(got.children.size(), want.children.size());
    for (size_t i = 0; i < got.children.size(); ++i) {
        EXPECT_EQ(got.children[i].first, want.children[i].first);
        EXPECT_EQ(got.children[i].second, want.children[i].second) << want.children[i].first;
    }
}

// Writes the image: own bytes and children (each child created by name, its bytes raw).
CtqComPtr<ItqStream> Build(const Image& image)
{
    CtqComPtr<ItqStream> s = NewStream();
    WriteBytes(s, image.own);
    for (const auto& [name, bytes] : image.children) {
        CtqComPtr<ItqStream> child = Child(s, tq::FromUtf8(name).c_str(), true);
        WriteBytes(child, bytes);
    }
    // Writing left the position behind the last byte. Without the seek a reader would start at the
    // end and find no name.
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    return s;
}

}  // namespace

TEST_F(ElementBaseTest, WriteLaysOutNamePluginDataAndParametersByteForByte)
{
    const Bytes name = Header() + U32(4) + Text("Step");
    const std::pair<std::string, Bytes> side{"UnicodeStringStream", Header() + U32(4) + Units(u"Step")};
    const std::pair<std::string, Bytes> data{"vxwPluginData", kPluginData};
    const std::pair<std::string, Bytes> list{"vxwConfigParameters", kEmptyList};
    struct Case {
        const char* what;
        Chunk chunk;
        DWORD flags;
        Image want;
    };
    // The flags combine bits: 0xA is 0x2 with 0x8, which moves the plug-in data behind the name,
    // and 0x12 is 0x2 with 0x10, which drops the parameter chunk. 0x1A does both. The element's
    // chunk kind can override the 0x8 bit: Inline puts the data behind the name without it, Always
    // keeps the separate chunk in spite of it.
    const Case cases[] = {
        {"own chunk", Chunk::UnlessInline, 0x2, {name, {side, list, data}}},
        {"inline mode", Chunk::UnlessInline, 0xA, {name + kPluginData, {side, list}}},
        {"no chunk name", Chunk::Inline, 0x2, {name + kPluginData, {side, list}}},
        {"own chunk also inline", Chunk::Always, 0xA, {name, {side, list, data}}},
        {"new-copy mode", Chunk::UnlessInline, 0x12, {name, {side, data}}},
        {"new-copy inline", Chunk::UnlessInline, 0x1A, {name + kPluginData, {side}}},
        {"other bits pass", Chunk::UnlessInline, 0x4002, {name, {side, list, data}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPlugin& own = NewPlugin();
        auto element = MakeElement(own, u"Step", c.chunk);
        CtqComPtr<ItqStream> s = NewStream();
        {
            // The inner scope destroys the writer before Capture reads the stream, so the
            // comparison sees what remains once writing is over.
            CvxwOutStream out(s, nullptr, c.flags);
            EXPECT_EQ(element->Write(out), S_OK);
        }
        ExpectImage(Capture(s), c.want);
        // Comparing the whole vector proves two things: the plug-in was called exactly once, and
        // it got the flags unmasked, including a bit such as 0x4000 that does not change the
        // layout.
        EXPECT_EQ(own.m_Flags, std::vector<ULONG>{c.flags});
    }
}

TEST_F(ElementBaseTest, ReadTakesTheFieldsFromHandWrittenStreams)
{
    // The narrow copy lost the character outside the code page; the side stream has it.
    const Bytes name = Header() + U32(3) + Text("A B");
    const std::pair<std::string, Bytes> side{"UnicodeStringStream", Header() + U32(3) + Units(u"A\u4e2dB")};
    // These differ from the data a new plug-in starts with, so finding them in m_Data later proves
    // they came from the stream.
    const Bytes stored{0x11, 0x22, 0x33, 0x44};
    const std::pair<std::string, Bytes> data{"vxwPluginData", stored};
    const std::pair<std::string, Bytes> list{"vxwConfigParameters", kEmptyList};
    // The count promises two parameters but no bytes follow. That is enough, as the read is
    // expected to fail on a count that is not zero.
    const std::pair<std::string, Bytes> filledList{"vxwConfigParameters", Header() + U32(2)};
    struct Case {
        const char* what;
        Chunk chunk;
        DWORD flags;
        Image input;
        HRESULT result;
        const char16_t* name;
        bool dataRead;
    };
    // The failing cases show the order of a read: name, plug-in data, parameter chunk. A failure
    // keeps what was read before it. With the name cut (three characters promised, one present)
    // the element is still called Old; with one data byte of four the name is already the new one.
    const Case cases[] = {
        {"own chunk", Chunk::UnlessInline, 0x1, {name, {side, list, data}}, S_OK, u"A\u4e2dB", true},
        {"inline mode", Chunk::UnlessInline, 0x9, {name + stored, {side, list}}, S_OK, u"A\u4e2dB", true},
        {"no parameter chunk", Chunk::UnlessInline, 0x1, {name, {side, data}}, S_OK, u"A\u4e2dB", true},
        // Not read in new-copy mode: a list this element could not take yet does not matter.
        {"new-copy mode", Chunk::UnlessInline, 0x11, {name, {side, filledList, data}}, S_OK, u"A\u4e2dB", true},
        // Parameters come with the parameter list; until then one stored there is refused, the
        // name and data read before it stay.
        {"stored parameters", Chunk::UnlessInline, 0x1, {name, {side, filledList, data}}, E_FAIL, u"A\u4e2dB", true},
        {"parameter chunk without header", Chunk::UnlessInline, 0x1,
         {name, {side, {"vxwConfigParameters", Bytes{0}}, data}}, E_FAIL, u"A\u4e2dB", true},
        {"no plug-in chunk", Chunk::UnlessInline, 0x1, {name, {side, list}}, E_FAIL, u"A\u4e2dB", false},
        {"plug-in data cut", Chunk::UnlessInline, 0x9, {name + Bytes{0x11}, {side, list}}, E_FAIL, u"A\u4e2dB", false},
        {"name cut", Chunk::UnlessInline, 0x1, {Header() + U32(3) + Text("A"), {side, list, data}}, E_FAIL, u"Old",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPlugin& own = NewPlugin();
        auto element = MakeElement(own, u"Old", c.chunk);
        CtqComPtr<ItqStream> s = Build(c.input);
        // The counter is compared with its value before the read, because it may rise by one only
        // when the whole read succeeds. A read that fails at the parameters has changed name and
        // data but does not count.
        const uint32_t before = element->GetChangeCount();
        {
            CvxwInStream in(s, nullptr, c.flags);
            EXPECT_EQ(element->Read(in), c.result);
        }
        EXPECT_EQ(element->GetNameText(), c.name);
        if (c.dataRead) {
            EXPECT_EQ(Bytes(own.m_Data, own.m_Data + 4), stored);
        }
        EXPECT_EQ(element->GetChangeCount(), before + (c.result == S_OK ? 1u : 0u));
        // A read that fails at the name may never reach the plug-in, and front() on an empty
        // vector is undefined, hence the guard.
        if (!own.m_Flags.empty()) {
            EXPECT_EQ(own.m_Flags.front(), c.flags);
        }
    }
}

TEST_F(ElementBaseTest, WhatOneElementWritesAnotherReadsBack)
{
    for (DWORD mode : {DWORD{0}, DWORD{0x8}, DWORD{0x10}}) {
        SCOPED_TRACE(mode);
        TestPlugin& source = NewPlugin();
        TestPlugin& target = NewPlugin();
        // Both plug-ins start with the same data, so a read that did nothing would pass the
        // comparison below. The first byte becomes 0x40, 0x48 or 0x50 depending on the mode, which
        // sets the source apart from the target.
        source.m_Data[0] = static_cast<unsigned char>(0x40 + mode);
        auto writer = MakeElement(source, u"Gr\u00fc\u00dfe \u4e2d");
        auto reader = MakeElement(target, u"");
        CtqComPtr<ItqStream> s = NewStream();
        {
            CvxwOutStream out(s, nullptr, 0x2 | mode);
            ASSERT_EQ(writer->Write(out), S_OK);
        }
        // Writer and reader share one stream object, whose position is behind the written bytes by
        // now, so it has to go back before the read.
        CtqStreamBase::RewindAll(s);
        {
            CvxwInStream in(s, nullptr, 0x1 | mode);
            ASSERT_EQ(reader->Read(in), S_OK);
        }
        EXPECT_EQ(reader->GetNameText(), u"Gr\u00fc\u00dfe \u4e2d");
        EXPECT_EQ(Bytes(target.m_Data, target.m_Data + 4), Bytes(source.m_Data, source.m_Data + 4));
    }
}

TEST_F(ElementBaseTest, APlugInThatFailsItsDataFailsTheReadAndTheWrite)
{
    TestPlugin& own = NewPlugin();
    own.m_Fail = true;
    auto element = MakeElement(own, u"Step");
    CtqComPtr<ItqStream> s = NewStream();
    {
        CvxwOutStream out(s, nullptr, 0x2);
        EXPECT_EQ(element->Write(out), E_FAIL);
    }
    // Nothing after the plug-in's part was written.
    EXPECT_FALSE(Child(s, u"vxwConfigParameters"));

    // This image has no UnicodeStringStream child, so the name N can only come from the narrow
    // copy in the stream's own bytes. It is taken before the plug-in fails and stays.
    CtqComPtr<ItqStream> stored = Build({Header() + U32(1) + Text("N"), {{"vxwPluginData", kPluginData}}});
    CvxwInStream in(stored, nullptr, 0x1);
    EXPECT_EQ(element->Read(in), E_FAIL);
    EXPECT_EQ(element->GetNameText(), u"N");
    // Neither the failed write nor the failed read may count as a change.
    EXPECT_EQ(element->GetChangeCount(), 0u);

    // The slot itself throws the plug-in's code.
    EXPECT_THROW(element->SerializePlugin(s, 0x2), HRESULT);
}
