// Image lists: icons and bitmaps copied in, read back as icons, merged; and the version query of
// the "Comctl32.dll" pseudo-module.
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <tqsim/tqsim.h>

namespace {

// Colour and transparency of a pixel (x, y), y from the top.
using PixelFn = std::function<uint32_t(int x, int y)>;
using MaskFn = std::function<bool(int x, int y)>;

// The negative height puts the top row first, and 32-bit rows have no padding, so pixel (x, y) is
// at y * cx + x. Values read as 0xAARRGGBB. The pixel memory belongs to the bitmap, which the
// caller must delete.
HBITMAP MakeColour(int cx, int cy, const PixelFn& colour)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = cx;
    info.bmiHeader.biHeight = -cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* p = static_cast<uint32_t*>(bits);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            p[y * cx + x] = colour(x, y);
    return bitmap;
}

HBITMAP MakeMask(int cx, int cy, const MaskFn& transparent)
{
    // Rows are padded to 16 bits: widths 8 and 16 both take 2 bytes, and 17 would take 4.
    const int stride = ((cx + 15) / 16) * 2;
    std::vector<BYTE> bits(static_cast<size_t>(stride) * cy, 0);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            if (transparent(x, y))
                bits[y * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    return CreateBitmap(cx, cy, 1, 1, bits.data());
}

// The icon keeps its own copies, so both bitmaps are deleted here and the caller has only the icon
// to destroy.
HICON MakeIcon(int size, const PixelFn& colour, const MaskFn& transparent)
{
    ICONINFO ii{};
    ii.fIcon = TRUE;
    ii.hbmColor = MakeColour(size, size, colour);
    ii.hbmMask = MakeMask(size, size, transparent);
    HICON icon = CreateIconIndirect(&ii);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    return icon;
}

// A square image stored row by row from the top. Clear is true where the mask makes the pixel
// transparent, whatever colour lies beneath it.
struct Pixels {
    int size = 0;
    std::vector<uint32_t> colour;
    std::vector<bool> transparent;
    uint32_t At(int x, int y) const { return colour[y * size + x]; }
    bool Clear(int x, int y) const { return transparent[y * size + x]; }
};

// GetDIBits converts to the format described here, so the same function serves colour bitmaps and
// one-bit masks; mask pixels come out as black or white. Its return value is the number of rows
// copied.
std::vector<uint32_t> Read32(HBITMAP bitmap, int cx, int cy)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = cx;
    info.bmiHeader.biHeight = -cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> out(static_cast<size_t>(cx) * cy);
    EXPECT_EQ(GetDIBits(nullptr, bitmap, 0, cy, out.data(), &info, DIB_RGB_COLORS), cy);
    return out;
}

// Expects an icon with a colour bitmap, whose width and height are also used for the mask. The
// bitmaps from GetIconInfo are freed here, but the icon stays the caller's to destroy.
Pixels ReadIcon(HICON icon)
{
    Pixels p;
    ICONINFO ii{};
    EXPECT_TRUE(GetIconInfo(icon, &ii));
    BITMAP bm{};
    GetObjectW(ii.hbmColor, sizeof bm, &bm);
    p.size = bm.bmWidth;
    p.colour = Read32(ii.hbmColor, bm.bmWidth, bm.bmHeight);
    // The top byte is no part of the colour, so it is masked off before testing for white.
    for (uint32_t m : Read32(ii.hbmMask, bm.bmWidth, bm.bmHeight))
        p.transparent.push_back((m & 0xFFFFFF) != 0);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    return p;
}

// The alpha byte is 0xFF in both constants, so comparing with At also checks that opaque alpha
// survives the trip through the list.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

TEST(ImageList, IconsAreCopiedAtTheListsSizeAndReadBackWithTheirMasks)
{
    const uint64_t before = tqsim::LiveImageLists();
    // The 10 and 10 only reserve room and set how the list grows; the count still starts at 0.
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 10, 10);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(tqsim::LiveImageLists(), before + 1);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(ImageList_GetImageCount(list), 0);

    // Left half opaque red at 16; a 32-pixel icon with its top half opaque blue is scaled down.
    HICON small = MakeIcon(16, [](int, int) { return kRed; }, [](int x, int) { return x >= 8; });
    HICON large = MakeIcon(32, [](int, int) { return kBlue; }, [](int, int y) { return y >= 16; });
    EXPECT_EQ(ImageList_AddIcon(list, small), 0);
    EXPECT_EQ(ImageList_AddIcon(list, large), 1);
    // The list holds copies: the caller's icons may go.
    DestroyIcon(small);
    DestroyIcon(large);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);

    HICON back = ImageList_GetIcon(list, 0, ILD_NORMAL);
    ASSERT_NE(back, nullptr);
    Pixels p = ReadIcon(back);
    ASSERT_EQ(p.size, 16);
    EXPECT_EQ(p.At(3, 5), kRed);
    EXPECT_FALSE(p.Clear(3, 5));
    EXPECT_TRUE(p.Clear(12, 5));
    DestroyIcon(back);

    back = ImageList_GetIcon(list, 1, ILD_TRANSPARENT);
    p = ReadIcon(back);
    EXPECT_EQ(p.At(10, 2), kBlue);
    // Scaling 32 to 16 halves the coordinates, so the source's transparent edge at row 16 lands on
    // row 8: row 7 is still opaque and row 8 is clear.
    EXPECT_FALSE(p.Clear(10, 7));
    EXPECT_TRUE(p.Clear(10, 8));
    DestroyIcon(back);

    EXPECT_EQ(ImageList_GetIcon(list, 2, 0), nullptr);
    EXPECT_TRUE(ImageList_Destroy(list));
    // A destroyed handle is recognised and refused, and the live count checked next must have gone
    // down only once.
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(tqsim::LiveImageLists(), before);
}

TEST(ImageList, ReplaceIconAtAnIndexOrAppendsWithMinusOne)
{
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
    HICON red = MakeIcon(16, [](int, int) { return kRed; }, [](int, int) { return false; });
    HICON blue = MakeIcon(16, [](int, int) { return kBlue; }, [](int, int) { return false; });
    // The return value is the index used. Appending to the empty list gives 0, and replacing index
    // 0 gives 0 again without changing the count.
    EXPECT_EQ(ImageList_ReplaceIcon(list, -1, red), 0);
    EXPECT_EQ(ImageList_ReplaceIcon(list, 0, blue), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
    HICON back = ImageList_GetIcon(list, 0, 0);
    EXPECT_EQ(ReadIcon(back).At(0, 0), kBlue);
    DestroyIcon(back);
    // Out of range, a dead icon, a null icon, an unknown list: refused.
    EXPECT_EQ(ImageList_ReplaceIcon(list, 1, red), -1);
    DestroyIcon(red);
    EXPECT_EQ(ImageList_ReplaceIcon(list, -1, red), -1);
    EXPECT_EQ(ImageList_ReplaceIcon(list, -1, nullptr), -1);
    ImageList_Destroy(list);
    EXPECT_EQ(ImageList_ReplaceIcon(list, -1, blue), -1);
    DestroyIcon(blue);
    EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR32, 1, 1), nullptr);
}

TEST(ImageList, BitmapsAddOneImagePerStripAndReplaceWithTheirMask)
{
    HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR32 | ILC_MASK, 4, 4);
    // Two strips: red, then blue; the mask makes the bottom row transparent.
    HBITMAP strip = MakeColour(16, 8, [](int x, int) { return x < 8 ? kRed : kBlue; });
    HBITMAP mask = MakeMask(16, 8, [](int, int y) { return y == 7; });
    // A bitmap 16 wide holds 16 / 8 = 2 images for this list. Both are added at once, and the
    // index of the first is returned.
    EXPECT_EQ(ImageList_Add(list, strip, mask), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    HICON second = ImageList_GetIcon(list, 1, 0);
    Pixels p = ReadIcon(second);
    // Pixel (1, 1) of the second image comes from column 9 of the strip, in the blue half.
    EXPECT_EQ(p.At(1, 1), kBlue);
    EXPECT_TRUE(p.Clear(1, 7));
    DestroyIcon(second);

    // Replacing without a mask makes the image fully opaque. Row 7 was transparent after the Add
    // above, so finding it red and not clear proves that the old mask was replaced too.
    EXPECT_TRUE(ImageList_Replace(list, 0, strip, nullptr));
    HICON first = ImageList_GetIcon(list, 0, 0);
    p = ReadIcon(first);
    EXPECT_EQ(p.At(1, 7), kRed);
    EXPECT_FALSE(p.Clear(1, 7));
    DestroyIcon(first);
    EXPECT_FALSE(ImageList_Replace(list, 5, strip, nullptr));
    DeleteObject(strip);
    DeleteObject(mask);
    ImageList_Destroy(list);
}

TEST(ImageList, MergeDrawsTheSecondImageOverTheFirstThroughItsMask)
{
    // Red covers the left half and blue the top half, so the four quadrants give each combination
    // of opaque and transparent once.
    HIMAGELIST a = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
    HIMAGELIST b = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
    HICON left = MakeIcon(16, [](int, int) { return kRed; }, [](int x, int) { return x >= 8; });
    HICON top = MakeIcon(16, [](int, int) { return kBlue; }, [](int, int y) { return y >= 8; });
    ImageList_AddIcon(a, left);
    ImageList_AddIcon(b, top);

    HIMAGELIST merged = ImageList_Merge(a, 0, b, 0, 0, 0);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(merged), 1);
    HICON icon = ImageList_GetIcon(merged, 0, ILD_TRANSPARENT);
    const Pixels p = ReadIcon(icon);
    EXPECT_EQ(p.At(2, 2), kBlue);    // both opaque: the second wins
    EXPECT_EQ(p.At(12, 2), kBlue);   // only the second
    EXPECT_EQ(p.At(2, 12), kRed);    // only the first
    EXPECT_TRUE(p.Clear(12, 12));    // neither
    EXPECT_FALSE(p.Clear(2, 12));
    DestroyIcon(icon);

    // An offset widens the result; a missing image gives nothing.
    HIMAGELIST shifted = ImageList_Merge(a, 0, b, 0, 4, 0);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(shifted, &cx, &cy);
    EXPECT_EQ(cx, 20);
    EXPECT_EQ(cy, 16);
    EXPECT_EQ(ImageList_Merge(a, 1, b, 0, 0, 0), nullptr);
    // Merging creates new lists and leaves the sources alive, so four lists are destroyed here.
    for (HIMAGELIST l : {a, b, merged, shifted})
        ImageList_Destroy(l);
    DestroyIcon(left);
    DestroyIcon(top);
}

TEST(CommonControls, TheVersionQueryIsFoundInTheComctl32PseudoModule)
{
    HMODULE module = LoadLibraryW(u"Comctl32.dll");
    ASSERT_NE(module, nullptr);
    auto query = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(module, "DllGetVersion"));
    ASSERT_NE(query, nullptr);
    DLLVERSIONINFO info{};
    // The caller states the structure's size so the function knows how much it may fill in; it
    // must be set before the query.
    info.cbSize = sizeof info;
    ASSERT_EQ(query(&info), S_OK);
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwPlatformID, DLLVER_PLATFORM_NT);

    tqsim::SetCommonControlsVersion(5, 82, 2900);
    // The function pointer fetched earlier is used again, which shows that the version is looked
    // up at each call.
    ASSERT_EQ(query(&info), S_OK);
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 82u);
    // The chosen version outlasts the test, so it is put back for tests that run later.
    tqsim::ResetCommonControlsVersion();

    // DLLVERSIONINFO has five 4-byte fields, 20 bytes in all, so 16 is too small and is refused,
    // as is a null pointer.
    info.cbSize = 16;
    EXPECT_EQ(query(&info), E_INVALIDARG);
    EXPECT_EQ(query(nullptr), E_INVALIDARG);
    FreeLibrary(module);
}

}  // namespace
