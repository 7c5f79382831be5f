/*
 * Checks that the GDI holder classes free exactly the handles they own, and that font heights
 * follow the resolution and mapping of a DC. The fixture takes a count of live objects before each
 * test and compares it afterwards, so every handle a test creates must be gone by the end, through
 * a holder or by hand. Inner blocks end a holder's life early, so that the effect of its
 * destructor can be observed.
 */
#include <gtest/gtest.h>

#include <tqgdi/tqgdi.h>
#include <tqsim/gdi.h>

namespace {

// Counts DCs and objects around a test: nothing may leak, and no DC call may be refused (a DC
// released or deleted twice, or deleted where it had to be released).
class Holders : public ::testing::Test {
protected:
    void SetUp() override
    {
        tqsim::ResetDcCounters();
        m_Live = tqsim::LiveGdiObjects();
    }
    void TearDown() override
    {
        // The test body's locals are already destroyed here, so holders declared at its outer
        // level have given up their handles.
        EXPECT_EQ(tqsim::GetDcCounters().refused, 0u);
        EXPECT_EQ(tqsim::LiveGdiObjects(), m_Live);
        // Undoes a changed resolution, such as the 120 dpi of the font height test, before the
        // next test runs.
        tqsim::ResetScreen();
    }
    uint64_t m_Live = 0;
};

HICON MakeIcon()
{
    // Without a colour bitmap the mask holds the AND and XOR halves one above the other, so 4 by 8
    // makes a 4 by 4 icon.
    HBITMAP mask = CreateBitmap(4, 8, 1, 1, nullptr);
    ICONINFO ii{TRUE, 0, 0, mask, nullptr};
    HICON icon = CreateIconIndirect(&ii);
    // CreateIconIndirect copies the bitmaps, so the mask still belongs to this function.
    DeleteObject(mask);
    return icon;
}

bool IconExists(HICON icon)
{
    ICONINFO ii{};
    if (!GetIconInfo(icon, &ii))
        return false;
    // GetIconInfo hands out new bitmaps; keeping them would upset the live object count in
    // TearDown.
    DeleteObject(ii.hbmMask);
    if (ii.hbmColor)
        DeleteObject(ii.hbmColor);
    return true;
}

}  // namespace

TEST_F(Holders, GdiObjectIsDeletedWhenOwned)
{
    HBITMAP kept = CreateBitmap(2, 2, 1, 1, nullptr);
    {
        CtqBitmap owned(CreateBitmap(2, 2, 1, 1, nullptr));
        CtqBitmap borrowed(kept, false);
        EXPECT_TRUE(owned.IsOwned());
        // Two bitmaps exist, kept and the owned one; the borrowing holder adds none.
        EXPECT_EQ(tqsim::LiveGdiObjects(), m_Live + 2);
    }
    EXPECT_EQ(GetObjectType(kept), static_cast<DWORD>(OBJ_BITMAP));
    DeleteObject(kept);

    // A new handle replaces the owned one, which goes first; the same handle again stays.
    CtqBitmap holder(CreateBitmap(2, 2, 1, 1, nullptr));
    HBITMAP first = holder;
    holder.SetHandle(first);
    EXPECT_EQ(GetObjectType(first), static_cast<DWORD>(OBJ_BITMAP));
    holder.SetHandle(CreateBitmap(3, 3, 1, 1, nullptr));
    EXPECT_EQ(GetObjectType(first), 0u);
    EXPECT_EQ(tqsim::LiveGdiObjects(), m_Live + 1);

    CtqBitmap moved(std::move(holder));
    EXPECT_EQ(holder.GetBitmap(), nullptr);
    // Detach ends the ownership, so the test has to delete the bitmap itself.
    HGDIOBJ given = moved.Detach();
    EXPECT_EQ(moved.GetBitmap(), nullptr);
    EXPECT_TRUE(DeleteObject(given));
}

TEST_F(Holders, IconIsDestroyedWhenOwned)
{
    HICON kept = MakeIcon();
    HICON destroyed = MakeIcon();
    {
        CtqIcon owned(destroyed, true);
        CtqIcon borrowed(kept, false);
        EXPECT_FALSE(owned.IsOwned());  // the base owns nothing: an icon is no GDI object
        EXPECT_TRUE(owned.IsIconOwned());
    }
    EXPECT_FALSE(IconExists(destroyed));
    EXPECT_TRUE(IconExists(kept));

    // Takes over the icon that was only borrowed above, so replacing it destroys it.
    CtqIcon holder(kept, true);
    HICON next = MakeIcon();
    holder.SetIcon(next, true);
    EXPECT_FALSE(IconExists(kept));
    // Setting the same icon again must not destroy it, or the holder would be left with a dead
    // handle.
    holder.SetIcon(next, true);
    EXPECT_TRUE(IconExists(next));
    CtqIcon other;
    other = std::move(holder);
    EXPECT_EQ(holder.GetIcon(), nullptr);
    EXPECT_EQ(other.GetIcon(), next);
}

TEST_F(Holders, DcOverNullDeletesNothingAndOwnedDcIsDeletedOnce)
{
    {
        CtqDC none(nullptr);
        EXPECT_FALSE(none.IsOwned());
        EXPECT_FALSE(none.GetFlag());
    }
    EXPECT_EQ(tqsim::GetDcCounters().deleted, 0u);
    {
        CtqDC memory(CreateCompatibleDC(nullptr));
        EXPECT_TRUE(memory.IsOwned());
        EXPECT_EQ(GetObjectType(memory), static_cast<DWORD>(OBJ_MEMDC));
    }
    EXPECT_EQ(tqsim::GetDcCounters().deleted, 1u);
}

// The window and screen holders give their DC back with ReleaseDC, once, and never delete it.
TEST_F(Holders, WindowAndScreenDcsAreReleasedOnce)
{
    const HWND window = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HDC seen = nullptr;
    {
        CtqWindowDC dc(window);
        seen = dc;
        EXPECT_NE(seen, nullptr);
        EXPECT_FALSE(dc.IsOwned());
        EXPECT_EQ(dc.GetWindow(), window);
    }
    EXPECT_EQ(GetObjectType(seen), 0u);
    {
        CtqScreenDC screen;
        EXPECT_EQ(screen.GetWindow(), GetDesktopWindow());
        EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    }
    const tqsim::DcCounters counters = tqsim::GetDcCounters();
    // One release for the window DC and one for the screen DC.
    EXPECT_EQ(counters.released, 2u);
    EXPECT_EQ(counters.deleted, 0u);
    DestroyWindow(window);
}

TEST_F(Holders, FontInfoDefaults)
{
    CtqFontInfo font;
    LOGFONTW gui{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(gui), &gui);
    EXPECT_EQ(font.GetFaceName(), tq::wstring(gui.lfFaceName));
    EXPECT_EQ(font.m_LogFont.lfCharSet, gui.lfCharSet);
    EXPECT_EQ(font.m_LogFont.lfHeight, -200);
    EXPECT_EQ(font.m_LogFont.lfWeight, FW_NORMAL);
    EXPECT_EQ(font.m_LogFont.lfOutPrecision, 7);
    EXPECT_EQ(font.m_LogFont.lfClipPrecision, 16);
    EXPECT_EQ(font.m_LogFont.lfItalic, 0);
    EXPECT_EQ(font.GetPointSize(), 10u);
}

// The height of the point size in the DC's units: -points * resolution * |window| / (|viewport| * 72).
TEST_F(Holders, FontHeightFollowsTheDc)
{
    CtqFontInfo font;
    {
        CtqScreenDC screen;
        // 10 * 96 / 72 = 13.3, giving -13; 9 points give exactly 12.
        EXPECT_EQ(font.GetLogFont(screen).lfHeight, -13);
        font.SetPointSize(9);
        EXPECT_EQ(font.GetLogFont(screen).lfHeight, -12);
    }
    tqsim::ScreenSettings s;
    s.dpiY = 120;
    ASSERT_TRUE(tqsim::SetScreen(s));
    font.SetPointSize(10);
    {
        CtqScreenDC screen;
        // 10 * 120 / 72 = 16.7 becomes 17, so the height is rounded, not cut off.
        EXPECT_EQ(font.GetLogFont(screen).lfHeight, -17);
    }
    {
        CtqDC memory(CreateCompatibleDC(nullptr));
        // The mode comes first, because the extent calls have no effect in the default MM_TEXT
        // mode.
        SetMapMode(memory, MM_ANISOTROPIC);
        SetWindowExtEx(memory, 1, 2, nullptr);
        // The negative extent flips the y axis; only its size enters the formula, so the height
        // stays negative.
        SetViewportExtEx(memory, 1, -1, nullptr);
        EXPECT_EQ(font.GetLogFont(memory).lfHeight, -33);  // 10 * 120 * 2 / 72 = 33.3
    }
    font.SetFaceName(tq::wstring(40, u'F'));
    CtqScreenDC screen;
    const LOGFONTW lf = font.GetLogFont(screen);
    // lfFaceName has room for 32 characters including the terminator, so 31 of the 40 remain.
    EXPECT_EQ(tq::wstring(lf.lfFaceName), tq::wstring(31, u'F'));
    HFONT made = CreateFontIndirectW(&lf);
    EXPECT_NE(made, nullptr);
    DeleteObject(made);
}
