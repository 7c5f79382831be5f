// Device contexts: memory DCs and the DCs of windows and of the screen, object selection, device
// capabilities, colours and mapping modes. Nothing is drawn.
#include <cmath>
#include <cstdlib>

#include <windows.h>
#include <wingdi.h>
#include <tqsim/gdi.h>
#include <tqsim/commdlg.h>

#include "gdiobjects.h"
#include "../commdlg/printers.h"

namespace tqplat::gdi {

namespace {

// Has no state of its own; it exists to give the desktop a handle that differs from those of other
// objects.
class DesktopWindow : public HandleObject {
public:
    DesktopWindow() : HandleObject(HandleKind::Other) {}
};

// Tallies of DCs let go through ReleaseDC, through DeleteDC, and of calls that either of them
// turned down. They are read and changed under Lock().
struct Counters {
    uint64_t released = 0;
    uint64_t deleted = 0;
    uint64_t refused = 0;
};
Counters& DcCounts()
{
    static Counters counters;
    return counters;
}

// The object is inserted on first use and the value is kept, so GetDesktopWindow returns the same
// handle on later calls and WindowKey can compare against it.
uint32_t DesktopValue()
{
    static const uint32_t value = InsertHandle(std::make_shared<DesktopWindow>());
    return value;
}

// The window a DC belongs to: 0 for the screen (a null window or the desktop).
uint32_t WindowKey(HWND window)
{
    const uint32_t value = HandleValue(window);
    return value == DesktopValue() ? 0 : value;
}

// Resolves a stored handle value of any GDI type. Callers must check for null and look at Type()
// before casting.
std::shared_ptr<GdiObject> Object(uint32_t value)
{
    std::shared_ptr<GdiObject> object = LookupAs<GdiObject>(ToHandle(value), HandleKind::GdiObject);
    return object;
}

// Lets go of what the DC has selected, before the DC goes.
void Deselect(DcObject& dc)
{
    for (uint32_t value : {dc.bitmap, dc.font, dc.brush, dc.pen}) {
        const std::shared_ptr<GdiObject> object = value ? Object(value) : nullptr;
        if (!object || object->Stock())
            continue;
        if (object->Type() == GdiType::Bitmap)
            static_cast<BitmapObject&>(*object).selectedIn = 0;
        else
            --object->selections;
    }
    // With the slots cleared, a second call would find nothing and could not lower a count twice.
    dc.bitmap = dc.font = dc.brush = dc.pen = 0;
}

// Makes a new DC at each call, so two GetDC calls for one window give two handles to release. The
// screen's key is 0, which skips the window check.
HDC NewWindowDc(HWND window)
{
    if (WindowKey(window) && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto dc = std::make_shared<DcObject>(DcObject::Kind::Window, WindowKey(window));
    dc->font = HandleValue(SystemFont());
    dc->brush = HandleValue(StockObject(WHITE_BRUSH));
    dc->pen = HandleValue(StockObject(BLACK_PEN));
    return Publish<HDC>(std::move(dc));
}

// Width in millimetres, from pixels and dots per inch: 1920 * 25.4 / 96 = 508. GetDeviceCaps and
// the metric mapping modes share it, so the two agree.
int HorzSizeMm(const Screen& s)
{
    return static_cast<int>(std::lround(s.width * 25.4 / s.dpiX));
}
int VertSizeMm(const Screen& s)
{
    return static_cast<int>(std::lround(s.height * 25.4 / s.dpiY));
}

// The extents of a mode with fixed units: logical units per the screen's size, y upwards.
void FixedExtents(int mode, DcObject& dc)
{
    const Screen s = CurrentScreen();
    long long unitsPerMetre = 0;
    switch (mode) {
    case MM_LOMETRIC:
        unitsPerMetre = 10000;  // 0.1 mm
        break;
    case MM_HIMETRIC:
        unitsPerMetre = 100000;  // 0.01 mm
        break;
    case MM_LOENGLISH:
        unitsPerMetre = 3937;  // 0.01 inch
        break;
    case MM_HIENGLISH:
        unitsPerMetre = 39370;  // 0.001 inch
        break;
    case MM_TWIPS:
        unitsPerMetre = 56693;  // 1/1440 inch
        break;
    default:
        return;
    }
    // The size is in millimetres and the factor counts units per metre, hence the division by
    // 1000, done last to keep precision.
    dc.windowExt.cx = static_cast<LONG>(HorzSizeMm(s) * unitsPerMetre / 1000);
    dc.windowExt.cy = static_cast<LONG>(VertSizeMm(s) * unitsPerMetre / 1000);
    dc.viewportExt.cx = s.width;
    // The minus sign makes y grow upwards, as these modes require.
    dc.viewportExt.cy = -s.height;
}

// One logical unit equally long on both axes: the viewport shrinks on the axis where it is longer.
void FixIsotropic(DcObject& dc)
{
    const Screen s = CurrentScreen();
    // Inches covered by one logical unit. At 96 dpi a window of 100 x 100 and a viewport of 200 x
    // 100 give 2/96 and 1/96, so the x axis is cut to 100 * 1/96 * 96 = 100 pixels.
    const double ux = std::fabs(double(dc.viewportExt.cx) / dc.windowExt.cx) / s.dpiX;
    const double uy = std::fabs(double(dc.viewportExt.cy) / dc.windowExt.cy) / s.dpiY;
    if (ux > uy) {
        const double cx = std::fabs(double(dc.windowExt.cx)) * uy * s.dpiX;
        // The calculation uses absolute values, so the sign, which sets the direction of the axis,
        // is put back here.
        dc.viewportExt.cx = static_cast<LONG>(std::lround(dc.viewportExt.cx < 0 ? -cx : cx));
    } else if (uy > ux) {
        const double cy = std::fabs(double(dc.windowExt.cy)) * ux * s.dpiY;
        dc.viewportExt.cy = static_cast<LONG>(std::lround(dc.viewportExt.cy < 0 ? -cy : cy));
    }
}

}  // namespace

std::shared_ptr<DcObject> FindDc(HDC dc)
{
    return Find<DcObject>(dc, GdiType::Dc);
}

// Describes the bitmap selected into a memory DC; a null DC, window DCs and printer DCs get the
// screen's format. It takes Lock(), which is a plain mutex, so a caller that holds it would
// deadlock. Returns false for a bad handle and leaves *format alone.
bool CompatibleFormat(HDC dc, BitmapData* format)
{
    const Screen screen = CurrentScreen();
    BitmapData f;
    // The screen's format is filled in first and stays in force if the memory DC's bitmap can't be
    // found.
    f.bpp = screen.bitsPerPixel;
    f.colors = DefaultTable(f.bpp);
    DefaultMasks(f.bpp, f.masks);
    if (dc) {
        const std::shared_ptr<DcObject> object = FindDc(dc);
        if (!object)
            return false;
        std::lock_guard<std::mutex> lock(Lock());
        if (object->kind == DcObject::Kind::Memory) {
            const std::shared_ptr<BitmapObject> bitmap = FindBitmap(ToHandle<HBITMAP>(object->bitmap));
            if (bitmap) {
                // The format alone, not the bits.
                const BitmapData& b = bitmap->data;
                f.bpp = b.bpp;
                f.dib = b.dib;
                f.topDown = b.topDown;
                f.compression = b.compression;
                std::copy(b.masks, b.masks + 3, f.masks);
                f.colors = b.colors;
                f.header = b.header;
            }
        }
    }
    *format = std::move(f);
    return true;
}

}  // namespace tqplat::gdi

using namespace tqplat::gdi;

// The DC passed in is merely checked; nothing is copied from it. The new one starts with the
// shared 1 x 1 monochrome bitmap, so CreateCompatibleBitmap on it gives monochrome bitmaps until
// another is selected.
HDC CreateCompatibleDC(HDC hdc)
{
    if (hdc && !FindDc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto dc = std::make_shared<DcObject>(DcObject::Kind::Memory, 0);
    dc->bitmap = tqplat::HandleValue(DefaultBitmap());
    dc->font = tqplat::HandleValue(SystemFont());
    dc->brush = tqplat::HandleValue(StockObject(WHITE_BRUSH));
    dc->pen = tqplat::HandleValue(StockObject(BLACK_PEN));
    return Publish<HDC>(std::move(dc));
}

// Makes printer DCs only: the device name is required and must be a known printer. The driver name
// may be null and is then stored as empty text.
HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR, const DEVMODEW* pdm)
{
    if (!pwszDevice || !tqplat::commdlg::PrinterExists(pwszDevice)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    auto dc = std::make_shared<DcObject>(DcObject::Kind::Printer, 0);
    dc->bitmap = tqplat::HandleValue(DefaultBitmap());
    dc->font = tqplat::HandleValue(SystemFont());
    dc->brush = tqplat::HandleValue(StockObject(WHITE_BRUSH));
    dc->pen = tqplat::HandleValue(StockObject(BLACK_PEN));
    dc->driver = pwszDriver ? pwszDriver : u"";
    dc->device = pwszDevice;
    if (pdm) {
        dc->hasDevMode = true;
        // Copies the structure itself; driver data that a caller keeps behind it is not taken
        // along.
        dc->devMode = *pdm;
    }
    return Publish<HDC>(std::move(dc));
}

// For memory and printer DCs. Those of windows must go through ReleaseDC and are counted as
// refused here.
BOOL DeleteDC(HDC hdc)
{
    // Declared before the lock so that it is destroyed after it: the reference taken out of the
    // handle table is dropped once the mutex is free.
    std::shared_ptr<tqplat::HandleObject> removed;
    std::lock_guard<std::mutex> lock(Lock());
    const std::shared_ptr<DcObject> dc = FindDc(hdc);
    if (!dc || dc->kind == DcObject::Kind::Window) {
        ++DcCounts().refused;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Must come before the handle is removed, or the bitmap would still name this DC in selectedIn
    // and could not be selected into another.
    Deselect(*dc);
    removed = tqplat::RemoveHandle(tqplat::HandleValue(hdc));
    ++DcCounts().deleted;
    return TRUE;
}

// Puts an object into the slot for its type and returns the handle that was there, which callers
// use to restore it later. The lookups run while Lock() is held, so they must not take it
// themselves.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    std::lock_guard<std::mutex> lock(Lock());
    const std::shared_ptr<DcObject> dc = FindDc(hdc);
    const std::shared_ptr<GdiObject> object = tqplat::LookupAs<GdiObject>(h, tqplat::HandleKind::GdiObject);
    if (!dc || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const uint32_t value = tqplat::HandleValue(h);
    uint32_t* slot = nullptr;
    switch (object->Type()) {
    case GdiType::Bitmap: {
        auto& bitmap = static_cast<BitmapObject&>(*object);
        const uint32_t self = tqplat::HandleValue(hdc);
        // Bitmaps go into memory DCs alone, and one that is not stock into a single DC at a time.
        // Selecting it again into the DC that already holds it is allowed and changes nothing.
        if (dc->kind != DcObject::Kind::Memory || (!bitmap.Stock() && bitmap.selectedIn && bitmap.selectedIn != self)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const uint32_t previous = dc->bitmap;
        if (previous != value) {
            const std::shared_ptr<GdiObject> old = previous ? Object(previous) : nullptr;
            // Frees the old bitmap for other DCs before the new one is marked.
            if (old && !old->Stock())
                static_cast<BitmapObject&>(*old).selectedIn = 0;
            if (!bitmap.Stock())
                bitmap.selectedIn = self;
            dc->bitmap = value;
        }
        return tqplat::ToHandle<HGDIOBJ>(previous);
    }
    case GdiType::Font:
        slot = &dc->font;
        break;
    case GdiType::Brush:
        slot = &dc->brush;
        break;
    case GdiType::Pen:
        slot = &dc->pen;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const uint32_t previous = *slot;
    // Selecting the current object again must leave its count alone, since it still occupies one
    // slot. Otherwise the old object loses a selection and the new one gains one, with stock
    // objects left out.
    if (previous != value) {
        const std::shared_ptr<GdiObject> old = previous ? Object(previous) : nullptr;
        if (old && !old->Stock())
            --old->selections;
        if (!object->Stock())
            ++object->selections;
        *slot = value;
    }
    return tqplat::ToHandle<HGDIOBJ>(previous);
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    std::lock_guard<std::mutex> lock(Lock());
    const std::shared_ptr<DcObject> dc = FindDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    switch (type) {
    case OBJ_BITMAP:
        return tqplat::ToHandle<HGDIOBJ>(dc->bitmap);
    case OBJ_FONT:
        return tqplat::ToHandle<HGDIOBJ>(dc->font);
    case OBJ_BRUSH:
        return tqplat::ToHandle<HGDIOBJ>(dc->brush);
    case OBJ_PEN:
        return tqplat::ToHandle<HGDIOBJ>(dc->pen);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HWND GetDesktopWindow(void)
{
    return tqplat::ToHandle<HWND>(DesktopValue());
}

HDC GetDC(HWND hWnd)
{
    return NewWindowDc(hWnd);
}

HDC GetWindowDC(HWND hWnd)
{
    return NewWindowDc(hWnd);
}

// The window must be the one the DC was made for, after WindowKey has merged the two forms of the
// screen. A mismatch returns 0, counts as refused and leaves the DC usable.
int ReleaseDC(HWND hWnd, HDC hDC)
{
    // Outlives the lock below for the same reason as in DeleteDC.
    std::shared_ptr<tqplat::HandleObject> removed;
    std::lock_guard<std::mutex> lock(Lock());
    const std::shared_ptr<DcObject> dc = FindDc(hDC);
    if (!dc || dc->kind != DcObject::Kind::Window || dc->window != WindowKey(hWnd)) {
        ++DcCounts().refused;
        return 0;
    }
    Deselect(*dc);
    removed = tqplat::RemoveHandle(tqplat::HandleValue(hDC));
    ++DcCounts().released;
    return 1;
}

// The figures come from the current screen for DCs of each kind; a printer DC differs in
// TECHNOLOGY alone. Unknown indices return 0 without setting an error.
int GetDeviceCaps(HDC hdc, int index)
{
    if (!FindDc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const Screen s = CurrentScreen();
    const bool palette = s.bitsPerPixel <= 8;
    switch (index) {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return FindDc(hdc)->kind == DcObject::Kind::Printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZSIZE:
        return HorzSizeMm(s);
    case VERTSIZE:
        return VertSizeMm(s);
    case HORZRES:
    case DESKTOPHORZRES:
        return s.width;
    case VERTRES:
    case DESKTOPVERTRES:
        return s.height;
    case BITSPIXEL:
        return s.bitsPerPixel;
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
        return -1;
    case NUMCOLORS:
        // -1 stands for more colours than a palette holds; at 8 bits the result is 1 << 8 = 256.
        return palette ? 1 << s.bitsPerPixel : -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case ASPECTX:
    case ASPECTY:
        return 36;
    case ASPECTXY:
        // The diagonal of the two values above: the square root of 36 * 36 + 36 * 36 is about
        // 50.9.
        return 51;
    case LOGPIXELSX:
        return s.dpiX;
    case LOGPIXELSY:
        return s.dpiY;
    case SIZEPALETTE:
        return palette ? 1 << s.bitsPerPixel : 0;
    case NUMRESERVED:
        return palette ? 20 : 0;
    case COLORRES:
        return palette ? 18 : 24;
    case VREFRESH:
        return 60;
    default:
        return 0;
    }
}

// Stores the colour as given and returns the one before. A bad handle gives CLR_INVALID, and this
// function sets no last error itself; the three colour functions below follow the same pattern.
COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    std::lock_guard<std::mutex> lock(Lock());
    const std::shared_ptr<DcObject> dc = FindDc(hdc);
    if (!dc)
        return CLR_INVALID;
    const COLORREF previous = dc->background;
    dc->background = color;
    return previous;
}

COLORREF GetBkColor(HDC hdc)
{
    std::lock_guard<std::mutex> lock(Lock());
    const std::shared_ptr<DcObject> dc = FindDc(hdc);
    return dc ? dc->background : CLR_INVALID;
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    std::lock_guard<std::mutex> lock(Lock());
    const std::shared_ptr<DcObject> dc = FindDc(hdc);
    if (!dc)
        return CLR_INVALID;
    const COLORREF previous = dc->text;
    dc->text = color;
    return previous;
}

COLORREF GetTextColor(HDC hdc)
{
    std::lock_guard<std::mutex> lock(Lock());
    const std::shared_ptr<DcObject> dc = FindDc(hdc);
    return dc ? dc->text : CLR_INVALID;
}

// Returns the mode before the change, or 0 on failure, which is no valid mode. The range check
// works because the mode constants are consecutive.
int SetMapMode(HDC hdc, int iMode)
{
    const std::shared_ptr<DcObject> dc = FindDc(hdc);
    if (!dc || iMode < MM_TEXT || iMode > MM_ANISOTROPIC) {
        SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> lock(Lock());
    const int previous = dc->mapMode;
    dc->mapMode = iMode;
    if (iMode == MM_TEXT) {
        dc->windowExt = SIZE{1, 1};
        dc->viewportExt = SIZE{1, 1};
    } else if (iMode == MM_ISOTROPIC) {
        // Starts from metric units, as the platform does.
        FixedExtents(MM_LOMETRIC, *dc);
    } else if (iMode != MM_ANISOTROPIC) {
        FixedExtents(iMode, *dc);
    }
    return previous;
}

int GetMapMode(HDC hdc)
{
    const std::shared_ptr<DcObject> dc = FindDc(hdc);
    if (!dc)
        return 0;
    std::lock_guard<std::mutex> lock(Lock());
    return dc->mapMode;
}

namespace {

// Shared by the window and viewport getters; the flag picks the pair. The size is written under
// the lock, so both axes come from the same setting.
BOOL GetExtent(HDC hdc, LPSIZE size, bool window)
{
    const std::shared_ptr<DcObject> dc = FindDc(hdc);
    if (!dc || !size) {
        SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(Lock());
    *size = window ? dc->windowExt : dc->viewportExt;
    return TRUE;
}

// Shared by both setters. The previous extent is reported before the mode and the zero check, so
// the caller receives it even if nothing changes or the call fails.
BOOL SetExtent(HDC hdc, int x, int y, LPSIZE previous, bool window)
{
    const std::shared_ptr<DcObject> dc = FindDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(Lock());
    SIZE& extent = window ? dc->windowExt : dc->viewportExt;
    if (previous)
        *previous = extent;
    // Modes with fixed extents ignore the request and still report success.
    if (dc->mapMode != MM_ISOTROPIC && dc->mapMode != MM_ANISOTROPIC)
        return TRUE;
    if (x == 0 || y == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    extent = SIZE{x, y};
    // Runs after a change of either extent but alters the viewport alone. Callers should set the
    // window extent first, because a viewport already shrunk for an old window extent does not
    // grow back.
    if (dc->mapMode == MM_ISOTROPIC)
        FixIsotropic(*dc);
    return TRUE;
}

}  // namespace

BOOL GetWindowExtEx(HDC hdc, LPSIZE lpsize)
{
    return GetExtent(hdc, lpsize, true);
}

BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz)
{
    return SetExtent(hdc, x, y, lpsz, true);
}

BOOL GetViewportExtEx(HDC hdc, LPSIZE lpsize)
{
    return GetExtent(hdc, lpsize, false);
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz)
{
    return SetExtent(hdc, x, y, lpsz, false);
}

namespace tqsim {

// Copies the three counts under one lock, so they belong to the same moment.
DcCounters GetDcCounters()
{
    std::lock_guard<std::mutex> lock(Lock());
    const Counters& c = DcCounts();
    DcCounters out;
    out.released = c.released;
    out.deleted = c.deleted;
    out.refused = c.refused;
    return out;
}

void ResetDcCounters()
{
    std::lock_guard<std::mutex> lock(Lock());
    DcCounts() = Counters();
}

// Hands out what CreateDCW stored. For other kinds of DC, a bad handle or a null out it returns
// false and writes nothing; devMode has meaning only if hasDevMode is true.
bool GetPrinterDc(HDC hdc, PrinterDc* out)
{
    std::lock_guard<std::mutex> lock(Lock());
    const std::shared_ptr<DcObject> dc = FindDc(hdc);
    if (!dc || dc->kind != DcObject::Kind::Printer || !out)
        return false;
    out->driver = dc->driver;
    out->device = dc->device;
    out->hasDevMode = dc->hasDevMode;
    out->devMode = dc->devMode;
    return true;
}

}  // namespace tqsim
