// The stream form of bitmaps and icons.
#include <cstring>
#include <vector>

#include <tqgdi/tqgdi.h>
#include <tqstream/tqtypedstream.h>

namespace {

constexpr DWORD kMaxColourTable = 256 * sizeof(RGBQUAD);
constexpr LONG kMaxSide = 65536;
constexpr uint64_t kMaxPixelBytes = uint64_t(256) << 20;

// The size of the colour table that follows the header, by depth; 0 for what has none defined
// (no bitmap: every field 0).
uint64_t ColourTableSize(const BITMAPINFOHEADER& h)
{
    switch (h.biBitCount) {
    case 1:
        return 8;
    case 4:
        return 64;
    case 8:
        return 1024;
    case 16:
    case 32:
        if (h.biCompression == BI_BITFIELDS)
            return 12;
        return h.biClrUsed ? uint64_t(4) * h.biClrUsed : 8;
    case 24:
        return h.biClrUsed ? uint64_t(4) * h.biClrUsed : 8;
    default:
        return 0;
    }
}

uint64_t RowBytes(LONG width, WORD bpp)
{
    return (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
}

[[noreturn]] void Damaged()
{
    throw CtqStreamException();
}

// A record whose bitmap was absent when it was written.
bool IsEmpty(DWORD tableSize, const BITMAPINFOHEADER& h)
{
    return tableSize == 0 && h.biWidth == 0 && h.biHeight == 0 && h.biPlanes == 0 && h.biBitCount == 0 &&
           h.biSizeImage == 0;
}

bool IsBlackAndWhite(const RGBQUAD* colours)
{
    return colours[0].rgbRed == 0 && colours[0].rgbGreen == 0 && colours[0].rgbBlue == 0 && colours[1].rgbRed == 0xFF &&
           colours[1].rgbGreen == 0xFF && colours[1].rgbBlue == 0xFF;
}

}  // namespace

void tqWriteBitmap(CtqBitmap& bitmap, ItqStream* stream)
{
    CtqOutStream out(stream, 1, 0, 0);
    CtqScreenDC dc;
    // Monochrome bitmaps take black and white as their two colours.
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));

    BITMAPINFOHEADER query{};
    query.biSize = sizeof(BITMAPINFOHEADER);
    GetDIBits(dc, bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&query), DIB_RGB_COLORS);
    const DWORD tableSize = ColourTableSize(query) <= kMaxColourTable ? static_cast<DWORD>(ColourTableSize(query)) : 0;

    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + tableSize, 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    GetDIBits(dc, bitmap, 0, 0, nullptr, bmi, DIB_RGB_COLORS);
    std::vector<BYTE> pixels(header->biSizeImage, 0);
    const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    if (!pixels.empty())
        GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), bmi, DIB_RGB_COLORS);

    // In this machine's byte order, as the record is defined. A failing write throws, so that a
    // broken record is never taken for a written one.
    out.Write(&tableSize, sizeof(tableSize));
    out.Write(info.data(), static_cast<ULONG>(info.size()));
    if (!pixels.empty())
        out.Write(pixels.data(), static_cast<ULONG>(pixels.size()));
}

void tqReadBitmap(CtqBitmap& bitmap, ItqStream* stream)
{
    CtqInStream in(stream);
    DWORD tableSize = 0;
    in.Read(&tableSize, sizeof(tableSize));
    if (tableSize > kMaxColourTable || tableSize % sizeof(RGBQUAD) != 0)
        Damaged();
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + tableSize, 0);
    in.Read(info.data(), static_cast<ULONG>(info.size()));
    BITMAPINFOHEADER h;
    std::memcpy(&h, info.data(), sizeof(h));
    if (h.biSize != sizeof(BITMAPINFOHEADER))
        Damaged();
    if (IsEmpty(tableSize, h)) {
        bitmap.SetHandle(nullptr);
        return;
    }
    const WORD bpp = h.biBitCount;
    const bool validDepth = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    const bool validCompression =
        h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32));
    const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    if (h.biPlanes != 1 || !validDepth || !validCompression || h.biWidth <= 0 || h.biWidth > kMaxSide || height == 0 ||
        height > kMaxSide || ColourTableSize(h) != tableSize)
        Damaged();
    // The pixels are exactly the rows the header describes, and there in the stream, before
    // anything is allocated for them.
    const uint64_t imageSize = RowBytes(h.biWidth, bpp) * static_cast<uint64_t>(height);
    if (imageSize > kMaxPixelBytes || h.biSizeImage != imageSize)
        Damaged();
    if (in.Remaining() < imageSize)
        throw CtqEndOfStreamException();
    std::vector<BYTE> pixels(static_cast<size_t>(imageSize));
    in.Read(pixels.data(), static_cast<ULONG>(pixels.size()));

    // Masks of 16- and 32-bit records are read by the platform from the colour table's place.
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    CtqScreenDC screen;
    HBITMAP made = nullptr;
    if (bpp == 1 && IsBlackAndWhite(bmi->bmiColors)) {
        // Monochrome: compatible with a memory DC, which holds a monochrome bitmap.
        HDC memory = CreateCompatibleDC(nullptr);
        made = CreateCompatibleBitmap(memory, h.biWidth, static_cast<int>(height));
        DeleteDC(memory);
    } else {
        // Its own format, so that depth and colours survive (a screen-compatible bitmap would
        // take the screen's depth).
        void* bits = nullptr;
        made = CreateDIBSection(screen, bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    }
    if (!made)
        Damaged();
    if (SetDIBits(screen, made, 0, static_cast<UINT>(height), pixels.data(), bmi, DIB_RGB_COLORS) != height) {
        DeleteObject(made);
        Damaged();
    }
    bitmap.SetHandle(made);
}

void tqWriteIcon(CtqIcon& icon, ItqStream* stream)
{
    CtqOutStream out(stream, 1, 0, 0);
    ICONINFO info{};
    // A handle that is not an icon (any more) is written as no icon, never as undefined fields.
    const bool present = icon.GetIcon() && GetIconInfo(icon, &info);
    CtqBitmap mask(info.hbmMask);
    CtqBitmap colour(info.hbmColor);
    out << static_cast<uint8_t>(present ? 1 : 0);
    if (!present)
        return;
    out << static_cast<uint32_t>(info.fIcon) << static_cast<uint32_t>(info.xHotspot)
        << static_cast<uint32_t>(info.yHotspot);
    tqWriteBitmap(mask, stream);
    tqWriteBitmap(colour, stream);
}

void tqReadIcon(CtqIcon& icon, ItqStream* stream)
{
    CtqInStream in(stream);
    uint8_t present = 0;
    in >> present;
    if (!present)
        return;
    uint32_t isIcon = 0, x = 0, y = 0;
    in >> isIcon >> x >> y;
    CtqBitmap mask;
    CtqBitmap colour;
    tqReadBitmap(mask, stream);
    tqReadBitmap(colour, stream);
    if (!mask.GetBitmap())
        throw CtqStreamException();
    ICONINFO info{isIcon ? TRUE : FALSE, x, y, mask, colour};
    const HICON made = CreateIconIndirect(&info);
    if (!made)
        throw CtqStreamException();
    icon.SetIcon(made, true);
}

void tqWriteIcon(CtqIcon& icon, CtqOutStream& out)
{
    tqWriteIcon(icon, out.GetStream());
}

void tqReadIcon(CtqIcon& icon, CtqInStream& in)
{
    tqReadIcon(icon, in.GetStream());
}
