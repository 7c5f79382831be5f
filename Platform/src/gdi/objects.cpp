// GDI objects in general: the lock, stock objects, fonts, GetObjectW, DeleteObject, MulDiv and
// the screen that tests set.
#include <algorithm>
#include <cstring>

#include <windows.h>
#include <wingdi.h>
#include <tqsim/gdi.h>

#include "gdiobjects.h"

namespace tqplat::gdi {

// Makes fonts and the stock brushes, pens and fonts, describes and deletes GDI objects by handle,
// and keeps the screen settings that tests change. A handle is looked up as a GdiObject, and its
// Type() decides which subclass the code may cast to. One mutex, returned here, guards object
// contents and selections, while the screen settings have a separate one. Stock objects are all
// built together when the first one is asked for.
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

// A function-local static is set up on the first call, so the counter is ready even for code that
// runs during static initialisation.
std::atomic<int64_t>& LiveObjects()
{
    static std::atomic<int64_t> live{0};
    return live;
}

namespace {

class BrushObject : public GdiObject {
public:
    explicit BrushObject(COLORREF colour) : GdiObject(GdiType::Brush, false), colour(colour) {}
    COLORREF colour;
};

class PenObject : public GdiObject {
public:
    explicit PenObject(COLORREF colour) : GdiObject(GdiType::Pen, false), colour(colour) {}
    COLORREF colour;
};

LOGFONTW MakeFont(const char16_t* face, LONG height, LONG weight, BYTE pitchAndFamily)
{
    LOGFONTW f{};
    f.lfHeight = height;
    f.lfWeight = weight;
    f.lfCharSet = ANSI_CHARSET;
    f.lfPitchAndFamily = pitchAndFamily;
    // Stops after LF_FACESIZE - 1 characters; the record starts zeroed, so a longer name is cut
    // short but still terminated.
    for (size_t i = 0; face[i] && i + 1 < LF_FACESIZE; ++i)
        f.lfFaceName[i] = face[i];
    return f;
}

struct StockTable {
    // Indexed by the stock object number, from 0 to DC_PEN. Numbers that the constructor does not
    // fill, such as DEFAULT_PALETTE, keep the value 0.
    uint32_t handles[DC_PEN + 1] = {};
    StockTable()
    {
        const auto brush = [this](int i, COLORREF c) { handles[i] = InsertHandle(std::make_shared<BrushObject>(c)); };
        const auto pen = [this](int i, COLORREF c) { handles[i] = InsertHandle(std::make_shared<PenObject>(c)); };
        const auto font = [this](int i, const LOGFONTW& f) {
            handles[i] = InsertHandle(std::make_shared<FontObject>(f, true));
        };
        brush(WHITE_BRUSH, RGB(0xFF, 0xFF, 0xFF));
        brush(LTGRAY_BRUSH, RGB(0xC0, 0xC0, 0xC0));
        brush(GRAY_BRUSH, RGB(0x80, 0x80, 0x80));
        brush(DKGRAY_BRUSH, RGB(0x40, 0x40, 0x40));
        brush(BLACK_BRUSH, RGB(0, 0, 0));
        // Has the same colour value as BLACK_BRUSH, so the colour alone cannot tell the two apart.
        brush(NULL_BRUSH, RGB(0, 0, 0));
        brush(DC_BRUSH, RGB(0xFF, 0xFF, 0xFF));
        pen(WHITE_PEN, RGB(0xFF, 0xFF, 0xFF));
        pen(BLACK_PEN, RGB(0, 0, 0));
        pen(NULL_PEN, RGB(0, 0, 0));
        pen(DC_PEN, RGB(0, 0, 0));
        font(OEM_FIXED_FONT, MakeFont(u"Terminal", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN));
        font(ANSI_FIXED_FONT, MakeFont(u"Courier", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN));
        font(ANSI_VAR_FONT, MakeFont(u"MS Sans Serif", 12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS));
        font(SYSTEM_FONT, MakeFont(u"System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS));
        font(DEVICE_DEFAULT_FONT, MakeFont(u"System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS));
        font(SYSTEM_FIXED_FONT, MakeFont(u"Fixedsys", 15, FW_NORMAL, FIXED_PITCH | FF_MODERN));
        // The negative height is a character height, unlike the cell heights above. Measure() in
        // text.cpp turns -11 into 11 plus a leading of (11 + 2) / 5 = 2, a cell of 13, while the
        // 16 of SYSTEM_FONT stays a cell of 16.
        font(DEFAULT_GUI_FONT, MakeFont(u"MS Shell Dlg", -11, FW_NORMAL, DEFAULT_PITCH | FF_DONTCARE));
    }
};

const StockTable& Stock()
{
    // The language runs this initialiser once even when several threads arrive together, so each
    // stock number keeps one handle value for the whole run.
    static const StockTable table;
    return table;
}

// The screen has a lock of its own: it is read while DCs are changed under Lock().
std::mutex& ScreenLock()
{
    static std::mutex lock;
    return lock;
}

// Hands out a bare reference, so callers must hold ScreenLock() for as long as they use it.
tqsim::ScreenSettings& ScreenState()
{
    static tqsim::ScreenSettings screen;
    return screen;
}

}  // namespace

HGDIOBJ StockObject(int index)
{
    if (index < 0 || index > DC_PEN)
        return nullptr;
    return ToHandle<HGDIOBJ>(Stock().handles[index]);
}

HFONT SystemFont()
{
    return static_cast<HFONT>(StockObject(SYSTEM_FONT));
}

Screen CurrentScreen()
{
    // Copies all five values under one lock, so a caller cannot see the width of one setting with
    // the depth of another.
    std::lock_guard<std::mutex> lock(ScreenLock());
    const tqsim::ScreenSettings& s = ScreenState();
    return Screen{s.width, s.height, s.bitsPerPixel, s.dpiX, s.dpiY};
}

}  // namespace tqplat::gdi

using namespace tqplat::gdi;

HGDIOBJ GetStockObject(int i)
{
    return StockObject(i);
}

HFONT CreateFontIndirectW(const LOGFONTW* lplf)
{
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTW font = *lplf;
    // The caller's face name may fill the whole array without a terminator; ending the copy here
    // keeps later reads of the name inside it.
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    return Publish<HFONT>(std::make_shared<FontObject>(font, false));
}

int GetObjectW(HANDLE h, int c, LPVOID pv)
{
    const std::shared_ptr<GdiObject> object = tqplat::LookupAs<GdiObject>(h, tqplat::HandleKind::GdiObject);
    if (!object || c < 0) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    // The lock comes after the lookup; the shared_ptr keeps the object alive even if another
    // thread deletes the handle in between.
    std::lock_guard<std::mutex> lock(Lock());
    if (object->Type() == GdiType::Font) {
        const LOGFONTW& font = static_cast<FontObject&>(*object).font;
        if (!pv)
            return sizeof(LOGFONTW);
        // A short buffer gets the leading part of the record, and the result is the number of
        // bytes copied. Bitmaps differ: less than a whole BITMAP is an error.
        const int n = std::min<int>(c, sizeof(LOGFONTW));
        std::memcpy(pv, &font, static_cast<size_t>(n));
        return n;
    }
    if (object->Type() != GdiType::Bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    BitmapData& b = static_cast<BitmapObject&>(*object).data;
    if (!pv)
        return b.dib ? sizeof(DIBSECTION) : sizeof(BITMAP);
    if (c < static_cast<int>(sizeof(BITMAP))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAP bm{};
    bm.bmWidth = b.width;
    bm.bmHeight = b.height;
    bm.bmWidthBytes = static_cast<LONG>(b.stride);
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(b.bpp);
    // Points into the object's own pixel storage, so it is valid only while the bitmap exists. A
    // bitmap that is no DIB section reports null.
    bm.bmBits = b.dib ? b.bits.data() : nullptr;
    // A DIB section asked for with a buffer between the two sizes falls through and is described
    // by a plain BITMAP.
    if (b.dib && c >= static_cast<int>(sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih = b.header;
        if (b.bpp == 16 || b.bpp == 32) {
            const PixelFormat f = b.Format();
            std::copy(f.masks, f.masks + 3, ds.dsBitfields);
        }
        std::memcpy(pv, &ds, sizeof(ds));
        return sizeof(DIBSECTION);
    }
    std::memcpy(pv, &bm, sizeof(bm));
    return sizeof(BITMAP);
}

DWORD GetObjectType(HGDIOBJ h)
{
    const std::shared_ptr<GdiObject> object = tqplat::LookupAs<GdiObject>(h, tqplat::HandleKind::GdiObject);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (object->Type()) {
    case GdiType::Bitmap:
        return OBJ_BITMAP;
    case GdiType::Font:
        return OBJ_FONT;
    case GdiType::Brush:
        return OBJ_BRUSH;
    case GdiType::Pen:
        return OBJ_PEN;
    case GdiType::Dc:
        return static_cast<DcObject&>(*object).kind == DcObject::Kind::Memory ? OBJ_MEMDC : OBJ_DC;
    // Icons share the handle kind but have no OBJ_ code, so they end in the same error as an
    // unknown handle.
    case GdiType::Icon:
        break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

BOOL DeleteObject(HGDIOBJ ho)
{
    // Under the lock, so that no DC selects the object between the test and the removal.
    std::shared_ptr<tqplat::HandleObject> removed;
    // Locals die in reverse order: object, then the lock, then removed. If removed holds the last
    // reference, the destructor therefore runs after the mutex is released.
    std::lock_guard<std::mutex> lock(Lock());
    const std::shared_ptr<GdiObject> object = tqplat::LookupAs<GdiObject>(ho, tqplat::HandleKind::GdiObject);
    if (!object || object->Type() == GdiType::Dc || object->Type() == GdiType::Icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reports success but leaves the handle in the table, so a stock object stays usable.
    if (object->Stock())
        return TRUE;
    // A bitmap records the DC it is selected in, while other objects count their selections;
    // either one blocks deletion.
    const bool selected = object->Type() == GdiType::Bitmap ? static_cast<BitmapObject&>(*object).selectedIn != 0
                                                            : object->selections > 0;
    if (selected) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    removed = tqplat::RemoveHandle(tqplat::HandleValue(ho));
    return removed ? TRUE : FALSE;
}

int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    if (nDenominator == 0)
        return -1;
    const int64_t product = static_cast<int64_t>(nNumber) * nNumerator;
    const bool negative = (product < 0) != (nDenominator < 0);
    const uint64_t magnitude = product < 0 ? static_cast<uint64_t>(-product) : static_cast<uint64_t>(product);
    const uint64_t divisor = nDenominator < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(nDenominator))
                                              : static_cast<uint64_t>(nDenominator);
    // Adding half the divisor to the magnitude rounds halves away from zero: 5 * 1 / 2 gives (5 +
    // 1) / 2 = 3, and -5 * 1 / 2 gives -3.
    const uint64_t quotient = (magnitude + divisor / 2) / divisor;
    // The negative range reaches one further than the positive, so a quotient of 2^31 is valid
    // only with a minus sign. Otherwise the result is -1, the same value as a true quotient of -1.
    if (quotient > (negative ? uint64_t(1) << 31 : (uint64_t(1) << 31) - 1))
        return -1;
    return negative ? static_cast<int>(-static_cast<int64_t>(quotient)) : static_cast<int>(quotient);
}

namespace tqsim {

bool SetScreen(const ScreenSettings& screen)
{
    // Checked before anything is stored, so a rejected setting leaves the previous screen in
    // place.
    if (screen.width < 1 || screen.height < 1 || screen.dpiX < 1 || screen.dpiY < 1 ||
        !ValidDepth(screen.bitsPerPixel))
        return false;
    std::lock_guard<std::mutex> lock(ScreenLock());
    ScreenState() = screen;
    return true;
}

ScreenSettings GetScreen()
{
    std::lock_guard<std::mutex> lock(ScreenLock());
    return ScreenState();
}

void ResetScreen()
{
    std::lock_guard<std::mutex> lock(ScreenLock());
    ScreenState() = ScreenSettings();
}

uint64_t LiveGdiObjects()
{
    const int64_t live = LiveObjects().load();
    // A negative count would become a huge number when made unsigned, so it is reported as 0.
    return live > 0 ? static_cast<uint64_t>(live) : 0;
}

}  // namespace tqsim
