/*
 * Checks the typed stream wrappers CtqOutStream and CtqInStream byte by byte on memory streams. A
 * writer puts a version header in front of its values, and a reader started at the same place
 * checks that header and takes the values back in the same order. Wide strings travel twice,
 * narrow in the main stream and as UTF-16 in a sub-stream, so some cases compare both and others
 * take the sub-stream away. The remaining cases feed in foreign byte order, cut data, failing
 * reads and writes, version comparisons and named chunks.
 */
#include <cmath>

#include "streamtest.h"

namespace {

// The stream version is static state shared by all writers, so it is set before and zeroed after
// each test. A writer given no version of its own puts 7, 0, 30 in its header, and the Header(7,
// 0, 30) expectations rely on that.
class TypedStreams : public testing::Test {
protected:
    void SetUp() override { CtqStreamBase::SetStreamVersion(7, 0, 30); }
    void TearDown() override { CtqStreamBase::SetStreamVersion(0, 0, 0); }
};

// Most significant byte first, the reverse of what the writer produces: 0x01020304 gives 1, 2, 3,
// 4 here and 4, 3, 2, 1 in an ordinary stream.
Bytes Be32(uint32_t v)
{
    return Bytes{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                 static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// Attach takes over the reference that OpenSubStream hands out, so the returned pointer releases
// it exactly once.
CtqComPtr<ItqStream> Side(ItqStream* s)
{
    CtqComPtr<ItqStream> side;
    side.Attach(CtqStreamBase::OpenSubStream(s, u"UnicodeStringStream"));
    return side;
}

TEST_F(TypedStreams, TheHeader)
{
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    { CtqOutStream out(s); }
    // Constructing the writer is enough to produce 13 bytes: the byte-order marker 0, then major,
    // minor and build as 32-bit numbers, low byte first. Build 30 is therefore 1E 00 00 00.
    EXPECT_EQ(AllBytes(s), (Bytes{0x00, 0x07, 0, 0, 0, 0, 0, 0, 0, 0x1E, 0, 0, 0}));
    // The reader takes the header from the current position, so the stream must be rewound before
    // it is constructed.
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    CtqInStream in(s);
    EXPECT_EQ(in.GetMajorVersion(), 7u);
    EXPECT_EQ(in.GetMinorVersion(), 0u);
    EXPECT_EQ(in.GetBuildVersion(), 30u);
    EXPECT_FALSE(in.IsByteOrderForeign());

    Held<CtqMemoryStream> explicitVersion(tqCreateMemoryStream(false));
    { CtqOutStream out(explicitVersion, 1, 2, 3); }
    EXPECT_EQ(AllBytes(explicitVersion), Header(1, 2, 3));

    Held<CtqMemoryStream> empty(tqCreateMemoryStream(false));
    // The header is read in the constructor, so a stream without data fails before any value is
    // asked for.
    EXPECT_THROW(CtqInStream{empty}, CtqEndOfStreamException);
}

TEST_F(TypedStreams, ValueLayouts)
{
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    {
        CtqOutStream out(s);
        // The casts select the overload and with it the width written: uint8_t(0xAB) takes one
        // byte, int64_t(-3) takes eight.
        out << uint8_t(0xAB) << true << false << uint16_t(0x1234) << int16_t(-2) << uint32_t(0x01020304) << int32_t(-1)
            << uint64_t(0x1122334455667788ull) << 1.0 << 2.0f << tq::MakeGuid("00112233-4455-6677-8899-AABBCCDDEEFF")
            << std::string("hi") << "" << int64_t(-3);
    }
    // Numbers lie low byte first, so 1.0 (0x3FF0000000000000) ends in F0 3F. In the GUID only the
    // first three fields are reversed; its last eight bytes keep their order. A string is a 32-bit
    // count and its characters without a terminator, which makes the empty one four zero bytes.
    const Bytes expected = Header(7, 0, 30) + Bytes{0xAB, 1, 0, 0x34, 0x12, 0xFE, 0xFF, 4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF} +
                           Bytes{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11} +
                           Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F} + Bytes{0, 0, 0, 0x40} +
                           Bytes{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF} +
                           U32(2) + Text("hi") + U32(0) + Bytes{0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(AllBytes(s), expected);

    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    CtqInStream in(s);
    uint8_t u8 = 0;
    bool t = false, f = true;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    uint64_t u64 = 0;
    double d = 0;
    float fl = 0;
    GUID g{};
    // Starts filled, so that only a read that really clears the target passes the check for an
    // empty string.
    std::string hi, empty = "x";
    int64_t i64 = 0;
    in >> u8 >> t >> f >> u16 >> i16 >> u32 >> i32 >> u64 >> d >> fl >> g >> hi >> empty >> i64;
    EXPECT_EQ(u8, 0xAB);
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(i32, -1);
    EXPECT_EQ(u64, 0x1122334455667788ull);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(fl, 2.0f);
    EXPECT_EQ(g, tq::MakeGuid("00112233-4455-6677-8899-AABBCCDDEEFF"));
    EXPECT_EQ(hi, "hi");
    EXPECT_EQ(empty, "");
    EXPECT_EQ(i64, -3);
    // The values used up the data exactly; a single further byte is already past the end.
    EXPECT_THROW(in >> u8, CtqEndOfStreamException);
}

TEST_F(TypedStreams, AStreamWrittenInTheOtherByteOrder)
{
    // A writer of the other order: marker 1, every number big-endian, a wide string with its side
    // stream (whose own header is foreign too). Strings' bytes and units are never reversed.
    Held<CtqMemoryStream> side(tqCreateMemoryStream(false));
    // The side stream has a 13-byte header of its own, then the count 2 and the units of "ok". It
    // holds no entry for the BSTR, whose units lie in the main stream.
    WriteBytes(side, Bytes{1} + Be32(7) + Be32(0) + Be32(30) + Be32(2) + Bytes{'o', 0, 'k', 0});
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    // After the header come 0x01020304, 0x1234, 1.0 and a GUID. With its first three fields
    // big-endian too, the GUID's bytes run in the order in which it is printed.
    WriteBytes(s, Bytes{0x01, 0, 0, 0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0x1E} + Be32(0x01020304) + Bytes{0x12, 0x34} +
                      Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0} + Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                                                              0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF} +
                      Be32(2) + Text("ok") + Be32(1) + Bytes{'z', 0});
    {
        CtqComPtr<ItqStream> made;
        made.Attach(CtqStreamBase::CreateSubStream(s, u"UnicodeStringStream"));
        WriteBytes(made, AllBytes(side));
    }
    // The reader works on a fresh stream loaded from the committed bytes, so the side stream has
    // to survive the commit to be found.
    const Bytes blob = Committed(s);
    Held<CtqMemoryStream> r(Loaded(blob));
    CtqInStream in(r);
    EXPECT_TRUE(in.IsByteOrderForeign());
    EXPECT_EQ(in.GetByteOrder(), 1u);
    EXPECT_EQ(in.GetMajorVersion(), 7u);
    EXPECT_EQ(in.GetBuildVersion(), 30u);
    uint32_t u32 = 0;
    uint16_t u16 = 0;
    double d = 0;
    GUID g{};
    tq::wstring w;
    BSTR b = nullptr;
    in >> u32 >> u16 >> d;
    tqReadGuid(in, g);
    in >> w >> b;
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(g, tq::MakeGuid("00112233-4455-6677-8899-AABBCCDDEEFF"));
    EXPECT_EQ(w, u"ok");
    EXPECT_EQ(tq::wstring(b), u"z");
    // Reading a BSTR allocates it for the caller, who must free it.
    SysFreeString(b);
}

TEST_F(TypedStreams, WideStringsKeepTheirUtf16FormInTheSideStream)
{
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    {
        CtqOutStream out(s);
        out << tq::wstring(u"abc");
    }
    // The count is in characters in both places: 3 stands before three narrow bytes here and
    // before six bytes in the side stream.
    EXPECT_EQ(AllBytes(s), Header(7, 0, 30) + U32(3) + Text("abc"));
    EXPECT_EQ(AllBytes(Side(s)), (Header(7, 0, 30) + U32(3) + Bytes{'a', 0, 'b', 0, 'c', 0}));

    // A copy of the stream without its sub-stream reads the narrow copy.
    Held<CtqMemoryStream> bare(tqCreateMemoryStream(false));
    WriteBytes(bare, AllBytes(s));
    bare->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    CtqInStream in(bare);
    tq::wstring back;
    in >> back;
    EXPECT_EQ(back, u"abc");
}

TEST_F(TypedStreams, EmptyAndUnmappableWideStrings)
{
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    // Five UTF-16 units, because the last character needs a surrogate pair. The narrow copy has
    // only four characters: each unmappable character, pair included, becomes one space.
    const tq::wstring chinese = u"x\u4e2dy\U0001F600";
    {
        CtqOutStream out(s);
        out << tq::wstring() << chinese << u"lit";
    }
    EXPECT_EQ(AllBytes(s), Header(7, 0, 30) + U32(0) + U32(4) + Text("x y ") + U32(3) + Text("lit"));
    // 41 bytes: the header, a bare count for the empty string, a count with five units, and a
    // count with three units.
    EXPECT_EQ(AllBytes(Side(s)).size(), 13u + 4 + (4 + 10) + (4 + 6));
    // Through a commit and a load, the side stream gives the text back whole.
    const Bytes blob = Committed(s);
    Held<CtqMemoryStream> r(Loaded(blob));
    CtqInStream in(r);
    tq::wstring a = u"filled", b, c;
    in >> a >> b >> c;
    EXPECT_EQ(a, u"");
    EXPECT_EQ(b, chinese);
    EXPECT_EQ(c, u"lit");

    // Without it the characters outside the code page are lost.
    Held<CtqMemoryStream> bare(tqCreateMemoryStream(false));
    // Keeps the header, the count 0 of the empty string, and the count 4 with its four narrow
    // characters. The third string is cut off, so only two are read.
    WriteBytes(bare, Bytes(blob.begin(), blob.begin() + 13 + 4 + 8));
    bare->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    CtqInStream narrow(bare);
    narrow >> a >> b;
    EXPECT_EQ(b, u"x y ");
}

TEST_F(TypedStreams, BstrValues)
{
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    BSTR abc = SysAllocString(u"abc");
    // SysAllocStringLen takes the length from its argument and so keeps the null in the middle;
    // SysAllocString would stop there.
    const char16_t withNull[] = {u'p', 0, u'q'};
    BSTR embedded = SysAllocStringLen(withNull, 3);
    BSTR emptyString = SysAllocStringLen(u"", 0);
    {
        CtqOutStream out(s);
        out << abc << static_cast<BSTR>(nullptr) << emptyString << embedded;
    }
    // BSTRs go into the main stream as UTF-16. A null and an empty one both leave just a count of
    // 0, so a reader cannot tell them apart.
    EXPECT_EQ(AllBytes(s), (Header(7, 0, 30) + U32(3) + Bytes{'a', 0, 'b', 0, 'c', 0} + U32(0) + U32(0) + U32(3) +
                            Bytes{'p', 0, 0, 0, 'q', 0}));
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    CtqInStream in(s);
    BSTR a = nullptr, nullTarget = nullptr, kept = SysAllocString(u"kept"), e = nullptr;
    in >> a >> nullTarget >> kept >> e;
    EXPECT_EQ(tq::wstring(a), u"abc");
    EXPECT_EQ(SysStringLen(a), 3u);
    EXPECT_EQ(nullTarget, nullptr);  // count 0: the target stays as it was
    EXPECT_EQ(tq::wstring(kept), u"kept");
    EXPECT_EQ(SysStringLen(e), 1u);  // ends at the null unit
    // Covers the strings allocated here and those the reader allocated, each once; nullTarget is
    // still null and needs no free.
    for (BSTR b : {abc, embedded, emptyString, a, kept, e})
        SysFreeString(b);
}

TEST_F(TypedStreams, ShortReadsAreEndOfStreamAndNeverUninitialised)
{
    // Each body ends inside its value. The huge counts also guard the size arithmetic: 0x80000000
    // units of two bytes are 0 bytes when multiplied in 32 bits, which would pass for an empty
    // string instead of throwing.
    const struct {
        const char* name;
        Bytes body;
        int what;  // 0 u32, 1 string, 2 BSTR, 3 GUID, 4 wide string, 5 double
    } cases[] = {
        {"u32 of 2 bytes", Bytes{1, 2}, 0},
        {"BSTR count of 2 bytes", Bytes{1, 2}, 2},
        {"string longer than the stream", U32(10) + Text("abc"), 1},
        {"huge string count", U32(0xFFFFFFF0u) + Text("abc"), 1},
        {"huge BSTR count", U32(0x80000000u) + Bytes(8, 'a'), 2},
        {"BSTR cut in a unit", U32(2) + Bytes{'a', 0, 'b'}, 2},
        {"GUID of 15 bytes", Bytes(15, 1), 3},
        {"wide string cut", U32(4) + Text("ab"), 4},
        {"double of 7 bytes", Bytes(7, 1), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
        // A complete header lets the constructor succeed, so the exception can only come from the
        // value.
        WriteBytes(s, Header(7, 0, 30) + c.body);
        s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
        CtqInStream in(s);
        uint32_t u = 5;
        std::string str = "old";
        BSTR b = nullptr;
        GUID g = GUID_NULL;
        tq::wstring w = u"old";
        double d = 4;
        switch (c.what) {
        case 0: EXPECT_THROW(in >> u, CtqEndOfStreamException); break;
        case 1: EXPECT_THROW(in >> str, CtqEndOfStreamException); break;
        case 2: EXPECT_THROW(in >> b, CtqEndOfStreamException); break;
        case 3: EXPECT_THROW(tqReadGuid(in, g), CtqEndOfStreamException); break;
        case 4: EXPECT_THROW(in >> w, CtqEndOfStreamException); break;
        case 5: EXPECT_THROW(in >> d, CtqEndOfStreamException); break;
        }
        // The targets still hold what they were preset to, which shows that a failed read stores
        // no partial value. A null b also means there is nothing to free.
        EXPECT_EQ(u, 5u);
        EXPECT_EQ(str, "old");
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(g, GUID_NULL);
        EXPECT_EQ(w, u"old");
        EXPECT_EQ(d, 4);
    }
}

// A stream whose reads fail with another code than the end of the data.
class CFailingReads : public CtqMemoryStream {
public:
    bool m_Fail = false;
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (m_Fail) {
            // Callers of Read may pass null when they do not want the count.
            if (pcbRead)
                *pcbRead = 0;
            return E_ACCESSDENIED;
        }
        return CtqMemoryStream::Read(pv, cb, pcbRead);
    }
};

TEST_F(TypedStreams, OtherReadFailuresLeaveTheValue)
{
    Held<CTQComObject<CFailingReads>> s(tqCreateObject<CFailingReads>());
    WriteBytes(s, Header(7, 0, 30) + U32(9) + U32(9));
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    CtqInStream in(s);
    // Set only now, because the constructor has to read the header first.
    s->m_Fail = true;
    uint32_t v = 3;
    in >> v;
    EXPECT_EQ(v, 3u);
    std::string str = "old";
    EXPECT_THROW(in >> str, CtqStreamException);  // without its count a string cannot be read
    EXPECT_EQ(str, "old");
    s->m_Fail = false;
    in >> v;
    // The failing Read returns before the base class moves the position, so the first number is
    // still there to be read.
    EXPECT_EQ(v, 9u);
}

TEST_F(TypedStreams, FailedWritesThrow)
{
    Held<CtqMemoryStream> readOnly(tqCreateMemoryStream(false));
    // The stream gets an empty buffer and is marked read-only, so writing the header already fails
    // in the constructor.
    readOnly->Attach(nullptr, 0, true);
    EXPECT_THROW(CtqOutStream{readOnly}, CtqStreamException);
    try {
        CtqOutStream out(readOnly);
    } catch (const CtqStreamException& e) {
        EXPECT_TRUE(e.GetMessage().empty());
    }
    // The end-of-stream exception is a stream exception.
    Held<CtqMemoryStream> empty(tqCreateMemoryStream(false));
    try {
        CtqInStream in(empty);
        FAIL();
    } catch (const CtqStreamException& e) {
        EXPECT_NE(dynamic_cast<const CtqEndOfStreamException*>(&e), nullptr);
    }
}

// Major decides first, then minor, then build: 5.5 is at least 4.9.9 although 9 is above 5. The
// build is stored as 0xFFFFFFFF and compared as -1.
TEST_F(TypedStreams, VersionGatesCompareSignedNumbers)
{
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    { CtqOutStream out(s, 5, 5, 0xFFFFFFFFu); }
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    CtqInStream in(s);
    EXPECT_TRUE(in.IsVersionAtLeast(5, 0, 0));
    EXPECT_TRUE(in.IsVersionAtLeast(4, 9, 9));
    EXPECT_TRUE(in.IsVersionAtLeast(5, 5, -1));
    EXPECT_FALSE(in.IsVersionAtLeast(5, 5, 0));  // build -1 is below 0
    EXPECT_FALSE(in.IsVersionAtLeast(5, 6, 0));
    EXPECT_FALSE(in.IsVersionAtLeast(6, 0, 0));
}

TEST_F(TypedStreams, FrameworkStreamsAndChunks)
{
    Held<CtqMemoryStream> context(tqCreateMemoryStream(false));
    Held<CtqMemoryStream> s(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(s, context, 0x12);
        // The writer holds a reference to its context for as long as it lives; the count is back
        // at 1 after the block.
        EXPECT_EQ(context->RefCount(), 2u);
        EXPECT_EQ(out.GetFlags(), 0x12u);
        out << uint32_t(1);
        CvxwOutChunk core(out, u"vxwCore:4.0.0");
        EXPECT_EQ(core.Out().GetFlags(), 0x12u);
        // The cast goes through ItqStream so that both sides are the same IUnknown pointer of the
        // object.
        EXPECT_EQ(core.Out().GetContext(), static_cast<IUnknown*>(static_cast<ItqStream*>(context.p)));
        core.Out() << uint32_t(42) << tq::wstring(u"name");
        // Opened while the first chunk is still open. A chunk takes over the flags of its parent
        // unless it is given its own.
        CvxwOutChunk layout(out, u"WindowLayout60", 0x2);
        EXPECT_EQ(layout.Out().GetFlags(), 0x2u);
    }
    EXPECT_EQ(context->RefCount(), 1u);
    const Bytes blob = Committed(s);
    Held<CtqMemoryStream> r(Loaded(blob));
    CvxwInStream in(r, nullptr, 0x1);
    EXPECT_EQ(in.GetInsertionPoint(), nullptr);
    uint32_t v = 0;
    in >> v;
    EXPECT_EQ(v, 1u);
    CvxwInChunk core(in, u"vxwCore:4.0.0");
    ASSERT_TRUE(core);
    EXPECT_EQ(core.In().GetFlags(), 0x1u);
    // Each chunk carries a header of its own, from which this version is read.
    EXPECT_EQ(core.In().GetBuildVersion(), 30u);
    tq::wstring name;
    core.In() >> v >> name;
    EXPECT_EQ(v, 42u);
    EXPECT_EQ(name, u"name");  // from the chunk's own side stream
    // A name that was not written gives a chunk that tests false, not an exception.
    CvxwInChunk missing(in, u"vxwCore:5.5.0");
    EXPECT_FALSE(missing);
}

}  // namespace
