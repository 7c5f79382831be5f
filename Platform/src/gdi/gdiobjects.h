// The drawing objects behind GDI handles. One lock guards the state of every object (selection,
// colours, extents); a DIB section's bits are the caller's to touch without it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <wingdi.h>
#include <tq/wstring.h>

#include "../core/handletable.h"

namespace tqplat::gdi {

enum class GdiType : uint8_t { Bitmap, Font, Brush, Pen, Dc, Icon };

std::mutex& Lock();
std::atomic<int64_t>& LiveObjects();

class GdiObject : public HandleObject {
public:
    GdiObject(GdiType type, bool counted) : HandleObject(HandleKind::GdiObject), m_Type(type), m_Counted(counted)
    {
        if (m_Counted)
            ++LiveObjects();
    }
    ~GdiObject() override
    {
        if (m_Counted)
            --LiveObjects();
    }
    GdiType Type() const { return m_Type; }
    // Stock objects (and shared icons) are never deleted and not counted as live.
    bool Stock() const { return !m_Counted; }
    // How many DCs have the object selected (fonts, brushes, pens); under Lock().
    int selections = 0;

private:
    GdiType m_Type;
    bool m_Counted;
};

// Inserts the object; null (ERROR_NOT_ENOUGH_MEMORY) when the table is full.
template <class H>
H Publish(std::shared_ptr<GdiObject> object)
{
    const uint32_t value = InsertHandle(std::move(object));
    if (!value)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return ToHandle<H>(value);
}

template <class T>
std::shared_ptr<T> Find(const void* handle, GdiType type)
{
    std::shared_ptr<GdiObject> object = LookupAs<GdiObject>(handle, HandleKind::GdiObject);
    if (!object || object->Type() != type)
        return nullptr;
    return std::static_pointer_cast<T>(object);
}

// ---- Pixel formats and bitmap bits ----

constexpr size_t kMaxBitmapBytes = size_t(256) << 20;
constexpr LONG kMaxBitmapSide = 65536;

struct PixelFormat {
    int bpp = 0;
    DWORD masks[3] = {0, 0, 0};      // red, green, blue for 16 and 32 bits
    const RGBQUAD* table = nullptr;  // up to 2^bpp entries for 1, 4 and 8 bits
    int tableSize = 0;
    bool alpha = false;              // 32 bits with the platform's masks: the fourth byte is carried
};

bool ValidDepth(int bpp);
// Bytes in a row of width pixels rounded up to `align` bytes; 0 when it would not fit.
size_t RowBytes(LONG width, int bpp, size_t align);
// The masks of a format without bit fields.
void DefaultMasks(int bpp, DWORD masks[3]);
// Masks that are not empty, contiguous and disjoint cannot be decoded.
bool ValidMasks(const DWORD masks[3]);
// The default colour table of a depth: black and white, the 16 VGA colours, or 256 colours.
const std::vector<RGBQUAD>& DefaultTable(int bpp);

// A bitmap's pixels in its own format. Rows are addressed top down whatever the memory order.
struct BitmapData {
    LONG width = 0;
    LONG height = 0;
    int bpp = 1;
    bool dib = false;      // a DIB section: DWORD rows, memory order per topDown
    bool topDown = false;
    DWORD compression = BI_RGB;
    DWORD masks[3] = {0, 0, 0};
    std::vector<RGBQUAD> colors;  // 1, 4 and 8 bits
    size_t stride = 0;
    std::vector<BYTE> bits;
    BITMAPINFOHEADER header{};    // a DIB section's header as it was created

    BYTE* Row(LONG y) { return bits.data() + static_cast<size_t>(dib && !topDown ? height - 1 - y : y) * stride; }
    const BYTE* Row(LONG y) const
    {
        return bits.data() + static_cast<size_t>(dib && !topDown ? height - 1 - y : y) * stride;
    }
    PixelFormat Format() const;
};

// A device-dependent bitmap of the depth (zeroed; the default colour table); false when too large.
bool MakeDdb(LONG width, LONG height, int bpp, BitmapData* out);
// A DIB section's data from a header and its colour table or masks (which follow the header's
// biSize bytes), the colours read only within `available` bytes after the header. Sets the error
// and returns false for a header it cannot take.
bool MakeDib(const BITMAPINFO* info, size_t available, BitmapData* out);
// Converts width pixels of one row.
class RowConverter {
public:
    RowConverter(const PixelFormat& source, const PixelFormat& target);
    void Convert(const BYTE* source, BYTE* target, LONG width);

private:
    PixelFormat m_Source;
    PixelFormat m_Target;
    bool m_Copy = false;
    std::vector<BYTE> m_IndexMap;  // indexed to indexed
    std::vector<std::pair<uint32_t, BYTE>> m_Cache;
    BYTE Nearest(const RGBQUAD& c);
};

// Reads an RGBA pixel of any format (alpha only where the format carries it) and back.
RGBQUAD ReadPixel(const PixelFormat& format, const BYTE* row, LONG x);

class BitmapObject : public GdiObject {
public:
    explicit BitmapObject(BitmapData data, bool stock = false)
        : GdiObject(GdiType::Bitmap, !stock), data(std::move(data))
    {
    }
    BitmapData data;
    uint32_t selectedIn = 0;  // the memory DC it is selected into
};
std::shared_ptr<BitmapObject> FindBitmap(HBITMAP bitmap);
HBITMAP PublishBitmap(BitmapData data);
// The stock 1 by 1 monochrome bitmap of new memory DCs.
HBITMAP DefaultBitmap();

class FontObject : public GdiObject {
public:
    FontObject(const LOGFONTW& font, bool stock) : GdiObject(GdiType::Font, !stock), font(font) {}
    LOGFONTW font;
};
HFONT SystemFont();
HGDIOBJ StockObject(int index);

class DcObject : public GdiObject {
public:
    enum class Kind : uint8_t { Memory, Window, Printer };
    DcObject(Kind kind, uint32_t window) : GdiObject(GdiType::Dc, true), kind(kind), window(window) {}
    const Kind kind;
    const uint32_t window;  // a window DC's window; 0 for the screen
    // Selected objects by handle value; guarded by Lock() like everything below.
    uint32_t bitmap = 0;
    uint32_t font = 0;
    uint32_t brush = 0;
    uint32_t pen = 0;
    COLORREF background = RGB(0xFF, 0xFF, 0xFF);
    COLORREF text = RGB(0, 0, 0);
    int mapMode = MM_TEXT;
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    // A printer DC's names and the device mode it was made with.
    tq::wstring driver;
    tq::wstring device;
    bool hasDevMode = false;
    DEVMODEW devMode{};
};
std::shared_ptr<DcObject> FindDc(HDC dc);

// The DC state that GetDeviceCaps and bitmap creation read.
struct Screen {
    int width;
    int height;
    int bitsPerPixel;
    int dpiX;
    int dpiY;
};
Screen CurrentScreen();

// The format a DC makes compatible bitmaps in: the selected bitmap's for a memory DC, the
// screen's otherwise (and for a null DC). False for an unknown DC.
bool CompatibleFormat(HDC dc, BitmapData* format);

}  // namespace tqplat::gdi
