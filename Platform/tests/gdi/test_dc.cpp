/*
 * Checks the device context side of GDI: which objects a DC holds, who may release or delete it,
 * what it reports about the screen, and how mapping modes turn extents into other extents. Two
 * free-standing groups cover MulDiv rounding and font objects. Tests that use the Dc fixture share
 * the simulator's screen settings and DC counters, which live outside any one test, so they are
 * put back or zeroed around their use. Many checks lean on GDI's habit of returning the previous
 * value or object, which lets one call both change state and prove what it was before.
 */
#include <climits>

#include <tqsim/gdi.h>

#include "gditest.h"

using namespace gditest;

namespace {

// Screen settings outlive a test body. Resetting them in TearDown also covers a test that stops
// early at a failed ASSERT, so a 16-bit or 800 by 600 screen does not reach the next test.
class Dc : public ::testing::Test {
protected:
    void TearDown() override { tqsim::ResetScreen(); }
};

// Uses EXPECT because the ASSERT macros need a function returning void. If the read fails, the
// caller gets the zeroed LOGFONTW and its own comparisons fail too.
LOGFONTW FontOf(HGDIOBJ font)
{
    LOGFONTW lf{};
    EXPECT_EQ(GetObjectW(font, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
    return lf;
}

}  // namespace

// A new memory DC holds a 1 by 1 monochrome bitmap, so its compatible bitmaps are monochrome
// until a colour bitmap is selected; a DIB section gives DIB sections of its own format.
TEST_F(Dc, CompatibleBitmapsFollowTheSelectedBitmap)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    BITMAP bm{};
    GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));

    HBITMAP mono = CreateCompatibleBitmap(dc, 5, 5);
    GetObjectW(mono, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);

    Info info(4, 4, 8);
    // RGBQUAD lists blue, green, red, so {1, 2, 3, 0} has red 3, the value looked for at the end
    // of the round trip.
    info.colors[7] = RGBQUAD{1, 2, 3, 0};
    HBITMAP dib = MakeDib(info, [](size_t) { return BYTE(7); });
    HGDIOBJ old = SelectObject(dc, dib);
    EXPECT_EQ(GetObjectType(old), static_cast<DWORD>(OBJ_BITMAP));
    HBITMAP like = CreateCompatibleBitmap(dc, 3, 2);
    // Only a DIB section fills a whole DIBSECTION; a plain bitmap gives back just a BITMAP. The
    // returned size therefore proves the kind of bitmap before its header is looked at.
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(like, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
    EXPECT_EQ(ds.dsBmih.biBitCount, 8);
    EXPECT_EQ(ds.dsBm.bmWidth, 3);
    Info read(3, 2, 8);
    Bits(like, read);
    // The new bitmap got the colour table of the selected one, not just its depth: entry 7 still
    // has red 3.
    EXPECT_EQ(read.colors[7].rgbRed, 3);

    // Putting the first bitmap back frees the DIB section from the DC, which the DeleteObject
    // calls below depend on.
    EXPECT_EQ(SelectObject(dc, old), dib);
    EXPECT_TRUE(DeleteDC(dc));
    for (HBITMAP b : {mono, dib, like})
        EXPECT_TRUE(DeleteObject(b));

    tqsim::ScreenSettings screen;
    screen.bitsPerPixel = 16;
    ASSERT_TRUE(tqsim::SetScreen(screen));
    // With no DC given, the screen's depth decides, so the 16-bit screen must be set before this
    // call.
    HBITMAP screenBitmap = CreateCompatibleBitmap(nullptr, 2, 2);
    GetObjectW(screenBitmap, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmBitsPixel, 16);
    DeleteObject(screenBitmap);
}

// A bitmap is in one memory DC at a time and cannot be deleted while it is; window DCs take no
// bitmap at all.
TEST_F(Dc, BitmapSelection)
{
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(first);
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    ASSERT_NE(SelectObject(first, bitmap), nullptr);
    // Selecting the bitmap a DC already holds is allowed and returns that same bitmap as the
    // previous one.
    EXPECT_EQ(SelectObject(first, bitmap), bitmap);
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));

    HDC window = GetDC(nullptr);
    EXPECT_EQ(SelectObject(window, bitmap), nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, window), 1);

    // Deleting the DC lets go of its bitmap without an explicit deselect. The same bitmap that the
    // second DC refused above is now accepted there, and after the second DC goes it can be
    // deleted.
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_NE(SelectObject(second, bitmap), nullptr);
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_TRUE(DeleteObject(bitmap));
}

// DCs of windows are given back with ReleaseDC once; everything else is refused and counted.
TEST_F(Dc, WindowDcsAreReleasedAndMemoryDcsDeleted)
{
    // The counters are zeroed and the live objects noted first, so the totals at the end cover
    // this test's calls alone.
    tqsim::ResetDcCounters();
    const uint64_t live = tqsim::LiveGdiObjects();
    const HWND desktop = GetDesktopWindow();
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(GetDesktopWindow(), desktop);

    HDC screen = GetDC(nullptr);
    HDC desktopDc = GetWindowDC(desktop);
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen, desktopDc);
    EXPECT_EQ(GetObjectType(screen), static_cast<DWORD>(OBJ_DC));
    // DeleteDC is for memory DCs. The refusal must leave the screen DC usable, since the next call
    // still releases it.
    EXPECT_FALSE(DeleteDC(screen));
    EXPECT_EQ(ReleaseDC(desktop, screen), 1);      // null and the desktop are the same window
    EXPECT_EQ(ReleaseDC(desktop, screen), 0);      // once only
    EXPECT_EQ(ReleaseDC(nullptr, desktopDc), 1);

    // A window DC belongs to its window, which must exist.
    const HWND window = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HDC windowDc = GetWindowDC(window);
    ASSERT_NE(windowDc, nullptr);
    // A null window means the desktop, so it does not match a DC taken from another window. The
    // refused call leaves the DC to be released properly on the next line.
    EXPECT_EQ(ReleaseDC(nullptr, windowDc), 0);
    EXPECT_EQ(ReleaseDC(window, windowDc), 1);
    DestroyWindow(window);
    EXPECT_EQ(GetDC(window), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, memory), 0);
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_FALSE(DeleteDC(memory));
    // The handle is already dead here. This failure comes from DeleteObject and is not part of the
    // refused count checked below.
    EXPECT_FALSE(DeleteObject(memory));

    const tqsim::DcCounters counters = tqsim::GetDcCounters();
    EXPECT_EQ(counters.released, 3u);
    EXPECT_EQ(counters.deleted, 1u);
    // The five are DeleteDC on the screen DC, its second release, the window DC released through
    // null, the memory DC given to ReleaseDC, and its second DeleteDC.
    EXPECT_EQ(counters.refused, 5u);
    EXPECT_EQ(tqsim::LiveGdiObjects(), live);
    // A released DC no longer works as a model for a new one, although its handle value is still
    // at hand.
    EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(screen)), nullptr);
}

TEST_F(Dc, DeviceCapsOfTheScreen)
{
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1920);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1080);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    // Above 8 bits per pixel there is no meaningful colour count, and GDI reports -1.
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), -1);
    // Millimetres follow from pixels and resolution: 1920 / 96 * 25.4 = 508.
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 508);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);

    tqsim::ScreenSettings s;
    s.width = 800;
    s.height = 600;
    s.bitsPerPixel = 8;
    s.dpiX = 120;
    s.dpiY = 144;
    ASSERT_TRUE(tqsim::SetScreen(s));
    HDC memory = CreateCompatibleDC(dc);
    // The first DC was taken before SetScreen and still shows the new values, so capabilities are
    // looked up when asked for and not frozen when the DC is made.
    for (HDC d : {dc, memory}) {
        EXPECT_EQ(GetDeviceCaps(d, LOGPIXELSX), 120);
        EXPECT_EQ(GetDeviceCaps(d, LOGPIXELSY), 144);
        EXPECT_EQ(GetDeviceCaps(d, HORZRES), 800);
        EXPECT_EQ(GetDeviceCaps(d, BITSPIXEL), 8);
        EXPECT_EQ(GetDeviceCaps(d, NUMCOLORS), 256);
        EXPECT_EQ(GetDeviceCaps(d, SIZEPALETTE), 256);
    }
    // An unsupported depth is refused as a whole: the 8-bit setting made before stays in force.
    s.bitsPerPixel = 12;
    EXPECT_FALSE(tqsim::SetScreen(s));
    EXPECT_EQ(tqsim::GetScreen().bitsPerPixel, 8);
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 0);
    DeleteDC(memory);
    ReleaseDC(nullptr, dc);
}

TEST_F(Dc, ColoursAndMappingModes)
{
    HDC dc = CreateCompatibleDC(nullptr);
    // The setters return the previous colour, so these two lines also check the defaults of a new
    // DC: white background, black text.
    EXPECT_EQ(SetBkColor(dc, RGB(0, 0, 0)), RGB(255, 255, 255));
    EXPECT_EQ(SetTextColor(dc, RGB(255, 255, 255)), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetTextColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(SetBkColor(nullptr, 0), CLR_INVALID);

    SIZE window{}, viewport{}, previous{};
    ASSERT_TRUE(GetWindowExtEx(dc, &window));
    ASSERT_TRUE(GetViewportExtEx(dc, &viewport));
    EXPECT_EQ(window.cx, 1);
    EXPECT_EQ(viewport.cy, 1);
    // MM_TEXT has fixed extents: setting them succeeds and changes nothing.
    EXPECT_TRUE(SetWindowExtEx(dc, 100, 100, &previous));
    GetWindowExtEx(dc, &window);
    EXPECT_EQ(window.cx, 1);

    // SetMapMode returns the mode being left, so every successful switch in this test also
    // confirms the one before it.
    EXPECT_EQ(SetMapMode(dc, MM_ANISOTROPIC), MM_TEXT);
    EXPECT_TRUE(SetWindowExtEx(dc, 1000, 500, nullptr));
    EXPECT_TRUE(SetViewportExtEx(dc, 300, -200, &previous));
    // The extents of 1 carried over from MM_TEXT are what the first real change hands back.
    EXPECT_EQ(previous.cx, 1);
    GetViewportExtEx(dc, &viewport);
    EXPECT_EQ(viewport.cx, 300);
    EXPECT_EQ(viewport.cy, -200);
    // Window extents act as divisors when coordinates are converted, so zero is refused.
    EXPECT_FALSE(SetWindowExtEx(dc, 0, 5, nullptr));

    // Isotropic: a unit as long on both axes, the viewport shrinking on the longer one.
    EXPECT_EQ(SetMapMode(dc, MM_ISOTROPIC), MM_ANISOTROPIC);
    EXPECT_TRUE(SetWindowExtEx(dc, 100, 100, nullptr));
    // The window extents must be set first, because the viewport is fitted against them. Here 400
    // / 100 is 4 device units per logical unit across and 200 / 100 is 2 down; the smaller wins,
    // so the width shrinks to 200 while the height keeps its size and sign.
    EXPECT_TRUE(SetViewportExtEx(dc, 400, -200, nullptr));
    GetViewportExtEx(dc, &viewport);
    EXPECT_EQ(viewport.cx, 200);
    EXPECT_EQ(viewport.cy, -200);

    // Metric units: tenths of millimetres across the screen's 508 by 286 millimetres, y upwards.
    EXPECT_EQ(SetMapMode(dc, MM_LOMETRIC), MM_ISOTROPIC);
    GetWindowExtEx(dc, &window);
    GetViewportExtEx(dc, &viewport);
    EXPECT_EQ(window.cx, 5080);
    // The height is 1080 / 96 * 25.4 = 285.75 millimetres, rounded to 286 before it becomes 2860
    // tenths.
    EXPECT_EQ(window.cy, 2860);
    EXPECT_EQ(viewport.cx, 1920);
    EXPECT_EQ(viewport.cy, -1080);
    // An unknown mode returns 0 and leaves the current mode alone.
    EXPECT_EQ(SetMapMode(dc, 42), 0);
    EXPECT_EQ(GetMapMode(dc), MM_LOMETRIC);
    DeleteDC(dc);
}

// The product needs 64 bits before the division, and -1 doubles as the error value. It is
// therefore also a legitimate result: -1 * 1 / 2 is -0.5, which rounds away from zero to -1.
TEST(MulDiv, RoundsHalfAwayFromZeroAndReportsOverflow)
{
    struct Case {
        int a, b, c, result;
    };
    // For example, 10 * 96 / 72 = 13.33 gives 13, and 7 * -3 / 2 = -10.5 gives -11. A zero divisor
    // and a result above INT_MAX give -1, while INT_MAX * INT_MAX / INT_MAX passes because only
    // the final result has to fit.
    const Case cases[] = {
        {10, 96, 72, 13},   {1, 1, 2, 1},           {-1, 1, 2, -1},     {3, 1, 2, 2},
        {-3, 1, 2, -2},     {7, -3, 2, -11},        {7, 3, -2, -11},    {-7, -3, -2, -11},
        {5, 0, 0, -1},      {INT_MAX, 2, 1, -1},    {INT_MIN, 1, 1, INT_MIN},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},       {0, 5, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " * " << c.b << " / " << c.c;
}

TEST(Fonts, StockAndCreatedFonts)
{
    const LOGFONTW gui = FontOf(GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_EQ(tq::wstring(gui.lfFaceName), u"MS Shell Dlg");
    // A negative height measures the characters and not the whole cell. At 96 dpi, 8 points come
    // to 8 * 96 / 72 = 10.67, hence 11.
    EXPECT_EQ(gui.lfHeight, -11);
    EXPECT_EQ(gui.lfWeight, FW_NORMAL);
    EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_GUI_FONT)), static_cast<DWORD>(OBJ_FONT));
    // With a null buffer GetObjectW copies nothing and returns the size it would need.
    EXPECT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));

    // Starting from a filled LOGFONTW leaves the fields not under test at valid values.
    LOGFONTW lf = gui;
    lf.lfHeight = -13;
    lf.lfItalic = 1;
    for (int i = 0; i < LF_FACESIZE; ++i)
        lf.lfFaceName[i] = u'A';  // no terminator: the face is cut to 31 characters
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    const LOGFONTW back = FontOf(font);
    EXPECT_EQ(back.lfHeight, -13);
    EXPECT_EQ(back.lfItalic, 1);
    EXPECT_EQ(tq::wstring(back.lfFaceName), tq::wstring(31, u'A'));

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    EXPECT_EQ(old, GetStockObject(SYSTEM_FONT));
    // A font in use by a DC cannot be deleted. Selecting the old font back is what makes the
    // second DeleteObject succeed.
    EXPECT_FALSE(DeleteObject(font));
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
    DeleteDC(dc);
}
