/*
 * Checks how bitmaps and icons are stored in streams: helpers create GDI objects with known
 * pixels, tqWriteBitmap or tqWriteIcon turns them into bytes in a memory stream, and the tests
 * compare those bytes, or patch them, before handing them to the matching reader. An icon record
 * embeds two bitmap records, mask then colour, each with its own 13-byte stream header, so the
 * bitmap offsets defined here serve inside icon records too. Failures are told apart by exception
 * type, short data against inconsistent data. The fixture compares the number of live GDI objects
 * before and after each test, so a handle left behind by a reader or a helper fails the test.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tqgdi/tqgdi.h>
#include <tqsim/gdi.h>
#include <tqstream/tqstream.h>

#include "allocprobe.h"

namespace {

using Bytes = std::vector<BYTE>;

constexpr size_t kHeader = 13;                 // the typed-stream header
constexpr size_t kInfo = kHeader + 4;          // where the BITMAPINFOHEADER starts
// 57 bytes: the stream header, a table size of 0 and a 40-byte BITMAPINFOHEADER, with neither
// colours nor pixels behind them.
constexpr size_t kEmptyBitmapRecord = kHeader + 4 + 40;

CtqComPtr<ItqStream> NewStream()
{
    CtqComPtr<ItqStream> stream;
    stream.Attach(tqCreateMemoryStream(false));
    return stream;
}

Bytes Contents(ItqStream* stream)
{
    // The cast is unchecked, so the stream must be one that NewStream made. The copy runs from the
    // start of the buffer and does not depend on the current stream position.
    auto* memory = static_cast<CtqMemoryStream*>(stream);
    return Bytes(memory->GetBuffer(), memory->GetBuffer() + memory->GetSize());
}

CtqComPtr<ItqStream> StreamOf(const Bytes& bytes)
{
    CtqComPtr<ItqStream> stream = NewStream();
    // An empty vector may have a null data pointer, so nothing is written for it and the stream
    // stays empty. The icon test that cuts a record at byte 0 takes this path.
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    // Writing leaves the position behind the last byte; without the rewind a reader would meet the
    // end of the stream at once.
    stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    return stream;
}

Bytes BitmapRecord(CtqBitmap& bitmap)
{
    CtqComPtr<ItqStream> stream = NewStream();
    tqWriteBitmap(bitmap, stream);
    return Contents(stream);
}

Bytes IconRecord(CtqIcon& icon)
{
    CtqComPtr<ItqStream> stream = NewStream();
    tqWriteIcon(icon, stream);
    return Contents(stream);
}

// Copies with memcpy because the fields sit at unaligned offsets such as 1, 5 and 17. The value is
// taken in this machine's byte order, and the caller must make sure that four bytes exist at the
// offset, since the index is not checked.
uint32_t U32At(const Bytes& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

void PutU32(Bytes& b, size_t at, uint32_t v)
{
    std::memcpy(&b[at], &v, 4);
}

void PutU16(Bytes& b, size_t at, uint16_t v)
{
    std::memcpy(&b[at], &v, 2);
}

enum class Outcome { Read, EndOfStream, Damaged };

// Runs a read and reduces it to an Outcome. The end-of-stream handler comes first so that a short
// stream is not counted as Damaged even if its exception is also a CtqStreamException. An
// exception of another type is not caught here and fails the test.
template <class Reader>
Outcome Try(Reader read)
{
    try {
        read();
        return Outcome::Read;
    } catch (const CtqEndOfStreamException&) {
        return Outcome::EndOfStream;
    } catch (const CtqStreamException&) {
        return Outcome::Damaged;
    }
}

// A BITMAPINFO with room for a full table: the Windows struct declares a single colour, while an
// 8-bit bitmap needs 256. The colours must follow the header directly, at offset 40, because GDI
// looks for them there; bit-field masks go into the same place.
struct Header {
    BITMAPINFOHEADER header{};
    RGBQUAD colors[256]{};
    Header(LONG width, LONG height, WORD bpp, DWORD compression)
    {
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = bpp;
        header.biCompression = compression;
    }
    BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// Bytes in one DIB row, rounded up to a multiple of four. For width 9 at 4 bits, 36 bits plus 31
// is 67, which divides to 2 and gives 8 bytes; at 24 bits, 216 plus 31 is 247, which gives 7 times
// 4, or 28.
size_t Stride(LONG width, int bpp)
{
    return (static_cast<size_t>(width) * static_cast<size_t>(bpp) + 31) / 32 * 4;
}

// A bitmap of the depth: monochrome for 1 bit, otherwise a DIB section with colours or masks and a
// pattern in its pixels (the padding after each row zero).
HBITMAP MakeBitmap(LONG width, LONG height, WORD bpp, DWORD compression, unsigned seed = 0)
{
    if (bpp == 1) {
        // CreateBitmap takes rows padded to 2 bytes, not to 4 as in a DIB, so Stride does not fit
        // here: 9 by 3 pixels need 2 bytes a row and 6 in total.
        std::vector<BYTE> bits((width + 15) / 16 * 2 * height);
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = BYTE(i * 29 + seed);
        return CreateBitmap(width, height, 1, 1, bits.data());
    }
    Header info(width, height, bpp, compression);
    if (bpp <= 8) {
        // The first two components wrap around at 256, but 255 - i differs for each index, so no
        // two table entries are equal and a shifted or reordered table shows up in the pixels.
        for (int i = 0; i < (1 << bpp); ++i)
            info.colors[i] = RGBQUAD{BYTE(i * 5), BYTE(i * 3 + 1), BYTE(255 - i), 0};
    } else if (compression == BI_BITFIELDS) {
        // With BI_BITFIELDS, GDI reads three DWORD masks, red, green and blue, from where the
        // colour table would start, so they are copied over the first three entries.
        const DWORD masks[3] = {bpp == 16 ? 0xF800u : 0xFF0000u, bpp == 16 ? 0x07E0u : 0x00FF00u, bpp == 16 ? 0x001Fu : 0x0000FFu};
        std::memcpy(info.colors, masks, sizeof(masks));
    }
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    // The stride includes the padding and used does not: for width 9 at 4 bits they are 8 and 5,
    // so the last three bytes of each row stay zero. Known padding keeps the byte-for-byte
    // comparisons of records meaningful.
    const size_t stride = Stride(width, bpp), used = (static_cast<size_t>(width) * bpp + 7) / 8;
    for (size_t i = 0; i < stride * height; ++i)
        static_cast<BYTE*>(bits)[i] = i % stride < used ? BYTE(i * 37 + 11 + seed) : BYTE(0);
    // At 4 bits a byte holds two pixels, the left one in the high half. With width 9 the fifth
    // byte of a row carries just the ninth pixel, so its low half is cleared like the rest of the
    // padding.
    if (bpp == 4 && width % 2)  // the unused half of each row's last byte
        for (LONG y = 0; y < height; ++y)
            static_cast<BYTE*>(bits)[y * stride + used - 1] &= 0xF0;
    return bitmap;
}

// Pixels of a bitmap read as 32 bits, top down.
Bytes Pixels(HBITMAP bitmap)
{
    BITMAP bm{};
    GetObjectW(bitmap, sizeof(bm), &bm);
    // The negative height asks GetDIBits for top-down rows. At 32 bits a row has no padding, so
    // the buffer is width times height times 4, which is 108 bytes for 9 by 3. Converting to one
    // format makes bitmaps of different kinds comparable.
    Header info(bm.bmWidth, -bm.bmHeight, 32, BI_RGB);
    Bytes bits(static_cast<size_t>(bm.bmWidth) * bm.bmHeight * 4);
    GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(bm.bmHeight), bits.data(), info.get(), DIB_RGB_COLORS);
    return bits;
}

// The count is taken before the test body and compared after it. Holders that are locals of the
// body are destroyed before TearDown runs, so what they own is already gone by then and a
// difference means a leak or a double delete.
class Records : public ::testing::Test {
protected:
    void SetUp() override { m_Live = tqsim::LiveGdiObjects(); }
    void TearDown() override { EXPECT_EQ(tqsim::LiveGdiObjects(), m_Live); }
    uint64_t m_Live = 0;
};

// One format and the bytes its record must spend on colours or masks: 2, 16 or 256 entries of 4
// bytes for the indexed depths, three masks of 4 bytes for BI_BITFIELDS, and 8 bytes for BI_RGB
// above 8 bits.
struct Depth {
    WORD bpp;
    DWORD compression;
    DWORD tableSize;
};
const Depth kDepths[] = {{1, BI_RGB, 8},   {4, BI_RGB, 64},        {8, BI_RGB, 1024}, {16, BI_RGB, 8},
                         {16, BI_BITFIELDS, 12}, {24, BI_RGB, 8}, {32, BI_RGB, 8},   {32, BI_BITFIELDS, 12}};

}  // namespace

// Every depth: the record's layout and sizes, and a record read back writes the same bytes.
TEST_F(Records, BitmapOfEachDepthRoundTripsByteExact)
{
    for (const Depth& d : kDepths) {
        SCOPED_TRACE(testing::Message() << d.bpp << " bits, compression " << d.compression);
        // Width 9 leaves padding in the rows of each depth below 32 bits, for example 9 of 12
        // bytes used at 8 bits and 27 of 28 at 24 bits, so a writer that mixed up width and stride
        // would be noticed.
        const LONG width = 9, height = 3;
        CtqBitmap bitmap(MakeBitmap(width, height, d.bpp, d.compression));
        ASSERT_NE(bitmap.GetBitmap(), nullptr);
        const Bytes record = BitmapRecord(bitmap);

        const size_t image = Stride(width, d.bpp) * height;
        // Must be an ASSERT, because the checks below index the record at fixed offsets. At 8 bits
        // the sum is 17 + 40 + 1024 + 36 = 1117 bytes.
        ASSERT_EQ(record.size(), kInfo + 40 + d.tableSize + image);
        EXPECT_EQ(record[0], 0);  // the marker: this machine's byte order
        EXPECT_EQ(U32At(record, 1), 1u);
        EXPECT_EQ(U32At(record, 5), 0u);
        EXPECT_EQ(U32At(record, 9), 0u);
        EXPECT_EQ(U32At(record, kHeader), d.tableSize);
        BITMAPINFOHEADER h;
        std::memcpy(&h, &record[kInfo], sizeof(h));
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, width);
        EXPECT_EQ(h.biHeight, height);
        EXPECT_EQ(h.biBitCount, d.bpp);
        EXPECT_EQ(h.biCompression, d.compression);
        EXPECT_EQ(h.biSizeImage, image);

        CtqBitmap back;
        CtqComPtr<ItqStream> stream = StreamOf(record);
        tqReadBitmap(back, stream);
        ASSERT_NE(back.GetBitmap(), nullptr);
        BITMAP bm{};
        GetObjectW(back, sizeof(bm), &bm);
        EXPECT_EQ(bm.bmBitsPixel, d.bpp);
        EXPECT_EQ(bm.bmBits == nullptr, d.bpp == 1);  // monochrome stays a monochrome bitmap
        // Equal records alone would not reveal something that both writes lose in the same way;
        // comparing the pixels through GDI does.
        EXPECT_EQ(BitmapRecord(back), record);
        EXPECT_EQ(Pixels(back), Pixels(bitmap));
    }
}

TEST_F(Records, EightBitRecordHas1064BytesOfHeaderAndColours)
{
    CtqBitmap bitmap(MakeBitmap(4, 4, 8, BI_RGB));
    const Bytes record = BitmapRecord(bitmap);
    EXPECT_EQ(U32At(record, kHeader), 1024u);
    // Taking off the 17 bytes before the BITMAPINFOHEADER and the 16 pixel bytes, four rows of
    // four, leaves 40 + 1024.
    EXPECT_EQ(record.size() - kInfo - 4 * 4, 1064u);
    CtqBitmap rgb(MakeBitmap(4, 4, 24, BI_RGB));
    EXPECT_EQ(U32At(BitmapRecord(rgb), kHeader), 8u);
}

// A holder without a bitmap writes an empty record; reading one empties the holder, and reading
// any record deletes what the holder owned before.
TEST_F(Records, EmptyRecordsAndHoldersThatOwnedABitmap)
{
    CtqBitmap none;
    const Bytes empty = BitmapRecord(none);
    ASSERT_EQ(empty.size(), kEmptyBitmapRecord);
    EXPECT_EQ(U32At(empty, kHeader), 0u);
    EXPECT_EQ(U32At(empty, kInfo), 40u);
    for (size_t i = kInfo + 4; i < empty.size(); ++i)
        EXPECT_EQ(empty[i], 0) << i;

    CtqBitmap source(MakeBitmap(5, 5, 24, BI_RGB));
    const Bytes record = BitmapRecord(source);
    CtqBitmap holder(MakeBitmap(2, 2, 8, BI_RGB));
    // Counted while source and holder each own a bitmap. Replacing the holder's bitmap therefore
    // keeps the count, one created and one deleted, and reading the empty record lowers it by one.
    const uint64_t live = tqsim::LiveGdiObjects();
    CtqComPtr<ItqStream> stream = StreamOf(record);
    tqReadBitmap(holder, stream);
    EXPECT_EQ(tqsim::LiveGdiObjects(), live);
    CtqComPtr<ItqStream> emptyStream = StreamOf(empty);
    tqReadBitmap(holder, emptyStream);
    EXPECT_EQ(holder.GetBitmap(), nullptr);
    EXPECT_EQ(tqsim::LiveGdiObjects(), live - 1);
}

// Damaged records fail as stream failures, and never by allocating what they claim.
TEST_F(Records, DamagedBitmapRecordsFailWithoutAllocating)
{
    CtqBitmap bitmap(MakeBitmap(9, 3, 8, BI_RGB));
    const Bytes good = BitmapRecord(bitmap);
    // The damage is a plain function pointer, so the lambdas in the table cannot capture; they
    // work from the record alone.
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        Outcome outcome;
    };
    // Offsets from kInfo follow BITMAPINFOHEADER: width at 4, height at 8, planes at 12, bit count
    // at 14, compression at 16, image size at 20. The table size 1020 is still a whole number of
    // colours, but not the 1024 bytes that 8 bits call for.
    const Case cases[] = {
        {"huge colour table", [](Bytes& b) { PutU32(b, kHeader, 0xFFFFFFF0); }, Outcome::Damaged},
        {"colour table of another depth", [](Bytes& b) { PutU32(b, kHeader, 1020); }, Outcome::Damaged},
        {"header size", [](Bytes& b) { PutU32(b, kInfo, 41); }, Outcome::Damaged},
        {"planes", [](Bytes& b) { PutU16(b, kInfo + 12, 0); }, Outcome::Damaged},
        {"3 bits", [](Bytes& b) { PutU16(b, kInfo + 14, 3); }, Outcome::Damaged},
        {"width 0", [](Bytes& b) { PutU32(b, kInfo + 4, 0); }, Outcome::Damaged},
        {"huge width", [](Bytes& b) { PutU32(b, kInfo + 4, 0x7FFFFFFF); }, Outcome::Damaged},
        {"smallest height", [](Bytes& b) { PutU32(b, kInfo + 8, 0x80000000); }, Outcome::Damaged},
        {"run-length", [](Bytes& b) { PutU32(b, kInfo + 16, BI_RLE8); }, Outcome::Damaged},
        {"image size off by 4", [](Bytes& b) { PutU32(b, kInfo + 20, U32At(b, kInfo + 20) + 4); }, Outcome::Damaged},
        {"wrapping image size", [](Bytes& b) {
             // At 8 bits, 65536 rows of 65536 bytes make exactly 2 to the power of 32, which is 0
             // in 32-bit arithmetic. The claimed size of 0 would match such a wrapped product, so
             // the case fails only if the reader computes the size without wrapping.
             PutU32(b, kInfo + 4, 65536), PutU32(b, kInfo + 8, 65536), PutU32(b, kInfo + 20, 0);
         },
         Outcome::Damaged},
        {"cut in the header", [](Bytes& b) { b.resize(kInfo + 20); }, Outcome::EndOfStream},
        {"cut in the colours", [](Bytes& b) { b.resize(kInfo + 40 + 500); }, Outcome::EndOfStream},
        {"cut in the pixels", [](Bytes& b) { b.pop_back(); }, Outcome::EndOfStream},
        {"cut in the stream header", [](Bytes& b) { b.resize(7); }, Outcome::EndOfStream},
    };
    {
        // The probe sees the reader's own allocations: the header and colours of a good record.
        CtqComPtr<ItqStream> stream = StreamOf(good);
        // The stream and the holder exist before the probe starts, so their own allocations are
        // not measured.
        CtqBitmap holder;
        allocprobe::Start();
        tqReadBitmap(holder, stream);
        allocprobe::Stop();
        // Shows that the probe really notices the reader's allocations. If it recorded nothing,
        // the upper limits checked below would pass without proving anything.
        EXPECT_GE(allocprobe::Largest(), 40u + 1024u);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so the damage of one does not carry over into the
        // next.
        Bytes bytes = good;
        c.damage(bytes);
        CtqComPtr<ItqStream> stream = StreamOf(bytes);
        CtqBitmap holder;
        allocprobe::Start();
        EXPECT_EQ(Try([&] { tqReadBitmap(holder, stream); }), c.outcome);
        allocprobe::Stop();
        // The limit leaves ample room for the 1064 bytes of header and colours that a valid record
        // needs, yet lies far below the sizes that the damaged fields claim.
        EXPECT_LT(allocprobe::Largest(), 64u * 1024);
        EXPECT_EQ(holder.GetBitmap(), nullptr);
    }

    // A well-formed claim of 256 MiB of pixels with a few bytes behind it: refused as short before
    // anything of that size is allocated.
    Bytes claim(good.begin(), good.begin() + kInfo);
    // The table size must suit the 32-bit header that follows. If the two disagreed, the record
    // would count as Damaged and the check for missing pixels would not be reached.
    PutU32(claim, kHeader, 8);
    BITMAPINFOHEADER big{};
    big.biSize = 40;
    big.biWidth = 8192;
    big.biHeight = 8192;
    big.biPlanes = 1;
    big.biBitCount = 32;
    big.biSizeImage = 8192u * 8192u * 4u;
    // 129 bytes in all, of which 64 are pixels, against a claim of 268435456. The resize must come
    // before the copy, since the vector holds only the first 17 bytes until then.
    claim.resize(kInfo + 40 + 8 + 64, 0);
    std::memcpy(&claim[kInfo], &big, sizeof(big));
    CtqComPtr<ItqStream> stream = StreamOf(claim);
    CtqBitmap holder;
    allocprobe::Start();
    EXPECT_EQ(Try([&] { tqReadBitmap(holder, stream); }), Outcome::EndOfStream);
    allocprobe::Stop();
    EXPECT_LT(allocprobe::Largest(), 64u * 1024);
}

namespace {

// A colour icon of the depth, or a monochrome one (bpp 0), with a mask of its own pattern.
HICON MakeIcon(LONG size, WORD bpp, BOOL isIcon = TRUE, DWORD x = 0, DWORD y = 0)
{
    // A monochrome icon has no colour bitmap; its mask is twice as high, with the AND half above
    // the XOR half. Size 16 takes 32 mask bytes with colour and 64 without.
    std::vector<BYTE> maskBits((size + 15) / 16 * 2 * size * (bpp ? 1 : 2));
    for (size_t i = 0; i < maskBits.size(); ++i)
        maskBits[i] = BYTE(i % 3 ? 0x81 : 0x3C);
    // CreateIconIndirect copies both bitmaps, so the local holders may delete theirs on return.
    // The icon itself belongs to the caller.
    CtqBitmap mask(CreateBitmap(size, bpp ? size : 2 * size, 1, 1, maskBits.data()));
    CtqBitmap colour(bpp ? MakeBitmap(size, size, bpp, BI_RGB, 7) : nullptr);
    ICONINFO ii{isIcon, x, y, mask, colour};
    return CreateIconIndirect(&ii);
}

// Plain values taken from an icon, so two icons can be compared after their bitmaps are gone. An
// empty colour vector means a monochrome icon.
struct IconView {
    ICONINFO info{};
    Bytes mask, colour;
    LONG width = 0, height = 0;
};

IconView View(HICON icon)
{
    IconView v;
    EXPECT_TRUE(GetIconInfo(icon, &v.info));
    // GetIconInfo creates new bitmaps that the caller must delete. The holders do that on return;
    // without them each call would leave objects behind and fail the fixture's count.
    CtqBitmap mask(v.info.hbmMask), colour(v.info.hbmColor);
    v.mask = Pixels(mask);
    BITMAP bm{};
    if (colour.GetBitmap()) {
        v.colour = Pixels(colour);
        GetObjectW(colour, sizeof(bm), &bm);
    } else {
        GetObjectW(mask, sizeof(bm), &bm);
        // The mask of a monochrome icon holds two halves, so a mask 64 rows high belongs to an
        // icon of 32.
        bm.bmHeight /= 2;
    }
    v.width = bm.bmWidth;
    v.height = bm.bmHeight;
    // The holders delete both bitmaps when the function ends, so the handles are cleared to keep
    // the returned view from carrying dead ones.
    v.info.hbmMask = v.info.hbmColor = nullptr;
    return v;
}

}  // namespace

// Colour icons of several depths and monochrome icons come back with the same size, hot spot and
// pixels, and write the same record again.
TEST_F(Records, IconsRoundTrip)
{
    struct Case {
        LONG size;
        WORD bpp;
        BOOL isIcon;
    };
    for (const Case& c : {Case{16, 32, TRUE}, Case{32, 8, TRUE}, Case{16, 4, FALSE}, Case{32, 0, TRUE}, Case{16, 0, FALSE}}) {
        SCOPED_TRACE(testing::Message() << c.size << " pixels, " << c.bpp << " bits, icon " << c.isIcon);
        CtqIcon icon(MakeIcon(c.size, c.bpp, c.isIcon, 3, 5));
        ASSERT_NE(icon.GetIcon(), nullptr);
        const Bytes record = IconRecord(icon);
        EXPECT_EQ(record[kHeader], 1);
        if (c.bpp == 0) {
            // The colour record comes last and is 57 bytes long when empty, so its table size lies
            // 44 bytes before the end of the icon record.
            EXPECT_EQ(U32At(record, record.size() - kEmptyBitmapRecord + kHeader), 0u) << "an empty colour record";
        }
        CtqIcon back;
        CtqComPtr<ItqStream> stream = StreamOf(record);
        tqReadIcon(back, stream);
        ASSERT_NE(back.GetIcon(), nullptr);
        EXPECT_TRUE(back.IsIconOwned());
        const IconView a = View(icon), b = View(back);
        EXPECT_EQ(b.width, a.width);
        EXPECT_EQ(b.height, a.height);
        EXPECT_EQ(b.info.fIcon, a.info.fIcon);
        // Compared with what the first icon reports and not with 3 and 5, because Windows ignores
        // the hot spot given for an icon and honours it for a cursor.
        EXPECT_EQ(b.info.xHotspot, a.info.xHotspot);
        EXPECT_EQ(b.info.yHotspot, a.info.yHotspot);
        EXPECT_EQ(b.mask, a.mask);
        EXPECT_EQ(b.colour, a.colour);
        EXPECT_EQ(IconRecord(back), record);
    }
}

// No icon: the header and one 0 byte; reading it leaves the holder as it was.
TEST_F(Records, AbsentIcon)
{
    CtqIcon none;
    const Bytes record = IconRecord(none);
    ASSERT_EQ(record.size(), kHeader + 1);
    EXPECT_EQ(record[kHeader], 0);
    CtqIcon holder(MakeIcon(16, 8));
    const HICON before = holder.GetIcon();
    CtqComPtr<ItqStream> stream = StreamOf(record);
    tqReadIcon(holder, stream);
    // Unlike an empty bitmap record, which clears its holder, an absent icon leaves the handle
    // untouched.
    EXPECT_EQ(holder.GetIcon(), before);
}

// The icon's three numbers follow the header's byte order; the bitmap records are raw.
TEST_F(Records, IconFieldsInTheOtherByteOrder)
{
    CtqIcon cursor(MakeIcon(16, 8, FALSE, 3, 5));
    Bytes record = IconRecord(cursor);
    // Marks the outer header as written in the other byte order. Its own three numbers must then
    // be swapped along with the icon's three; the embedded bitmap records keep their own headers,
    // still marked 0.
    record[0] = 1;
    for (size_t at : {size_t(1), size_t(5), size_t(9), kHeader + 1, kHeader + 5, kHeader + 9})
        PutU32(record, at, __builtin_bswap32(U32At(record, at)));
    CtqIcon back;
    CtqComPtr<ItqStream> stream = StreamOf(record);
    tqReadIcon(back, stream);
    const IconView v = View(back);
    EXPECT_FALSE(v.info.fIcon);
    EXPECT_EQ(v.info.xHotspot, 3u);
    EXPECT_EQ(v.info.yHotspot, 5u);
}

// A cut or damaged icon record throws, leaves the holder as it was and leaks nothing.
TEST_F(Records, DamagedIconRecords)
{
    CtqIcon icon(MakeIcon(16, 8));
    const Bytes good = IconRecord(icon);
    CtqIcon holder(MakeIcon(8, 4));
    const HICON before = holder.GetIcon();
    const uint64_t live = tqsim::LiveGdiObjects();
    // The cuts fall inside the stream header, before and after the presence byte, inside the
    // second number, right before the mask record, inside that record, and later up to one byte
    // short of the end. A mask bitmap already created when the data runs out would show in the
    // live count if it were not deleted.
    for (size_t cut : {size_t(0), size_t(5), kHeader, kHeader + 1, kHeader + 6, kHeader + 13, kHeader + 40, good.size() / 2,
                       good.size() - 1}) {
        SCOPED_TRACE(cut);
        CtqComPtr<ItqStream> stream = StreamOf(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_EQ(Try([&] { tqReadIcon(holder, stream); }), Outcome::EndOfStream);
        EXPECT_EQ(holder.GetIcon(), before);
        EXPECT_EQ(tqsim::LiveGdiObjects(), live);
    }
    // A mask record that is empty: no icon can be made of it.
    Bytes noMask(good.begin(), good.begin() + kHeader + 13);
    CtqBitmap none;
    const Bytes empty = BitmapRecord(none);
    // The first 26 bytes, header, presence byte and three numbers, are kept, and both bitmap
    // records are empty. No byte is missing, so the failure must be Damaged and not EndOfStream.
    noMask.insert(noMask.end(), empty.begin(), empty.end());
    noMask.insert(noMask.end(), empty.begin(), empty.end());
    CtqComPtr<ItqStream> stream = StreamOf(noMask);
    EXPECT_EQ(Try([&] { tqReadIcon(holder, stream); }), Outcome::Damaged);
    EXPECT_EQ(holder.GetIcon(), before);
}

// Records sit one after another in a stream; a typed reader's stream takes them at its position.
TEST_F(Records, RecordsInsideALargerStream)
{
    CtqIcon first(MakeIcon(16, 32)), second(MakeIcon(32, 0));
    CtqComPtr<ItqStream> stream = NewStream();
    {
        CtqOutStream out(stream, 7, 0, 30);
        out << uint32_t(42);
        tqWriteIcon(first, out);
        tqWriteIcon(second, out);
        out << uint32_t(43);
    }
    stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    CtqInStream in(stream);
    uint32_t a = 0, b = 0;
    in >> a;
    CtqIcon one, two;
    tqReadIcon(one, in);
    tqReadIcon(two, in);
    in >> b;
    EXPECT_EQ(a, 42u);
    // The trailing number comes out right only if both icon reads stopped exactly at the end of
    // their records; a byte too many or too few would shift it.
    EXPECT_EQ(b, 43u);
    EXPECT_EQ(View(two).width, 32);
    EXPECT_TRUE(View(two).colour.empty());
}

// The fuzz corpus's drawing records are what their names say (the corpus is replayed by the
// stream tests; here each seed meets the reader it was made for).
TEST_F(Records, CorpusSeedsAreWhatTheySay)
{
    const auto file = [](const char* name) {
        FILE* f = std::fopen((std::string(TQ_STREAM_CORPUS_DIR "/") + name).c_str(), "rb");
        Bytes bytes;
        if (f) {
            // An int and not a BYTE, so that a 0xFF byte in the file is not mistaken for EOF.
            int c;
            while ((c = std::fgetc(f)) != EOF)
                bytes.push_back(static_cast<BYTE>(c));
            std::fclose(f);
        }
        // A file that cannot be opened gives an empty vector, so it is reported here by name and
        // the test goes on.
        EXPECT_FALSE(bytes.empty()) << name;
        return bytes;
    };
    struct Case {
        const char* name;
        bool icon;
        Outcome outcome;
    };
    const Case cases[] = {
        {"bitmap_8bpp.bin", false, Outcome::Read},          {"bitmap_1bpp.bin", false, Outcome::Read},
        {"bitmap_16_fields.bin", false, Outcome::Read},     {"bitmap_24bpp.bin", false, Outcome::Read},
        {"bitmap_empty.bin", false, Outcome::Read},         {"bitmap_table_huge.bin", false, Outcome::Damaged},
        {"bitmap_image_huge.bin", false, Outcome::EndOfStream}, {"bitmap_image_wraps.bin", false, Outcome::Damaged},
        {"bitmap_cut.bin", false, Outcome::EndOfStream},    {"icon_colour.bin", true, Outcome::Read},
        {"icon_mono.bin", true, Outcome::Read},             {"icon_cursor_foreign.bin", true, Outcome::Read},
        {"icon_none.bin", true, Outcome::Read},             {"icon_no_mask.bin", true, Outcome::Damaged},
        {"icon_cut.bin", true, Outcome::EndOfStream},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = file(c.name);
        CtqComPtr<ItqStream> stream = StreamOf(bytes);
        CtqBitmap bitmap;
        CtqIcon icon;
        // Both readers return void, which lets the conditional expression pick one. The holder
        // that is not used stays empty.
        EXPECT_EQ(Try([&] { c.icon ? tqReadIcon(icon, stream) : tqReadBitmap(bitmap, stream); }), c.outcome);
        // A record read whole writes the same bytes again.
        if (c.outcome == Outcome::Read && std::string(c.name) != "icon_cursor_foreign.bin" &&
            std::string(c.name) != "bitmap_16_fields.bin") {
            EXPECT_EQ(c.icon ? IconRecord(icon) : BitmapRecord(bitmap), bytes);
        }
    }
    // This seed is exempt from the byte comparison above, so its decoded hot spot is checked
    // instead.
    CtqComPtr<ItqStream> stream = StreamOf(file("icon_cursor_foreign.bin"));
    CtqIcon cursor;
    tqReadIcon(cursor, stream);
    EXPECT_EQ(View(cursor).info.xHotspot, 3u);
}
