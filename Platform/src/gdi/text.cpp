// Text metrics of the selected font. No glyphs exist here, so a font is measured as a fixed-pitch
// face: its cell height from the logical height (a negative height is the character height, to
// which the internal leading is added), every character as wide as the average character.
#include <windows.h>

#include "gdiobjects.h"

namespace tqplat::gdi {
namespace {

// The metrics of a font record; under Lock().
TEXTMETRICW Measure(const LOGFONTW& font)
{
    // Height 0 asks for the default size.
    LONG em = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight * 5 / 6;
    if (font.lfHeight == 0)
        em = 13;
    if (em < 1)
        em = 1;
    TEXTMETRICW tm{};
    tm.tmInternalLeading = font.lfHeight > 0 ? font.lfHeight - em : (em + 2) / 5;
    tm.tmHeight = em + tm.tmInternalLeading;
    tm.tmAscent = (tm.tmHeight * 4 + 2) / 5;
    tm.tmDescent = tm.tmHeight - tm.tmAscent;
    const LONG weight = font.lfWeight == FW_DONTCARE ? FW_NORMAL : font.lfWeight;
    tm.tmAveCharWidth = (em * 9 + 10) / 20 + (weight >= FW_BOLD ? 1 : 0);
    if (tm.tmAveCharWidth < 1)
        tm.tmAveCharWidth = 1;
    tm.tmMaxCharWidth = tm.tmAveCharWidth * 2;
    tm.tmWeight = weight;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = font.lfItalic;
    tm.tmUnderlined = font.lfUnderline;
    tm.tmStruckOut = font.lfStrikeOut;
    // The platform's flag is set for variable pitch; every face measured here is fixed.
    tm.tmPitchAndFamily = static_cast<BYTE>(font.lfPitchAndFamily & 0xF0);
    tm.tmCharSet = font.lfCharSet;
    return tm;
}

bool SelectedFont(HDC hdc, TEXTMETRICW* tm)
{
    std::lock_guard<std::mutex> lock(Lock());
    const std::shared_ptr<DcObject> dc = FindDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    const std::shared_ptr<FontObject> font = Find<FontObject>(tqplat::ToHandle<HFONT>(dc->font),
                                                              GdiType::Font);
    LOGFONTW record{};
    if (font)
        record = font->font;
    *tm = Measure(record);
    return true;
}

}  // namespace
}  // namespace tqplat::gdi

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm)
{
    if (!lptm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return tqplat::gdi::SelectedFont(hdc, lptm) ? TRUE : FALSE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl)
{
    if (!psizl || c < 0 || (c > 0 && !lpString)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TEXTMETRICW tm;
    if (!tqplat::gdi::SelectedFont(hdc, &tm))
        return FALSE;
    psizl->cx = tm.tmAveCharWidth * c;
    psizl->cy = tm.tmHeight;
    return TRUE;
}
