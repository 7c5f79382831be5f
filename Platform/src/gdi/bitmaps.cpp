// Bitmaps with their bits in memory, and the conversions between pixel formats.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <windows.h>
#include <wingdi.h>

#include "gdiobjects.h"

namespace tqplat::gdi {

// The pixel helpers further down test for some depths and let the last one fall through: the index
// helpers take what is not 1 or 4 as 8, the colour helpers what is not 16 or 24 as 32. A depth
// added here needs its own branch in each of them.
bool ValidDepth(int bpp)
{
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Length of one row in bytes, rounded up to a multiple of align: device-dependent bitmaps pass 2,
// DIB rows pass 4. A result of 0 means that the width or depth was refused, which MakeDdb and
// MakeDib test for.
size_t RowBytes(LONG width, int bpp, size_t align)
{
    if (width <= 0 || width > kMaxBitmapSide || !ValidDepth(bpp))
        return 0;
    // Part bytes count as whole ones before the alignment. Three pixels at 24 bits give (72 + 7) /
    // 8 = 9 bytes, which the next step makes 10 for an alignment of 2 and 12 for 4. Ten pixels at
    // 1 bit give 2 bytes, then 2 or 4.
    const uint64_t bytes = (static_cast<uint64_t>(width) * static_cast<unsigned>(bpp) + 7) / 8;
    return static_cast<size_t>((bytes + align - 1) / align * align);
}

// Masks in the order red, green, blue. Depths with a colour table get zeros, and those must not
// reach Component or Encode, since counting the trailing zeros of 0 is undefined.
void DefaultMasks(int bpp, DWORD masks[3])
{
    if (bpp == 16) {
        // Five bits for each colour with the top bit unused. GetDIBits chooses a layout with six
        // green bits instead when it has to make up 16-bit masks itself.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bpp == 24 || bpp == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    } else {
        masks[0] = masks[1] = masks[2] = 0;
    }
}

namespace {

// True for one unbroken run of set bits. Shifted down to bit 0, such a run is one less than a
// power of two, so adding 1 clears it: 0x7C00 becomes 0x1F, and 0x1F & 0x20 is 0. A mask with a
// gap such as 0x5 gives 0x5 & 0x6 = 4 and fails.
bool Contiguous(DWORD mask)
{
    // Zero has to leave here, because __builtin_ctz has no defined result for it.
    if (!mask)
        return false;
    const DWORD shifted = mask >> __builtin_ctz(mask);
    return (shifted & (shifted + 1)) == 0;
}

// Decides whether the top byte of a 32-bit pixel counts as alpha: with these masks bits 24 to 31
// belong to no colour, while other masks may claim them.
bool DefaultMasks32(const DWORD masks[3])
{
    return masks[0] == 0xFF0000 && masks[1] == 0x00FF00 && masks[2] == 0x0000FF;
}

RGBQUAD Quad(BYTE r, BYTE g, BYTE b)
{
    RGBQUAD q;
    q.rgbRed = r;
    q.rgbGreen = g;
    q.rgbBlue = b;
    q.rgbReserved = 0;
    return q;
}

// Scales the masked bits of one colour to 8 bits. The mask must be non-zero and contiguous, as
// ValidMasks demands of masks from callers.
BYTE Component(uint32_t raw, DWORD mask)
{
    const int shift = __builtin_ctz(mask);
    const int width = __builtin_popcount(mask);
    const uint32_t v = (raw & mask) >> shift;
    // Wide fields keep their top eight bits; a 10-bit 1023 becomes 1023 >> 2 = 255.
    if (width >= 8)
        return static_cast<BYTE>(v >> (width - 8));
    // Replicate the high bits so that full intensity stays full.
    uint32_t result = 0;
    int bits = 0;
    // Appends copies of the value until there are at least 8 bits, then drops the surplus at the
    // low end. For 5 bits, 16 becomes 1000010000 in binary after two rounds, and shifting by 2
    // leaves 10000100, which is 132; 31 becomes 255.
    while (bits < 8) {
        result = (result << width) | v;
        bits += width;
    }
    return static_cast<BYTE>(result >> (bits - 8));
}

// The reverse of Component for one colour: narrow fields drop low bits and wide ones are filled
// with zeros from below. With a 5-bit mask 132 goes back to 132 >> 3 = 16, so a value read from
// such a field survives the round trip.
uint32_t Encode(BYTE value, DWORD mask)
{
    const int shift = __builtin_ctz(mask);
    const int width = __builtin_popcount(mask);
    const uint32_t v = width >= 8 ? static_cast<uint32_t>(value) << (width - 8) : static_cast<uint32_t>(value) >> (8 - width);
    return (v << shift) & mask;
}

// Compares the entries by red, green and blue and ignores the reserved byte, which carries no
// colour. Tables of different lengths count as different even if the shorter one is a prefix of
// the other.
bool SameColours(const PixelFormat& a, const PixelFormat& b)
{
    if (a.tableSize != b.tableSize)
        return false;
    for (int i = 0; i < a.tableSize; ++i) {
        if (a.table[i].rgbRed != b.table[i].rgbRed || a.table[i].rgbGreen != b.table[i].rgbGreen ||
            a.table[i].rgbBlue != b.table[i].rgbBlue)
            return false;
    }
    return true;
}

// Stores one table index and leaves the neighbouring pixels in the same byte untouched. The
// leftmost pixel sits in the highest bits: at 1 bit per pixel x = 10 is mask 0x20 of byte 1, and
// at 4 bits an even x is the upper half of its byte.
void WriteIndex(BYTE* row, LONG x, int bpp, BYTE index)
{
    if (bpp == 1) {
        const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
        row[x >> 3] = static_cast<BYTE>(index & 1 ? row[x >> 3] | bit : row[x >> 3] & ~bit);
    } else if (bpp == 4) {
        BYTE& b = row[x >> 1];
        b = x & 1 ? static_cast<BYTE>((b & 0xF0) | (index & 0x0F)) : static_cast<BYTE>((b & 0x0F) | (index << 4));
    } else {
        row[x] = index;
    }
}

BYTE ReadIndex(const BYTE* row, LONG x, int bpp)
{
    if (bpp == 1)
        return static_cast<BYTE>((row[x >> 3] >> (7 - (x & 7))) & 1);
    if (bpp == 4)
        return static_cast<BYTE>(x & 1 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
    return row[x];
}

// Packs a colour into a 16, 24 or 32-bit pixel. The 24-bit case ignores the masks and stores blue
// first, as DIB rows do, so it needs no encoding.
void WriteColour(const PixelFormat& f, BYTE* row, LONG x, const RGBQUAD& c)
{
    if (f.bpp == 24) {
        row[3 * x] = c.rgbBlue;
        row[3 * x + 1] = c.rgbGreen;
        row[3 * x + 2] = c.rgbRed;
        return;
    }
    uint32_t raw = Encode(c.rgbRed, f.masks[0]) | Encode(c.rgbGreen, f.masks[1]) | Encode(c.rgbBlue, f.masks[2]);
    if (f.bpp == 16) {
        // Written byte by byte, low byte first, which matches how ReadPixel puts the two together.
        row[2 * x] = static_cast<BYTE>(raw);
        row[2 * x + 1] = static_cast<BYTE>(raw >> 8);
        return;
    }
    // Sources without alpha arrive with rgbReserved at 0, so converting them into a format with
    // alpha leaves the top byte 0, not 0xFF.
    if (f.alpha)
        raw |= static_cast<uint32_t>(c.rgbReserved) << 24;
    std::memcpy(row + 4 * static_cast<size_t>(x), &raw, 4);
}

}  // namespace

// Each mask must be one non-empty run of bits, and no two may share a bit. Component and Encode
// depend on the first rule; the second keeps the colours from overwriting each other when
// WriteColour joins them with OR.
bool ValidMasks(const DWORD masks[3])
{
    return Contiguous(masks[0]) && Contiguous(masks[1]) && Contiguous(masks[2]) && !(masks[0] & masks[1]) &&
           !(masks[0] & masks[2]) && !(masks[1] & masks[2]);
}

// The tables are built once on first use and live as long as the program, so the returned
// reference stays valid. Depths above 8 get an empty table.
const std::vector<RGBQUAD>& DefaultTable(int bpp)
{
    static const std::vector<RGBQUAD> mono = {Quad(0, 0, 0), Quad(0xFF, 0xFF, 0xFF)};
    static const std::vector<RGBQUAD> vga = {
        Quad(0, 0, 0),          Quad(0x80, 0, 0),    Quad(0, 0x80, 0),    Quad(0x80, 0x80, 0),
        Quad(0, 0, 0x80),       Quad(0x80, 0, 0x80), Quad(0, 0x80, 0x80), Quad(0xC0, 0xC0, 0xC0),
        Quad(0x80, 0x80, 0x80), Quad(0xFF, 0, 0),    Quad(0, 0xFF, 0),    Quad(0xFF, 0xFF, 0),
        Quad(0, 0, 0xFF),       Quad(0xFF, 0, 0xFF), Quad(0, 0xFF, 0xFF), Quad(0xFF, 0xFF, 0xFF)};
    // Exactly 256 entries: the 16 of the 4-bit table, then a cube of 6 * 6 * 6 = 216 colours, then
    // 24 greys. Starting with the 16 keeps their indices equal in both tables.
    static const std::vector<RGBQUAD> full = [] {
        std::vector<RGBQUAD> t = vga;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    t.push_back(Quad(static_cast<BYTE>(r * 0x33), static_cast<BYTE>(g * 0x33), static_cast<BYTE>(b * 0x33)));
        for (int i = 0; i < 24; ++i) {
            // Greys from 8 to 238 in steps of 10; black and white are already in the cube.
            const BYTE v = static_cast<BYTE>(8 + i * 10);
            t.push_back(Quad(v, v, v));
        }
        return t;
    }();
    static const std::vector<RGBQUAD> none;
    return bpp == 1 ? mono : bpp == 4 ? vga : bpp == 8 ? full : none;
}

// A light description for RowConverter and ReadPixel. Its table points into this bitmap's colors,
// so it must not outlive the bitmap or a change to that vector.
PixelFormat BitmapData::Format() const
{
    PixelFormat f;
    f.bpp = bpp;
    if (compression == BI_BITFIELDS)
        std::copy(masks, masks + 3, f.masks);
    else
        DefaultMasks(bpp, f.masks);
    if (bpp <= 8) {
        f.table = colors.data();
        f.tableSize = static_cast<int>(colors.size());
    }
    f.alpha = bpp == 32 && DefaultMasks32(f.masks);
    return f;
}

// Reads pixel x of a row as a colour, whatever the format. rgbReserved holds the top byte if the
// format has alpha and 0 otherwise, so callers can pass the result straight to WriteColour.
RGBQUAD ReadPixel(const PixelFormat& f, const BYTE* row, LONG x)
{
    if (f.bpp <= 8) {
        const BYTE index = ReadIndex(row, x, f.bpp);
        // A colour table may be shorter than the depth allows, as with biClrUsed = 10 at 8 bits.
        // Pixels that name an entry past its end read as black.
        if (index < f.tableSize) {
            RGBQUAD c = f.table[index];
            c.rgbReserved = 0;
            return c;
        }
        return Quad(0, 0, 0);
    }
    if (f.bpp == 24)
        return Quad(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    uint32_t raw;
    if (f.bpp == 16) {
        raw = static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
    } else {
        std::memcpy(&raw, row + 4 * static_cast<size_t>(x), 4);
    }
    RGBQUAD c = Quad(Component(raw, f.masks[0]), Component(raw, f.masks[1]), Component(raw, f.masks[2]));
    if (f.alpha)
        c.rgbReserved = static_cast<BYTE>(raw >> 24);
    return c;
}

// Picks the cheapest way for Convert once, before the rows: a plain copy if both formats mean the
// same bytes, a ready map from index to index if both have colour tables, and pixel by pixel
// otherwise. The tables behind the two formats must stay alive while the converter is used.
RowConverter::RowConverter(const PixelFormat& source, const PixelFormat& target) : m_Source(source), m_Target(target)
{
    if (source.bpp == target.bpp) {
        if (source.bpp <= 8)
            m_Copy = SameColours(source, target);
        else
            m_Copy = source.bpp == 24 || std::equal(source.masks, source.masks + 3, target.masks);
    }
    if (!m_Copy && source.bpp <= 8 && target.bpp <= 8) {
        // Sized by depth rather than by table length, so that each index a pixel can hold has an
        // entry. Those beyond the source table map to whatever is nearest to black, in line with
        // ReadPixel.
        m_IndexMap.resize(size_t(1) << source.bpp);
        for (size_t i = 0; i < m_IndexMap.size(); ++i) {
            const RGBQUAD c = static_cast<int>(i) < source.tableSize ? source.table[i] : Quad(0, 0, 0);
            m_IndexMap[i] = Nearest(c);
        }
    }
}

// Finds the target entry with the smallest squared distance in red, green and blue. On a tie the
// lower index wins, because a later entry has to be strictly closer. An empty table yields 0.
BYTE RowConverter::Nearest(const RGBQUAD& c)
{
    const uint32_t key = static_cast<uint32_t>(c.rgbRed) << 16 | static_cast<uint32_t>(c.rgbGreen) << 8 | c.rgbBlue;
    for (const auto& entry : m_Cache) {
        if (entry.first == key)
            return entry.second;
    }
    int best = 0;
    // Negative means that nothing has been compared yet, so the first entry is taken whatever its
    // distance.
    long bestDistance = -1;
    for (int i = 0; i < m_Target.tableSize; ++i) {
        const long dr = long(c.rgbRed) - m_Target.table[i].rgbRed;
        const long dg = long(c.rgbGreen) - m_Target.table[i].rgbGreen;
        const long db = long(c.rgbBlue) - m_Target.table[i].rgbBlue;
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    // A short list of recent colours: images with a colour table repeat few colours.
    if (m_Cache.size() >= 64)
        m_Cache.erase(m_Cache.begin());
    m_Cache.emplace_back(key, static_cast<BYTE>(best));
    return static_cast<BYTE>(best);
}

// Converts the first width pixels of one row. Both rows must hold that many pixels, since no
// length is checked here, and target bytes beyond them keep their contents.
void RowConverter::Convert(const BYTE* source, BYTE* target, LONG width)
{
    if (width <= 0)
        return;
    LONG x = 0;
    if (m_Copy) {
        // Whole bytes as they are; a last part byte pixel by pixel, so that the bits beyond the
        // row's width never travel.
        const size_t whole = static_cast<size_t>(width) * static_cast<unsigned>(m_Source.bpp) / 8;
        std::memcpy(target, source, whole);
        if (m_Source.bpp >= 8)
            return;
        // Ten pixels at 1 bit give whole = 1, so the copy covers pixels 0 to 7 and this loop
        // starts at 8. The last six bits of the target byte remain as they were.
        for (x = static_cast<LONG>(whole * 8 / static_cast<unsigned>(m_Source.bpp)); x < width; ++x)
            WriteIndex(target, x, m_Source.bpp, ReadIndex(source, x, m_Source.bpp));
        return;
    }
    for (; x < width; ++x) {
        if (m_Target.bpp <= 8) {
            const BYTE index = m_Source.bpp <= 8 ? m_IndexMap[ReadIndex(source, x, m_Source.bpp)]
                                                 : Nearest(ReadPixel(m_Source, source, x));
            WriteIndex(target, x, m_Target.bpp, index);
        } else {
            WriteColour(m_Target, target, x, ReadPixel(m_Source, source, x));
        }
    }
}

// Builds a zero-filled bitmap with default colours and rows aligned to 2 bytes. *out is assigned
// at the very end, so a failure leaves it unchanged and sets the last error.
bool MakeDdb(LONG width, LONG height, int bpp, BitmapData* out)
{
    if (!ValidDepth(bpp) || width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const size_t stride = RowBytes(width, bpp, 2);
    // Dividing the limit by the height avoids multiplying first, which could overflow. The height
    // is known to be positive here.
    if (stride == 0 || stride > kMaxBitmapBytes / static_cast<size_t>(height)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    BitmapData d;
    d.width = width;
    d.height = height;
    d.bpp = bpp;
    d.stride = stride;
    d.colors = DefaultTable(bpp);
    DefaultMasks(bpp, d.masks);
    d.bits.assign(stride * static_cast<size_t>(height), 0);
    *out = std::move(d);
    return true;
}

// Builds a DIB from a caller's header. available is the number of bytes that follow the header,
// and limits how much of the masks or colour table is read. As in MakeDdb, *out is assigned only
// on success.
bool MakeDib(const BITMAPINFO* info, size_t available, BitmapData* out)
{
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int bpp = h.biBitCount;
    // Widened to 64 bits so that negating the most negative LONG cannot overflow, whatever the
    // order of the checks.
    const int64_t height = h.biHeight;
    const bool fields = h.biCompression == BI_BITFIELDS;
    // Masks are accepted at 16 and 32 bits alone, and compressed formats are refused. A negative
    // height is legal and means that the top row comes first.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || !ValidDepth(bpp) ||
        (h.biCompression != BI_RGB && !(fields && (bpp == 16 || bpp == 32))) || h.biWidth <= 0 ||
        h.biWidth > kMaxBitmapSide || height == 0 || height > kMaxBitmapSide || height < -kMaxBitmapSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const auto* base = reinterpret_cast<const BYTE*>(info);
    BitmapData d;
    d.dib = true;
    d.width = h.biWidth;
    d.height = static_cast<LONG>(height < 0 ? -height : height);
    d.topDown = height < 0;
    d.bpp = bpp;
    d.compression = fields ? BI_BITFIELDS : BI_RGB;
    DefaultMasks(bpp, d.masks);
    if (fields) {
        // The masks follow a plain header and sit inside the larger ones, at the same offset.
        if (h.biSize == sizeof(BITMAPINFOHEADER) && available < 12) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        std::memcpy(d.masks, base + sizeof(BITMAPINFOHEADER), sizeof(d.masks));
        if (!ValidMasks(d.masks)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    }
    if (bpp <= 8) {
        const DWORD full = DWORD(1) << bpp;
        // A biClrUsed of 0, or one too large for the depth, means a full table: at 4 bits 0 gives
        // 16 entries, 10 gives 10, and 300 gives 16.
        const DWORD count = h.biClrUsed && h.biClrUsed < full ? h.biClrUsed : full;
        if (available / sizeof(RGBQUAD) < count) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        d.colors.resize(count);
        // The table starts after biSize bytes, not after sizeof(BITMAPINFOHEADER), because the
        // caller may use one of the larger headers.
        std::memcpy(d.colors.data(), base + h.biSize, count * sizeof(RGBQUAD));
    }
    d.stride = RowBytes(d.width, bpp, 4);
    if (d.stride == 0 || d.stride > kMaxBitmapBytes / static_cast<size_t>(d.height)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    d.bits.assign(d.stride * static_cast<size_t>(d.height), 0);
    d.header = h;
    // Only the plain part of the header was copied, so its size has to say so.
    // CreateCompatibleBitmap later feeds this header back into MakeDib and relies on it.
    d.header.biSize = sizeof(BITMAPINFOHEADER);
    d.header.biSizeImage = static_cast<DWORD>(d.bits.size());
    *out = std::move(d);
    return true;
}

std::shared_ptr<BitmapObject> FindBitmap(HBITMAP bitmap)
{
    return Find<BitmapObject>(bitmap, GdiType::Bitmap);
}

HBITMAP PublishBitmap(BitmapData data)
{
    return Publish<HBITMAP>(std::make_shared<BitmapObject>(std::move(data)));
}

// One shared 1 x 1 monochrome bitmap, created on first use, that memory and printer DCs start
// with. Being stock, it is exempt from the rule that a bitmap sits in one DC at a time, and
// SetDIBits refuses to write to it.
HBITMAP DefaultBitmap()
{
    static const HBITMAP stock = [] {
        BitmapData d;
        MakeDdb(1, 1, 1, &d);
        return Publish<HBITMAP>(std::make_shared<BitmapObject>(std::move(d), true));
    }();
    return stock;
}

namespace {

// The format a caller's header describes, with the colours or masks that follow it.
bool HeaderFormat(const BITMAPINFO* info, PixelFormat* f, std::vector<RGBQUAD>* table)
{
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int bpp = h.biBitCount;
    const bool fields = h.biCompression == BI_BITFIELDS;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || !ValidDepth(bpp) ||
        (h.biCompression != BI_RGB && !(fields && (bpp == 16 || bpp == 32))) || h.biWidth <= 0 ||
        h.biWidth > kMaxBitmapSide || h.biHeight == 0 || h.biHeight > kMaxBitmapSide || h.biHeight < -kMaxBitmapSide)
        return false;
    const auto* base = reinterpret_cast<const BYTE*>(info);
    f->bpp = bpp;
    DefaultMasks(bpp, f->masks);
    if (fields) {
        std::memcpy(f->masks, base + sizeof(BITMAPINFOHEADER), sizeof(f->masks));
        if (!ValidMasks(f->masks))
            return false;
    }
    f->alpha = bpp == 32 && DefaultMasks32(f->masks);
    if (bpp <= 8) {
        const DWORD full = DWORD(1) << bpp;
        const DWORD count = h.biClrUsed && h.biClrUsed < full ? h.biClrUsed : full;
        table->resize(count);
        std::memcpy(table->data(), base + h.biSize, count * sizeof(RGBQUAD));
        f->table = table->data();
        f->tableSize = static_cast<int>(count);
    }
    return true;
}

// The bitmap row that scan line s of a DIB of the given height shows, both aligned at the top.
LONG RowOfScanLine(LONG dibHeight, UINT s)
{
    if (dibHeight > 0)
        return static_cast<LONG>(static_cast<int64_t>(dibHeight) - 1 - s);
    return static_cast<LONG>(s);
}

}  // namespace

}  // namespace tqplat::gdi

using namespace tqplat::gdi;

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits)
{
    if (nWidth < 0 || nHeight < 0 || nPlanes != 1 || !ValidDepth(static_cast<int>(nBitCount))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    BitmapData d;
    // An empty size still succeeds and gives a 1 x 1 monochrome bitmap, whatever depth was asked
    // for. CreateCompatibleBitmap does the same.
    if (nWidth == 0 || nHeight == 0) {
        if (!MakeDdb(1, 1, 1, &d))
            return nullptr;
        return PublishBitmap(std::move(d));
    }
    if (!MakeDdb(nWidth, nHeight, static_cast<int>(nBitCount), &d))
        return nullptr;
    if (lpBits)
        std::memcpy(d.bits.data(), lpBits, d.bits.size());
    return PublishBitmap(std::move(d));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy)
{
    if (cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    BitmapData format;
    // Takes the lock itself, so it must be called without it. A null DC is accepted and stands for
    // the screen's format.
    if (!CompatibleFormat(hdc, &format)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    BitmapData d;
    if (cx == 0 || cy == 0) {
        if (!MakeDdb(1, 1, 1, &d))
            return nullptr;
    } else if (format.dib) {
        // A DIB section selected into the DC gives DIB sections of its own format.
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colors[256];
        } info{};
        info.header = format.header;
        info.header.biWidth = cx;
        // Keeps the row order of the selected DIB through the sign of the height.
        info.header.biHeight = format.topDown ? -cy : cy;
        info.header.biSizeImage = 0;
        if (format.compression == BI_BITFIELDS)
            std::memcpy(info.colors, format.masks, sizeof(format.masks));
        else if (!format.colors.empty())
            std::memcpy(info.colors, format.colors.data(), format.colors.size() * sizeof(RGBQUAD));
        info.header.biClrUsed = static_cast<DWORD>(format.colors.size());
        if (!MakeDib(reinterpret_cast<const BITMAPINFO*>(&info), sizeof(info.colors), &d))
            return nullptr;
    } else {
        if (!MakeDdb(cx, cy, format.bpp, &d))
            return nullptr;
        // MakeDdb filled in the default table; the selected bitmap's own colours replace it so
        // that indices mean the same in both.
        if (format.bpp <= 8)
            d.colors = format.colors;
    }
    return PublishBitmap(std::move(d));
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD offset)
{
    // Cleared before the checks, so that the caller sees null after a failure.
    if (ppvBits)
        *ppvBits = nullptr;
    if (!pbmi || usage != DIB_RGB_COLORS || hSection) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    BitmapData d;
    // The function gets no buffer length, so SIZE_MAX lifts the limit and the header alone decides
    // how much is read.
    if (!MakeDib(pbmi, SIZE_MAX, &d))
        return nullptr;
    auto object = std::make_shared<BitmapObject>(std::move(d));
    // Taken before the object is moved into Publish. Moving the shared pointer does not move the
    // pixel buffer, so the address holds as long as the object lives and its vector isn't resized.
    void* bits = object->data.bits.data();
    const HBITMAP bitmap = Publish<HBITMAP>(std::move(object));
    if (bitmap && ppvBits)
        *ppvBits = bits;
    return bitmap;
}

// Works in three ways: a zero bit count asks for the header, null bits ask for header details and
// colours, and otherwise the rows are converted as well. The first two return the bitmap's height,
// the last the number of rows found in the bitmap.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage)
{
    if (!lpbmi || usage != DIB_RGB_COLORS || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::shared_ptr<BitmapObject> bitmap = FindBitmap(hbm);
    if (!bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The shared pointer keeps the object alive even if its handle is removed meanwhile; the lock
    // guards its contents.
    std::lock_guard<std::mutex> lock(Lock());
    const BitmapData& b = bitmap->data;
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    if (h.biBitCount == 0) {
        // The header alone; nothing after it is written.
        h.biWidth = b.width;
        h.biHeight = b.height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(b.bpp);
        h.biCompression = b.compression;
        h.biSizeImage = static_cast<DWORD>(RowBytes(b.width, b.bpp, 4) * static_cast<size_t>(b.height));
        h.biXPelsPerMeter = 0;
        h.biYPelsPerMeter = 0;
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        return b.height;
    }
    const int bpp = h.biBitCount;
    const bool fields = h.biCompression == BI_BITFIELDS;
    if (!ValidDepth(bpp) || (h.biCompression != BI_RGB && !(fields && (bpp == 16 || bpp == 32))) || h.biWidth <= 0 ||
        h.biWidth > kMaxBitmapSide || h.biHeight == 0 || h.biHeight > kMaxBitmapSide || h.biHeight < -kMaxBitmapSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The target's colours: the bitmap's own at its depth, the default table otherwise; the
    // masks likewise. They are written after the header.
    auto* after = reinterpret_cast<BYTE*>(lpbmi) + h.biSize;
    std::vector<RGBQUAD> table;
    PixelFormat target;
    target.bpp = bpp;
    DefaultMasks(bpp, target.masks);
    if (bpp <= 8) {
        table = b.bpp == bpp ? b.colors : DefaultTable(bpp);
        // Writes 2, 16 or 256 entries whatever biClrUsed says, so the caller needs room for the
        // full table. Padding a short table also makes its size differ from the bitmap's, so the
        // rows then go through the index map instead of the plain copy.
        table.resize(size_t(1) << bpp, RGBQUAD{0, 0, 0, 0});
        std::memcpy(after, table.data(), table.size() * sizeof(RGBQUAD));
        target.table = table.data();
        target.tableSize = static_cast<int>(table.size());
    } else if (fields) {
        if (b.bpp == bpp) {
            const PixelFormat own = b.Format();
            std::copy(own.masks, own.masks + 3, target.masks);
        }
        else if (bpp == 16) {
            target.masks[0] = 0xF800;
            target.masks[1] = 0x07E0;
            target.masks[2] = 0x001F;
        }
        std::memcpy(reinterpret_cast<BYTE*>(lpbmi) + sizeof(BITMAPINFOHEADER), target.masks, sizeof(target.masks));
    }
    target.alpha = bpp == 32 && DefaultMasks32(target.masks);
    const size_t stride = RowBytes(h.biWidth, bpp, 4);
    const LONG dibLines = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (h.biSizeImage == 0)
        h.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(dibLines));
    if (!lpvBits)
        return b.height;
    if (start >= static_cast<UINT>(dibLines))
        return 0;
    const UINT lines = std::min<UINT>(cLines, static_cast<UINT>(dibLines) - start);
    RowConverter convert(b.Format(), target);
    const LONG width = std::min(h.biWidth, b.width);
    int done = 0;
    for (UINT i = 0; i < lines; ++i) {
        BYTE* row = static_cast<BYTE*>(lpvBits) + static_cast<size_t>(i) * stride;
        // Cleared in full first, so that padding, pixels right of a narrower bitmap and lines
        // outside it come out as zeros.
        std::memset(row, 0, stride);
        const LONG y = RowOfScanLine(h.biHeight, start + i);
        if (y < 0 || y >= b.height)
            continue;
        convert.Convert(b.Row(y), row, width);
        ++done;
    }
    return done;
}

// Writes scan lines into the bitmap. Rows and columns that the DIB does not cover keep their
// pixels, and the result counts the lines that fell inside the bitmap.
int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi, UINT usage)
{
    if (!lpbmi || !lpBits || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Declared before the converter and alive until the end, because source.table points into the
    // vector.
    PixelFormat source;
    std::vector<RGBQUAD> table;
    if (!HeaderFormat(lpbmi, &source, &table)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::shared_ptr<BitmapObject> bitmap = FindBitmap(hbm);
    if (!bitmap || bitmap->Stock()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> lock(Lock());
    BitmapData& b = bitmap->data;
    const BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    const LONG dibLines = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (start >= static_cast<UINT>(dibLines))
        return 0;
    const UINT lines = std::min<UINT>(cLines, static_cast<UINT>(dibLines) - start);
    const size_t stride = RowBytes(h.biWidth, source.bpp, 4);
    RowConverter convert(source, b.Format());
    const LONG width = std::min(h.biWidth, b.width);
    int done = 0;
    for (UINT i = 0; i < lines; ++i) {
        const LONG y = RowOfScanLine(h.biHeight, start + i);
        if (y < 0 || y >= b.height)
            continue;
        convert.Convert(static_cast<const BYTE*>(lpBits) + static_cast<size_t>(i) * stride, b.Row(y), width);
        ++done;
    }
    return done;
}
