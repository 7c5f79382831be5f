/*
 * Builds device-dependent bitmaps and DIB sections, moves rows through GetDIBits and SetDIBits,
 * and compares the results with bytes worked out in advance. An Info describes the format on both
 * sides of a transfer: MakeDib creates and fills a section from it, Bits reads rows back through
 * it, and PixelOf uses Bits at 32 bits per pixel. GetDIBits also writes the colour table or masks
 * into the Info it is given, so checks of those start from a fresh one. Buffers are filled with a
 * marker before a read, which makes unwritten bytes visible. The live object count belongs to the
 * whole process, so it is only compared with a value taken at the start of the test.
 */
#include <tqsim/gdi.h>

#include "gditest.h"

using namespace gditest;

namespace {

// The depth alone does not name a format: 16 and 32 bits occur both with the fixed BI_RGB layout
// and with masks given after the header.
struct Depth {
    WORD bpp;
    DWORD compression;
};

const Depth kDepths[] = {{1, BI_RGB}, {4, BI_RGB}, {8, BI_RGB}, {16, BI_RGB}, {16, BI_BITFIELDS},
                         {24, BI_RGB}, {32, BI_RGB}, {32, BI_BITFIELDS}};

// As 37 is odd, the values repeat only after 256 bytes, so shifted or swapped rows do not match by
// chance. With seed 1 the bytes run 1, 38, 75, and byte 7 is 260 cut to 4.
std::vector<BYTE> Pattern(size_t size, unsigned seed)
{
    std::vector<BYTE> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>(i * 37 + seed);
    return bytes;
}

}  // namespace

// A device-dependent bitmap keeps rows of a multiple of 2 bytes, top down; read as a DIB of its
// own depth it gives the same bytes bottom up, rows padded to 4 bytes with zeros.
TEST(Bitmaps, DeviceDependentBitmapOfEachDepthReadsBackExactly)
{
    for (WORD bpp : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bpp);
        // Eight pixels fill whole bytes at each of these depths, so rows can be compared with
        // memcmp without masking a last partial byte.
        const LONG width = 8, height = 3;
        // At 1 bit this is 23 / 16 * 2 = 2 bytes, where the DIB row takes 4; at 24 bits both are
        // 24.
        const size_t ddbStride = (width * bpp + 15) / 16 * 2;
        const std::vector<BYTE> source = Pattern(ddbStride * height, bpp);
        HBITMAP bitmap = CreateBitmap(width, height, 1, bpp, source.data());
        ASSERT_NE(bitmap, nullptr);

        BITMAP bm{};
        ASSERT_EQ(GetObjectW(bitmap, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
        EXPECT_EQ(bm.bmWidth, width);
        EXPECT_EQ(bm.bmHeight, height);
        EXPECT_EQ(bm.bmWidthBytes, static_cast<LONG>(ddbStride));
        EXPECT_EQ(bm.bmBitsPixel, bpp);
        EXPECT_EQ(bm.bmPlanes, 1);
        // A device-dependent bitmap gives out no address for its pixels; only a DIB section does.
        EXPECT_EQ(bm.bmBits, nullptr);

        // A bit count of 0 together with a null buffer asks for the description of the bitmap
        // instead of its pixels.
        Info query(0, 0, 0);
        ASSERT_EQ(GetDIBits(nullptr, bitmap, 0, 0, nullptr, query.get(), DIB_RGB_COLORS), height);
        EXPECT_EQ(query.header.biWidth, width);
        EXPECT_EQ(query.header.biHeight, height);
        EXPECT_EQ(query.header.biBitCount, bpp);
        EXPECT_EQ(query.header.biCompression, BI_RGB);
        EXPECT_EQ(query.header.biSizeImage, Stride(width, bpp) * height);

        Info info(width, height, bpp);
        const std::vector<BYTE> bits = Bits(bitmap, info);
        const size_t used = width * bpp / 8;
        for (LONG y = 0; y < height; ++y) {
            // Source row y lies height - 1 - y rows into the bottom-up buffer: at 1 bit the top
            // row starts at byte 4 * 2 = 8.
            const BYTE* row = bits.data() + Stride(width, bpp) * (height - 1 - y);
            EXPECT_EQ(0, std::memcmp(row, source.data() + ddbStride * y, used)) << "row " << y;
            // Bits fills its buffer with 0xCC first, so a zero here was written by GetDIBits. Only
            // the 1-bit case has padding at this width: bytes 1 to 3.
            for (size_t i = used; i < Stride(width, bpp); ++i)
                EXPECT_EQ(row[i], 0) << "padding of row " << y;
        }
        if (bpp == 1) {
            // The table was filled by the read. RGBQUAD stores blue first, so the fields are put
            // in order through RGB before comparing.
            EXPECT_EQ(RGB(info.colors[0].rgbRed, info.colors[0].rgbGreen, info.colors[0].rgbBlue), RGB(0, 0, 0));
            EXPECT_EQ(RGB(info.colors[1].rgbRed, info.colors[1].rgbGreen, info.colors[1].rgbBlue), RGB(255, 255, 255));
        }
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

// The header query fills the 40-byte header and touches nothing after it.
TEST(Bitmaps, HeaderQueryWritesTheHeaderAlone)
{
    Info info(3, 2, 8);
    // The section gets a table of non-zero colours, so one copied out by mistake would replace the
    // 0xAB marker below.
    for (int i = 0; i < 256; ++i)
        info.colors[i] = RGBQUAD{1, 2, 3, 4};
    HBITMAP bitmap = MakeDib(info, [](size_t) { return BYTE(0); });
    ASSERT_NE(bitmap, nullptr);
    Info query(0, 0, 0);
    std::memset(query.colors, 0xAB, sizeof(query.colors));
    ASSERT_NE(GetDIBits(nullptr, bitmap, 0, 0, nullptr, query.get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(query.header.biBitCount, 8);
    // Three pixels of 8 bits are padded to 4 bytes, times two rows.
    EXPECT_EQ(query.header.biSizeImage, 8u);
    EXPECT_EQ(query.header.biClrUsed, 0u);
    const auto* after = reinterpret_cast<const BYTE*>(query.colors);
    for (size_t i = 0; i < sizeof(query.colors); ++i)
        ASSERT_EQ(after[i], 0xAB) << i;
    DeleteObject(bitmap);
}

// A DIB section keeps its header's format: the same bytes come back through GetDIBits, and go in
// through SetDIBits, at every depth, bottom up and top down.
TEST(Bitmaps, DibSectionOfEachDepthRoundTripsByteExact)
{
    for (const Depth& d : kDepths) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(testing::Message() << d.bpp << " bits, compression " << d.compression << ", top down " << topDown);
            const LONG width = 8, height = 5;
            // A negative height in the header means the first row in memory is the top one.
            Info info(width, topDown ? -height : height, d.bpp, d.compression);
            if (d.bpp <= 8) {
                // Green is 255 - i, so no two entries are equal and an index cannot be exchanged
                // for another of the same colour. The fourth byte is 0 because the tables are
                // later compared in full, four bytes per entry.
                for (int i = 0; i < (1 << d.bpp); ++i)
                    info.colors[i] = RGBQUAD{BYTE(i * 3), BYTE(255 - i), BYTE(i * 11), 0};
            } else if (d.compression == BI_BITFIELDS) {
                // 5-6-5 for 16 bits. For 32 bits red sits in the low byte, the opposite of the
                // BI_RGB order, so these masks differ from the default layout.
                d.bpp == 16 ? info.SetMasks(0xF800, 0x07E0, 0x001F) : info.SetMasks(0x0000FF, 0x00FF00, 0xFF0000);
            }
            // Pixels of a pattern; the padding at the end of each row is zero.
            const size_t stride = Stride(width, d.bpp), used = width * d.bpp / 8;
            void* bits = nullptr;
            // i % stride is the byte's place in its row. GetDIBits writes zeros as padding, so the
            // section's own padding has to be zero for the comparison over the full size to hold.
            HBITMAP bitmap = MakeDib(
                info, [&](size_t i) { return i % stride < used ? BYTE(i * 37 + 11) : BYTE(0); }, &bits);
            ASSERT_NE(bitmap, nullptr);
            const size_t size = Stride(width, d.bpp) * height;

            DIBSECTION ds{};
            ASSERT_EQ(GetObjectW(bitmap, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
            // GetObject reports the same address that CreateDIBSection returned, so pixels written
            // there are the bitmap's own.
            EXPECT_EQ(ds.dsBm.bmBits, bits);
            EXPECT_EQ(ds.dsBm.bmWidthBytes, static_cast<LONG>(Stride(width, d.bpp)));
            EXPECT_EQ(ds.dsBmih.biBitCount, d.bpp);
            EXPECT_EQ(ds.dsBmih.biSizeImage, size);
            if (d.compression == BI_BITFIELDS) {
                EXPECT_EQ(0, std::memcmp(ds.dsBitfields, info.colors, 12));
            }

            // A separate Info starts with an empty table, so the colours or masks compared below
            // must have come from the read.
            Info out(width, topDown ? -height : height, d.bpp, d.compression);
            const std::vector<BYTE> read = Bits(bitmap, out);
            EXPECT_EQ(0, std::memcmp(read.data(), bits, size));
            if (d.bpp <= 8) {
                // Two entries of 4 bytes at 1 bit, 8 bytes in all; 1024 at 8 bits.
                EXPECT_EQ(0, std::memcmp(out.colors, info.colors, (size_t(1) << d.bpp) * 4));
            } else if (d.compression == BI_BITFIELDS) {
                EXPECT_EQ(0, std::memcmp(out.colors, info.colors, 12));
            }

            void* copyBits = nullptr;
            HBITMAP copy = MakeDib(info, [](size_t) { return BYTE(0); }, &copyBits);
            // The rows go in with the table that was read back. It equals the table of the copy
            // and has no duplicates, so the nearest colour of each index is that index and the
            // bytes stay the same.
            ASSERT_EQ(SetDIBits(nullptr, copy, 0, height, read.data(), out.get(), DIB_RGB_COLORS), height);
            EXPECT_EQ(0, std::memcmp(copyBits, bits, size));
            DeleteObject(copy);
            DeleteObject(bitmap);
        }
    }
}

// Conversions: each colour of a 24-bit row as every other format stores it, nearest colour for
// formats with a colour table, and back to 32 bits with full intensity kept full.
TEST(Bitmaps, ConversionsBetweenFormats)
{
    const COLORREF colours[] = {RGB(0, 0, 0),       RGB(255, 255, 255), RGB(255, 0, 0),
                                RGB(0x80, 0x80, 0x80), RGB(0x33, 0x66, 0x99), RGB(0x40, 0x40, 0x40)};
    const LONG width = 6;
    Info source(width, 1, 24);
    HBITMAP bitmap = MakeDib(source, [](size_t) { return BYTE(0); });
    ASSERT_NE(bitmap, nullptr);
    std::vector<BYTE> row(Stride(width, 24), 0);
    for (LONG x = 0; x < width; ++x) {
        // A 24-bit pixel is stored blue, green, red. Six of them take 18 bytes and the row is
        // padded to 20.
        row[3 * x] = GetBValue(colours[x]);
        row[3 * x + 1] = GetGValue(colours[x]);
        row[3 * x + 2] = GetRValue(colours[x]);
    }
    ASSERT_EQ(SetDIBits(nullptr, bitmap, 0, 1, row.data(), source.get(), DIB_RGB_COLORS), 1);

    struct Case {
        WORD bpp;
        DWORD compression;
        std::vector<unsigned> raw;        // the stored pixel values
        std::vector<COLORREF> readBack;   // read as 32 bits from a bitmap of that format
    };
    // Narrowing drops low bits: 0x80 keeps 16 of its 5-bit range, and 16 in all three fields gives
    // 0x4210. Reading back repeats the high bits below, 16 * 8 + 16 / 4 = 132 = 0x84, which is how
    // 31 returns to a full 255. At 1 bit the grey 0x80 turns white, being 127 from white and 128
    // from black, while 0x40 turns black.
    const Case cases[] = {
        {32, BI_RGB, {0x000000, 0xFFFFFF, 0xFF0000, 0x808080, 0x336699, 0x404040}, {}},
        {16, BI_RGB, {0x0000, 0x7FFF, 0x7C00, 0x4210, 0x1993, 0x2108},
         {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0x84, 0x84, 0x84), RGB(0x31, 0x63, 0x9C),
          RGB(0x42, 0x42, 0x42)}},
        {16, BI_BITFIELDS, {0x0000, 0xFFFF, 0xF800, 0x8410, 0x3333, 0x4208}, {}},
        {8, BI_RGB, {0, 15, 9, 8, 67, 238}, {}},
        {4, BI_RGB, {0, 15, 9, 8, 6, 0}, {}},
        {1, BI_RGB, {0, 1, 0, 1, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bits, compression " << c.compression);
        Info info(width, 1, c.bpp, c.compression);
        const std::vector<BYTE> bits = Bits(bitmap, info);
        for (LONG x = 0; x < width; ++x) {
            // Multi-byte pixels are put together low byte first, and the unused fourth byte of a
            // 32-bit pixel is left out. In packed rows the left pixel has the higher bits: an even
            // x takes the upper half of a 4-bit pair, and x = 0 takes bit 7 at 1 bit.
            unsigned raw = 0;
            if (c.bpp == 32)
                raw = bits[4 * x] | bits[4 * x + 1] << 8 | bits[4 * x + 2] << 16;
            else if (c.bpp == 16)
                raw = bits[2 * x] | bits[2 * x + 1] << 8;
            else if (c.bpp == 8)
                raw = bits[x];
            else if (c.bpp == 4)
                raw = x % 2 ? bits[x / 2] & 0x0F : bits[x / 2] >> 4;
            else
                raw = (bits[x / 8] >> (7 - x % 8)) & 1;
            EXPECT_EQ(raw, c.raw[x]) << "pixel " << x;
        }
        if (c.compression == BI_BITFIELDS) {
            // The Info went in with all masks zero, so these values were supplied by the read:
            // 5-6-5 is the default for a 16-bit request with masks.
            DWORD masks[3];
            std::memcpy(masks, info.colors, sizeof(masks));
            EXPECT_EQ(masks[0], 0xF800u);
            EXPECT_EQ(masks[1], 0x07E0u);
            EXPECT_EQ(masks[2], 0x001Fu);
        }
        // An empty list skips the way back. Where there is one, the info filled by the read also
        // describes the new section, so the raw values go in unchanged and only the widening to 32
        // bits is tested.
        if (!c.readBack.empty()) {
            HBITMAP other = MakeDib(info, [](size_t) { return BYTE(0); });
            ASSERT_EQ(SetDIBits(nullptr, other, 0, 1, bits.data(), info.get(), DIB_RGB_COLORS), 1);
            for (LONG x = 0; x < width; ++x)
                EXPECT_EQ(PixelOf(other, x, 0), c.readBack[x]) << "pixel " << x;
            DeleteObject(other);
        }
    }
    DeleteObject(bitmap);
}

// A monochrome bitmap is black (0) and white (1); a 1-bit DIB with other colours goes in by
// nearest colour.
TEST(Bitmaps, MonochromeBitmapsAreBlackAndWhite)
{
    // Rows of this bitmap take 2 bytes, so there are two rows here, F0 and 0F; the set top bit of
    // the first makes pixel (0, 0) white.
    const BYTE source[] = {0xF0, 0x00, 0x0F, 0x00};
    HBITMAP mono = CreateBitmap(8, 2, 1, 1, source);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(PixelOf(mono, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(mono, 0, 1), RGB(0, 0, 0));

    Info inverted(8, -2, 1);
    inverted.colors[0] = RGBQUAD{255, 255, 255, 0};
    inverted.colors[1] = RGBQUAD{0, 0, 0, 0};
    // DIB rows take 4 bytes. The first four pixels of F0 have index 1, black in the inverted
    // table, and are stored as 0, so the row reads back as 0F: the colours count and not the bits.
    const BYTE bits[] = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0};
    ASSERT_EQ(SetDIBits(nullptr, mono, 0, 2, bits, inverted.get(), DIB_RGB_COLORS), 2);
    Info plain(8, -2, 1);
    const std::vector<BYTE> read = Bits(mono, plain);
    EXPECT_EQ(read[0], 0x0F);
    EXPECT_EQ(read[4], 0xF0);
    DeleteObject(mono);
}

// Scan lines count from the bottom of a bottom-up header and from the top of a top-down one; a
// request beyond the bitmap gives the lines there are.
TEST(Bitmaps, ScanLinesAndRowOrder)
{
    const LONG width = 3, height = 4;
    Info info(width, -height, 24);
    // The stride is 12, with 9 bytes of pixels. The padding carries the row number too, so the
    // zero expected at byte 9 later shows that it was not copied.
    HBITMAP bitmap = MakeDib(info, [](size_t i) { return BYTE(i / Stride(3, 24) + 1); });  // row y is y + 1
    ASSERT_NE(bitmap, nullptr);
    const size_t stride = Stride(width, 24);

    struct Case {
        LONG height;
        UINT start;
        UINT lines;
        int result;
        std::vector<int> rows;  // the bitmap row (from the top) in each buffer row
    };
    const Case cases[] = {
        {height, 1, 2, 2, {2, 1}},
        {-height, 1, 2, 2, {1, 2}},
        {height, 3, 5, 1, {0}},
        {height, 4, 1, 0, {}},
        {-height, 0, 4, 4, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " start " << c.start);
        Info out(width, c.height, 24);
        // Eight rows are more than the largest request, so the marker check behind the last line
        // stays inside the buffer. 0xCC cannot be mistaken for a row number, which goes up to 4.
        std::vector<BYTE> buffer(stride * 8, 0xCC);
        EXPECT_EQ(GetDIBits(nullptr, bitmap, c.start, c.lines, buffer.data(), out.get(), DIB_RGB_COLORS), c.result);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const BYTE* row = buffer.data() + i * stride;
            EXPECT_EQ(row[0], c.rows[i] + 1) << "buffer row " << i;
            EXPECT_EQ(row[9], 0) << "padding";
        }
        EXPECT_EQ(buffer[c.rows.size() * stride], 0xCC) << "nothing after the lines";
    }
    DeleteObject(bitmap);
}

// Only a row's own pixels travel: the bits after the last pixel of a 1-bit row are not copied.
TEST(Bitmaps, BitsBeyondTheRowAreNotCopied)
{
    Info info(5, 1, 1);
    info.colors[1] = RGBQUAD{255, 255, 255, 0};
    // The five pixels are the high bits of the first byte, 11111000 = F8. The other 27 bits of the
    // row are set in the section and must come back as zero.
    HBITMAP bitmap = MakeDib(info, [](size_t) { return BYTE(0xFF); });
    Info out(5, 1, 1);
    const std::vector<BYTE> bits = Bits(bitmap, out);
    EXPECT_EQ(bits[0], 0xF8);
    EXPECT_EQ(bits[1], 0);
    DeleteObject(bitmap);
}

TEST(Bitmaps, BadHeadersAreRefused)
{
    struct Case {
        const char* what;
        // Lambdas that capture nothing convert to this pointer type. Each one spoils a fresh,
        // valid 4 by 4 header of 32 bits, so the refusal comes from that change alone.
        void (*change)(Info&);
        DWORD error;
    };
    // The smallest LONG has no positive counterpart, so it cannot serve as a top-down height. A
    // width of 65536 is still within the limit: the last case fails on its size, 65536 * 65536 * 4
    // bytes or 16 GiB, and therefore with a different error.
    const Case cases[] = {
        {"3 bits", [](Info& i) { i.header.biBitCount = 3; }, ERROR_INVALID_PARAMETER},
        {"2 planes", [](Info& i) { i.header.biPlanes = 2; }, ERROR_INVALID_PARAMETER},
        {"width 0", [](Info& i) { i.header.biWidth = 0; }, ERROR_INVALID_PARAMETER},
        {"negative width", [](Info& i) { i.header.biWidth = -4; }, ERROR_INVALID_PARAMETER},
        {"height 0", [](Info& i) { i.header.biHeight = 0; }, ERROR_INVALID_PARAMETER},
        {"too wide", [](Info& i) { i.header.biWidth = 65537; }, ERROR_INVALID_PARAMETER},
        {"smallest height", [](Info& i) { i.header.biHeight = LONG(0x80000000); }, ERROR_INVALID_PARAMETER},
        {"short header", [](Info& i) { i.header.biSize = 12; }, ERROR_INVALID_PARAMETER},
        {"run-length", [](Info& i) { i.header.biBitCount = 8, i.header.biCompression = BI_RLE8; }, ERROR_INVALID_PARAMETER},
        {"24-bit fields", [](Info& i) { i.header.biBitCount = 24, i.header.biCompression = BI_BITFIELDS; },
         ERROR_INVALID_PARAMETER},
        {"overlapping masks", [](Info& i) { i.header.biCompression = BI_BITFIELDS, i.SetMasks(0xFF, 0xF0, 0xFF0000); },
         ERROR_INVALID_PARAMETER},
        {"empty mask", [](Info& i) { i.header.biCompression = BI_BITFIELDS, i.SetMasks(0, 0xFF00, 0xFF); },
         ERROR_INVALID_PARAMETER},
        {"split mask", [](Info& i) { i.header.biCompression = BI_BITFIELDS, i.SetMasks(0x0F0F, 0xF000, 0xF0); },
         ERROR_INVALID_PARAMETER},
        {"a gigabyte and more", [](Info& i) { i.header.biWidth = 65536, i.header.biHeight = 65536; },
         ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Info info(4, 4, 32);
        c.change(info);
        // Starting from 1 shows that a failed call sets the pointer to null, and clearing the last
        // error keeps an earlier one from passing for the result.
        void* bits = reinterpret_cast<void*>(1);
        SetLastError(0);
        EXPECT_EQ(CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    Info good(4, 4, 32);
    // Palette indices as colours are refused even with a good header. The calls below it are
    // refused for two planes, a negative width and a depth of 2 bits.
    EXPECT_EQ(CreateDIBSection(nullptr, good.get(), DIB_PAL_COLORS, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(-1, 4, 1, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 1, 2, nullptr), nullptr);

    // A size of zero gives a bitmap of one pixel and 1 bit, whatever depth was asked for.
    HBITMAP empty = CreateBitmap(0, 0, 1, 32, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(empty, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    Info wrong(4, 4, 7);
    std::vector<BYTE> buffer(64);
    EXPECT_EQ(GetDIBits(nullptr, empty, 0, 1, buffer.data(), wrong.get(), DIB_RGB_COLORS), 0);
    DeleteObject(empty);
    // The header is valid this time, so the deleted handle is the only reason for the failure.
    EXPECT_EQ(GetDIBits(nullptr, empty, 0, 1, buffer.data(), good.get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Bitmaps, DeletingObjects)
{
    // Only the difference from this count is checked, so objects still alive from elsewhere do not
    // matter.
    const uint64_t before = tqsim::LiveGdiObjects();
    HBITMAP a = CreateBitmap(2, 2, 1, 8, nullptr);
    HBITMAP b = CreateCompatibleBitmap(nullptr, 2, 2);
    EXPECT_EQ(tqsim::LiveGdiObjects(), before + 2);
    EXPECT_TRUE(DeleteObject(a));
    // The first call ended the life of the handle, so a second delete and a query both fail.
    EXPECT_FALSE(DeleteObject(a));
    EXPECT_EQ(GetObjectW(a, 0, nullptr), 0);
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_EQ(tqsim::LiveGdiObjects(), before);

    HGDIOBJ brush = GetStockObject(WHITE_BRUSH);
    // Deleting a stock object reports success and does nothing: the handle keeps its type, and
    // asking again gives the same one.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), brush);
    // An index that names no stock object gives null.
    EXPECT_EQ(GetStockObject(99), nullptr);
}
