/*
 * Builds icons from bitmaps, loads them from a resource module and from files, and takes them
 * apart again to compare size, format, pixels and mask. The expected pixels come from small
 * formulas that repeat the fixtures' patterns, so no reference images are needed. A typical test
 * gets an icon, lets Parts fill an IconParts with its bitmaps, and reads those through Bits,
 * PixelOf or MaskBit. Live object counts before and after show whether handles are given back, so
 * the order in which bitmaps and icons are freed matters. The last tests patch bytes of a good
 * icon file and expect a particular error for each kind of damage.
 */
#include <fstream>
#include <iterator>

#include <tq/paths.h>
#include <tqsim/gdi.h>

#include "gditest.h"

using namespace gditest;

namespace {

// The fixtures' patterns (res/make_fixtures.py).
RGBQUAD TableEntry(int i)
{
    // RGBQUAD starts with blue, so entry 5 is blue 35, green 250, red 80, and entry 0 is pure
    // green.
    return RGBQUAD{BYTE(i * 7 % 256), BYTE(255 - i), BYTE(i * 16 % 256), 0};
}
// The sum wraps at the size of the palette: pixel (5, 7) gives 19, which is index 3 at 4 bits and
// 19 at 8 bits. The callers pass 4 or 8 only; 32-bit images are checked by another formula.
int ColourIndex(LONG x, LONG y, int bpp)
{
    return (x + 2 * y) % (1 << bpp);
}
// The mask pattern is the same in every row: the two leftmost columns are transparent.
bool Transparent(LONG x)
{
    return x < 2;
}

tq::wstring Win(const std::string& host)
{
    return tq::HostPathToWindows(host);
}

// GetIconInfo creates new bitmaps that the caller must delete. This struct owns them and frees
// them at the end of its scope, so tests that count live objects close that scope before counting,
// or allow for the two bitmaps.
struct IconParts {
    ICONINFO info{};
    BITMAP mask{};
    BITMAP colour{};
    ~IconParts()
    {
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
    }
};

// Returns void and fills a pointer because the ASSERT macros demand it. A failed ASSERT leaves
// only this function; the calling test goes on with what was filled in so far.
void Parts(HICON icon, IconParts* parts)
{
    ASSERT_TRUE(GetIconInfo(icon, &parts->info));
    ASSERT_EQ(GetObjectW(parts->info.hbmMask, sizeof(BITMAP), &parts->mask), static_cast<int>(sizeof(BITMAP)));
    // A monochrome icon has no colour bitmap. The colour member then stays zeroed, and the mask
    // has double height.
    if (parts->info.hbmColor) {
        ASSERT_EQ(GetObjectW(parts->info.hbmColor, sizeof(BITMAP), &parts->colour), static_cast<int>(sizeof(BITMAP)));
    }
}

// Whether mask pixel (x, y) is set, y from the top.
bool MaskBit(HBITMAP mask, LONG x, LONG y)
{
    // A set bit of a monochrome bitmap reads back as white, and in an icon's AND mask a set bit
    // means transparent.
    return PixelOf(mask, x, y) == RGB(255, 255, 255);
}

// A file that cannot be opened gives an empty vector and no error, which is why the caller checks
// the size before patching bytes.
std::vector<BYTE> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WriteTemp(const std::string& name, const std::vector<BYTE>& bytes)
{
    const std::string path = tq::SandboxFolder("Temp") + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the file is completely
    // written before its path is returned. An older file of the same name is replaced.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Writes the value lowest byte first, the order icon files use: 33 becomes 33, 0, 0, 0. The caller
// must make sure that four bytes exist from the given position.
void PutU32(std::vector<BYTE>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = BYTE(v >> (8 * i));
}

class Icons : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading as a data file maps the module for its resources only and runs none of its code.
        m_Module = LoadLibraryExW(Win(TQ_GDI_MODULES "/gdires.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_Module, nullptr);
    }
    void TearDown() override { FreeLibrary(m_Module); }
    // Without LR_SHARED each call gives an icon of its own that the test must destroy; with it the
    // handle is shared and stays valid.
    HICON Load(int id, int size, UINT flags = 0)
    {
        return static_cast<HICON>(LoadImageW(m_Module, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, flags));
    }
    HMODULE m_Module = nullptr;
};

}  // namespace

// The icon keeps copies of its bitmaps: the caller's can go, and what comes back is what went in.
TEST(IconObjects, CreateIconIndirectKeepsCopies)
{
    const uint64_t live = tqsim::LiveGdiObjects();
    Info info(16, 16, 8);
    for (int i = 0; i < 256; ++i)
        info.colors[i] = TableEntry(i);
    // Multiplying by 13 and cutting to a byte spreads the indexes over the palette, so shifted or
    // swapped rows would show up in the comparison.
    HBITMAP colour = MakeDib(info, [](size_t i) { return BYTE(i * 13); });
    // CreateBitmap takes rows padded to 16 bits, so 16 monochrome pixels fill exactly 2 bytes. The
    // first byte of each row is 0xC0, binary 11000000, which sets columns 0 and 1 just as
    // Transparent expects.
    std::vector<BYTE> maskBits(2 * 16);
    for (size_t i = 0; i < maskBits.size(); ++i)
        maskBits[i] = BYTE(i % 2 ? 0 : 0xC0);
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, maskBits.data());
    Info colourOut(16, 16, 8);
    // The reference is read before the bitmaps are deleted below, since nothing could be read from
    // them afterwards.
    const std::vector<BYTE> colourBits = Bits(colour, colourOut);

    // The hot spot (3, 4) is passed for both the icon and the cursor. The icon ignores it and
    // answers 16 / 2 = 8, while the cursor keeps it.
    ICONINFO ii{TRUE, 3, 4, mask, colour};
    HICON icon = CreateIconIndirect(&ii);
    ASSERT_NE(icon, nullptr);
    ii.fIcon = FALSE;
    HICON cursor = CreateIconIndirect(&ii);
    DeleteObject(colour);
    DeleteObject(mask);
    {
        // The inner scope makes both IconParts free their bitmaps before the final live count.
        IconParts parts;
        Parts(icon, &parts);
        EXPECT_TRUE(parts.info.fIcon);
        EXPECT_EQ(parts.info.xHotspot, 8u);  // an icon's hot spot is its centre
        EXPECT_EQ(parts.info.yHotspot, 8u);
        EXPECT_EQ(parts.colour.bmBitsPixel, 8);
        Info out(16, 16, 8);
        // This call also fills the colour table in out, so it has to come before the table
        // comparison.
        EXPECT_EQ(Bits(parts.info.hbmColor, out), colourBits);
        EXPECT_EQ(0, std::memcmp(out.colors, colourOut.colors, sizeof(out.colors)));
        for (LONG x = 0; x < 16; ++x)
            EXPECT_EQ(MaskBit(parts.info.hbmMask, x, 5), Transparent(x)) << x;

        IconParts cursorParts;
        Parts(cursor, &cursorParts);
        EXPECT_FALSE(cursorParts.info.fIcon);
        EXPECT_EQ(cursorParts.info.xHotspot, 3u);
        EXPECT_EQ(cursorParts.info.yHotspot, 4u);
    }
    // The copy is made while the original is alive and is read only after the original is
    // destroyed, which shows that it shares nothing that dies with it.
    HICON copy = CopyIcon(icon);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    ICONINFO gone{};
    EXPECT_FALSE(GetIconInfo(icon, &gone));
    {
        IconParts parts;
        Parts(copy, &parts);
        EXPECT_EQ(parts.colour.bmWidth, 16);
    }
    EXPECT_TRUE(DestroyIcon(copy));
    EXPECT_TRUE(DestroyIcon(cursor));
    EXPECT_EQ(tqsim::LiveGdiObjects(), live);
}

// Without a colour bitmap an icon is monochrome: the mask holds the AND rows over the XOR rows.
TEST(IconObjects, MonochromeIcon)
{
    // A 16 by 32 mask describes a 16 by 16 icon, so the vertical hot spot is 32 / 2 / 2 = 8. No
    // bits are supplied, so only the geometry is checked.
    HBITMAP mask = CreateBitmap(16, 32, 1, 1, nullptr);
    ICONINFO ii{TRUE, 0, 0, mask, nullptr};
    HICON icon = CreateIconIndirect(&ii);
    ASSERT_NE(icon, nullptr);
    IconParts parts;
    Parts(icon, &parts);
    EXPECT_EQ(parts.info.hbmColor, nullptr);
    EXPECT_EQ(parts.mask.bmHeight, 32);
    EXPECT_EQ(parts.info.yHotspot, 8u);
    DestroyIcon(icon);

    // A mask one row high cannot be split into an AND half and an XOR half, so no icon is made.
    // The null mask below is refused as well.
    HBITMAP thin = CreateBitmap(16, 1, 1, 1, nullptr);
    ii.hbmMask = thin;
    EXPECT_EQ(CreateIconIndirect(&ii), nullptr);
    ii.hbmMask = nullptr;
    EXPECT_EQ(CreateIconIndirect(&ii), nullptr);
    DeleteObject(thin);
    DeleteObject(mask);
}

// Each size of the group comes back in its own format with its colours, bits and mask.
TEST_F(Icons, ImagesOfAGroupInTheirOwnFormat)
{
    struct Case {
        int size;
        WORD bpp;
    };
    for (const Case& c : {Case{16, 4}, Case{32, 8}, Case{48, 32}}) {
        SCOPED_TRACE(c.size);
        HICON icon = Load(100, c.size);
        ASSERT_NE(icon, nullptr);
        IconParts parts;
        Parts(icon, &parts);
        EXPECT_EQ(parts.colour.bmWidth, c.size);
        EXPECT_EQ(parts.colour.bmHeight, c.size);
        EXPECT_EQ(parts.colour.bmBitsPixel, c.bpp);
        EXPECT_EQ(parts.info.xHotspot, static_cast<DWORD>(c.size / 2));
        // The negative height asks for rows from the top down, so row y starts stride * y bytes
        // into the buffer.
        Info out(c.size, -c.size, c.bpp);
        const std::vector<BYTE> bits = Bits(parts.info.hbmColor, out);
        const size_t stride = Stride(c.size, c.bpp);
        for (LONG y = 0; y < c.size; y += 5) {
            for (LONG x = 0; x < c.size; x += 3) {
                const BYTE* row = bits.data() + stride * y;
                if (c.bpp == 32) {
                    // Bytes run blue, green, red, alpha. The largest x checked is 45, and 45 * 5 =
                    // 225 still fits in a byte.
                    EXPECT_EQ(row[4 * x], x * 5);
                    EXPECT_EQ(row[4 * x + 1], y * 5);
                    EXPECT_EQ(row[4 * x + 3], x >= 2 ? 0xFF : 0);  // alpha travels
                } else {
                    // At 4 bits two pixels share a byte, the left one in the high half: x = 2 is
                    // the high half of byte 1 and x = 3 the low half.
                    const int index = c.bpp == 8 ? row[x] : (x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
                    EXPECT_EQ(index, ColourIndex(x, y, c.bpp));
                }
                EXPECT_EQ(MaskBit(parts.info.hbmMask, x, y), Transparent(x));
            }
        }
        if (c.bpp <= 8) {
            EXPECT_EQ(out.colors[5].rgbRed, TableEntry(5).rgbRed);
            EXPECT_EQ(out.colors[5].rgbGreen, TableEntry(5).rgbGreen);
        }
        DestroyIcon(icon);
    }
}

// A size between the group's images takes the nearest (the larger at a tie) and scales it.
TEST_F(Icons, OtherSizesAreScaled)
{
    // 24 is 8 away from both 16 and 32, so the 8-bit 32-pixel image is the source.
    HICON icon = Load(100, 24);
    ASSERT_NE(icon, nullptr);
    IconParts parts;
    Parts(icon, &parts);
    EXPECT_EQ(parts.colour.bmWidth, 24);
    EXPECT_EQ(parts.mask.bmHeight, 24);
    for (LONG y : {0, 11, 23}) {
        for (LONG x : {0, 1, 2, 13, 23}) {
            // The source pixel is found by integer division: x = 13 reads column 13 * 32 / 24 =
            // 17, and x = 23 reads column 30. Column 1 maps to 1 and column 2 to 2, so the mask
            // edge stays in place.
            const RGBQUAD e = TableEntry(ColourIndex(x * 32 / 24, y * 32 / 24, 8));
            EXPECT_EQ(PixelOf(parts.info.hbmColor, x, y), RGB(e.rgbRed, e.rgbGreen, e.rgbBlue)) << x << "," << y;
            EXPECT_EQ(MaskBit(parts.info.hbmMask, x, y), Transparent(x * 32 / 24));
        }
    }
    DestroyIcon(icon);
}

TEST_F(Icons, MonochromeImageGivesAMonochromeIcon)
{
    HICON icon = Load(101, 32);
    ASSERT_NE(icon, nullptr);
    IconParts parts;
    Parts(icon, &parts);
    EXPECT_EQ(parts.info.hbmColor, nullptr);
    EXPECT_EQ(parts.mask.bmHeight, 64);
    for (LONG y : {0, 7, 31})
        for (LONG x : {0, 1, 2, 5, 30}) {
            EXPECT_EQ(MaskBit(parts.info.hbmMask, x, y), Transparent(x));
            // The XOR half starts 32 rows down in the 64-row mask and has a pattern of its own,
            // which would reveal swapped halves.
            EXPECT_EQ(MaskBit(parts.info.hbmMask, x, 32 + y), (x + y) % 3 == 0);
        }
    DestroyIcon(icon);
}

// Shared icons are the same handle each time and outlive DestroyIcon.
TEST_F(Icons, SharedIcons)
{
    const uint64_t live = tqsim::LiveGdiObjects();
    HICON a = LoadIconW(m_Module, MAKEINTRESOURCEW(100));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(LoadIconW(m_Module, MAKEINTRESOURCEW(100)), a);
    // LoadIconW uses the default icon size, so a shared request for 32 finds the same cached
    // handle, while 16 has an entry of its own.
    EXPECT_EQ(Load(100, 32, LR_SHARED), a);
    EXPECT_NE(Load(100, 16, LR_SHARED), a);
    // DestroyIcon reports success on a shared icon but leaves it alive, as reading its parts right
    // after shows.
    EXPECT_TRUE(DestroyIcon(a));
    IconParts parts;
    Parts(a, &parts);
    EXPECT_EQ(parts.colour.bmWidth, 32);
    EXPECT_NE(LoadIconW(m_Module, u"appicon"), nullptr);
    // The shared icons add nothing to this count.
    EXPECT_EQ(tqsim::LiveGdiObjects(), live + 2);  // the two bitmaps of GetIconInfo

    HICON system = LoadIconW(nullptr, IDI_APPLICATION);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(LoadIconW(nullptr, IDI_APPLICATION), system);
    // Clearing the last error first shows that the nonzero code comes from the failed load.
    SetLastError(0);
    EXPECT_EQ(LoadIconW(m_Module, MAKEINTRESOURCEW(999)), nullptr);
    EXPECT_NE(GetLastError(), 0u);
}

TEST_F(Icons, BitmapResourcesAndFiles)
{
    const tq::wstring file = Win(TQ_GDI_FIXTURES "/gdi.bmp");
    struct Case {
        const char* what;
        HANDLE image;
        WORD bpp;
        LONG width;
    };
    // The images are loaded while this array is being initialised, before the loop looks at any of
    // them. Without LR_CREATEDIBSECTION the 8-bit resource takes the screen's 32 bits; with it the
    // 8 bits stay.
    const Case cases[] = {
        {"screen bitmap", LoadImageW(m_Module, MAKEINTRESOURCEW(200), IMAGE_BITMAP, 0, 0, 0), 32, 5},
        {"LoadBitmapW", LoadBitmapW(m_Module, MAKEINTRESOURCEW(200)), 32, 5},
        {"DIB section", LoadImageW(m_Module, MAKEINTRESOURCEW(200), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION), 8, 5},
        {"file", LoadImageW(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION), 8, 5},
        {"stretched", LoadImageW(m_Module, MAKEINTRESOURCEW(200), IMAGE_BITMAP, 10, 6, 0), 32, 10},
        {"monochrome", LoadImageW(m_Module, MAKEINTRESOURCEW(200), IMAGE_BITMAP, 0, 0, LR_MONOCHROME), 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.image, nullptr);
        BITMAP bm{};
        GetObjectW(c.image, sizeof(bm), &bm);
        EXPECT_EQ(bm.bmBitsPixel, c.bpp);
        EXPECT_EQ(bm.bmWidth, c.width);
        const auto bitmap = static_cast<HBITMAP>(c.image);
        if (c.bpp == 1) {
            EXPECT_EQ(PixelOf(bitmap, 0, 0), RGB(0, 0, 0));  // entry 0 is green, nearer black than white
        } else {
            // The stretched image is 10 wide, so the scale is 2 and each source pixel becomes a 2
            // by 2 block whose top left pixel is read. For the unstretched images the scale is 1.
            const LONG scale = c.width / 5;
            for (LONG y = 0; y < 3; ++y)
                for (LONG x = 0; x < 5; ++x) {
                    const RGBQUAD e = TableEntry(ColourIndex(x, y, 8));
                    EXPECT_EQ(PixelOf(bitmap, x * scale, y * scale), RGB(e.rgbRed, e.rgbGreen, e.rgbBlue));
                }
        }
        DeleteObject(c.image);
    }
    // Resources are found by type as well as number: 200 exists as a bitmap but not as a cursor.
    EXPECT_EQ(LoadImageW(m_Module, MAKEINTRESOURCEW(200), IMAGE_CURSOR, 0, 0, 0), nullptr);
}

TEST(IconFiles, IconsFromFiles)
{
    const tq::wstring path = Win(TQ_GDI_FIXTURES "/gdi.ico");
    HICON icon = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr);
    {
        IconParts parts;
        Parts(icon, &parts);
        EXPECT_EQ(parts.colour.bmBitsPixel, 4);
    }
    EXPECT_NE(static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE)), icon);
    DestroyIcon(icon);

    const tq::wstring mono = Win(TQ_GDI_FIXTURES "/mono.ico");
    // A size of 0 together with LR_DEFAULTSIZE asks for the system's icon size.
    icon = static_cast<HICON>(LoadImageW(nullptr, mono.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    ASSERT_NE(icon, nullptr);
    IconParts parts;
    Parts(icon, &parts);
    EXPECT_EQ(parts.info.hbmColor, nullptr);
    DestroyIcon(icon);
}

// Damaged files give a failure code, never a read outside the file.
TEST(IconFiles, DamagedIconFiles)
{
    const std::vector<BYTE> good = ReadFile(TQ_GDI_FIXTURES "/gdi.ico");
    ASSERT_GT(good.size(), 100u);
    struct Case {
        const char* what;
        // The bytes are passed by value, so every case damages its own copy and the good file
        // stays unchanged for the next. Lambdas without captures convert to this plain function
        // pointer.
        std::vector<BYTE> (*make)(std::vector<BYTE>);
        DWORD error;
    };
    // An icon file has a 6-byte header and 16-byte directory entries with the image's length at 8
    // and its offset at 12. With three entries the first image starts at 6 + 3 * 16 = 54, with
    // width at 4 and height at 8 in its header. That image has 40 header bytes and 16 * 4 = 64
    // colour bytes, so a length of 60 ends among the colours and 154 among the pixels. The height
    // counts colour and mask rows together, so it must be even.
    const Case cases[] = {
        {"truncated directory", [](std::vector<BYTE> b) { return std::vector<BYTE>(b.begin(), b.begin() + 20); },
         ERROR_INVALID_DATA},
        {"image outside the file", [](std::vector<BYTE> b) { return PutU32(b, 6 + 12, 0x7FFFFFF0), b; }, ERROR_INVALID_DATA},
        {"image longer than the file", [](std::vector<BYTE> b) { return PutU32(b, 6 + 8, 0x7FFFFFF0), b; },
         ERROR_INVALID_DATA},
        {"cut in its pixels", [](std::vector<BYTE> b) { return PutU32(b, 6 + 8, 40 + 64 + 50), b; }, ERROR_INVALID_DATA},
        {"cut in its colours", [](std::vector<BYTE> b) { return PutU32(b, 6 + 8, 40 + 20), b; }, ERROR_INVALID_DATA},
        {"huge width", [](std::vector<BYTE> b) { return PutU32(b, 6 + 3 * 16 + 4, 0x40000000), b; }, ERROR_INVALID_DATA},
        {"odd height", [](std::vector<BYTE> b) { return PutU32(b, 6 + 3 * 16 + 8, 33), b; }, ERROR_INVALID_DATA},
        {"not an icon", [](std::vector<BYTE> b) { return b[2] = 7, b; }, ERROR_INVALID_DATA},
        {"PNG image", [](std::vector<BYTE> b) {
             // Overwriting the image's first bytes with the PNG signature turns it into a known
             // but unsupported format, hence the different error code.
             const BYTE png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
             std::memcpy(&b[6 + 3 * 16], png, sizeof(png));
             return b;
         },
         ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = WriteTemp("damaged.ico", c.make(good));
        SetLastError(0);
        EXPECT_EQ(LoadImageW(nullptr, Win(file).c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(LoadImageW(nullptr, u"C:\\no\\such\\file.ico", IMAGE_ICON, 16, 16, LR_LOADFROMFILE), nullptr);
    EXPECT_NE(GetLastError(), 0u);
}
