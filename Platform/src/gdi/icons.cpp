// Icons, and icons and bitmaps loaded from module resources and files. Resource and file data is
// outside input: every size is checked against the bytes there before anything is read.
#include <cstring>
#include <map>
#include <tuple>

#include <windows.h>
#include <wingdi.h>
#include <libloaderapi.h>
#include <fileapi.h>
#include <tq/wcs.h>

#include "gdiobjects.h"

namespace tqplat::gdi {

namespace {

// Builds icons from .ico files, module resources, drawn system squares or a caller's bitmaps, and
// loads bitmaps from files and resources. LoadImageW settles the size and hands over to the icon
// or bitmap loader; ParseDib checks the raw bytes, MakeDib or MakeDdb allocates the pixels, and
// Scale and ConvertInto fit them to the wanted size and format. The finished data is published
// behind a handle. Icon and bitmap data is copied under Lock(), while SharedLock() guards the map
// of shared icons. Those stay published for good, so the handles in that map remain valid.
constexpr size_t kMaxImageFile = size_t(64) << 20;

// An icon's pixels and hotspot, held apart from any handle so that it can be built, scaled and
// copied before it is published. The width and height are those of the picture, which is not
// always the height of the mask.
struct IconData {
    bool isIcon = true;
    DWORD xHotspot = 0;
    DWORD yHotspot = 0;
    LONG width = 0;
    LONG height = 0;
    // With a colour bitmap this is the AND mask alone. Without one it has 2 * height rows, the AND
    // rows first and the XOR rows below, so a 32 by 32 monochrome icon has a 32 by 64 mask.
    BitmapData mask;
    bool hasColor = false;
    BitmapData color;
};

// Shared icons are passed to GdiObject as not counted, which makes Stock() true for them;
// DestroyIcon relies on that to leave them alone. The data is not written after construction, so a
// changed icon means a new object.
class IconObject : public GdiObject {
public:
    IconObject(IconData data, bool shared) : GdiObject(GdiType::Icon, !shared), data(std::move(data)) {}
    IconData data;
};

std::shared_ptr<IconObject> FindIcon(HICON icon)
{
    return Find<IconObject>(icon, GdiType::Icon);
}

// Converts a bitmap into another format of the same size (target's format fields set, bits
// allocated).
void ConvertInto(const BitmapData& source, BitmapData* target)
{
    // Row() counts from the top in both bitmaps, so a bottom-up DIB lands the right way up in a
    // top-down one without any flipping here.
    RowConverter convert(source.Format(), target->Format());
    for (LONG y = 0; y < source.height && y < target->height; ++y)
        convert.Convert(source.Row(y), target->Row(y), std::min(source.width, target->width));
}

// A plain 32-bit DIB (bottom up) of the size.
bool MakeDib32(LONG width, LONG height, BitmapData* out)
{
    // The zeroed header already means BI_RGB without a colour table, which is why MakeDib is told
    // that no bytes follow the header.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    return MakeDib(&info, 0, out);
}

// Nearest-neighbour scaling into a 32-bit DIB (colour) or a monochrome bitmap (mask).
bool Scale(const BitmapData& source, LONG width, LONG height, bool mono, BitmapData* out)
{
    // The result is built in a local and moved out at the end, so a failure leaves *out as it was.
    BitmapData d;
    if (!(mono ? MakeDdb(width, height, 1, &d) : MakeDib32(width, height, &d)))
        return false;
    const PixelFormat from = source.Format();
    const PixelFormat to = d.Format();
    RowConverter single(from, to);
    // One output row still in the source's depth. Converting after sampling means the converter
    // handles just the pixels that are kept.
    std::vector<BYTE> sampled(RowBytes(width, source.bpp, 4) + 4, 0);
    for (LONG y = 0; y < height; ++y) {
        // Rounding down keeps the row below source.height: going from 32 rows to 16, row 5 reads
        // row 10. The product is taken in 64 bits because 65535 * 65536 does not fit a LONG.
        const BYTE* row = source.Row(static_cast<LONG>(static_cast<int64_t>(y) * source.height / height));
        // Gather the row's samples in the source format, then convert them in one pass.
        std::fill(sampled.begin(), sampled.end(), 0);
        for (LONG x = 0; x < width; ++x) {
            const LONG sx = static_cast<LONG>(static_cast<int64_t>(x) * source.width / width);
            // Pixels under 8 bits are packed with the leftmost in the high bits. At 1 bit, sx = 10
            // is in byte 1 at shift 7 - 2 = 5; at 4 bits, sx = 3 is the low half of byte 1. The
            // value is ORed into its new place, so the buffer has to be cleared before each row.
            if (source.bpp < 8) {
                const int perByte = 8 / source.bpp;
                const int shiftFrom = (perByte - 1 - sx % perByte) * source.bpp;
                const int shiftTo = (perByte - 1 - x % perByte) * source.bpp;
                const BYTE value = static_cast<BYTE>((row[sx / perByte] >> shiftFrom) & ((1 << source.bpp) - 1));
                sampled[static_cast<size_t>(x / perByte)] |= static_cast<BYTE>(value << shiftTo);
            } else {
                const size_t n = static_cast<size_t>(source.bpp / 8);
                std::memcpy(&sampled[static_cast<size_t>(x) * n], row + static_cast<size_t>(sx) * n, n);
            }
        }
        single.Convert(sampled.data(), d.Row(y), width);
    }
    *out = std::move(d);
    return true;
}

// Rows first ... first + rows - 1 of a mask, scaled to cx by cy, as a monochrome bitmap.
bool MaskHalf(const BitmapData& mask, LONG first, LONG rows, LONG cx, LONG cy, BitmapData* out)
{
    // Copying the rows into a bitmap of their own lets Scale treat them as a whole picture. Rows
    // past the end of the mask are not read and stay zero.
    BitmapData half;
    if (!MakeDdb(mask.width, rows, 1, &half))
        return false;
    RowConverter convert(mask.Format(), half.Format());
    for (LONG y = 0; y < rows && first + y < mask.height; ++y)
        convert.Convert(mask.Row(first + y), half.Row(y), mask.width);
    return Scale(half, cx, cy, true, out);
}

// Resizes an icon in place, working on a copy so that a failed step leaves the icon unchanged. A
// size of zero or less means the icon's own size is kept.
bool Scaled(IconData* icon, LONG cx, LONG cy)
{
    if (cx <= 0 || cy <= 0 || (cx == icon->width && cy == icon->height))
        return true;
    // This copies the pixels too; the fields not set below, such as isIcon and hasColor, carry
    // over from it.
    IconData scaled = *icon;
    scaled.width = cx;
    scaled.height = cy;
    if (icon->hasColor) {
        if (!Scale(icon->color, cx, cy, false, &scaled.color) || !Scale(icon->mask, cx, cy, true, &scaled.mask))
            return false;
    } else {
        // AND over XOR: each half on its own.
        BitmapData andPart, xorPart;
        if (!MaskHalf(icon->mask, 0, icon->height, cx, cy, &andPart) ||
            !MaskHalf(icon->mask, icon->height, icon->height, cx, cy, &xorPart) || !MakeDdb(cx, cy * 2, 1, &scaled.mask))
            return false;
        // Both halves and the joined mask are top-down bitmaps of the same width and depth, so
        // their strides agree and the halves can be set end to end: cy AND rows, then cy XOR rows.
        std::memcpy(scaled.mask.bits.data(), andPart.bits.data(), andPart.bits.size());
        std::memcpy(scaled.mask.bits.data() + andPart.bits.size(), xorPart.bits.data(), xorPart.bits.size());
    }
    // The hotspot is put back at the centre of the new size rather than scaled from the old one.
    scaled.xHotspot = static_cast<DWORD>(cx / 2);
    scaled.yHotspot = static_cast<DWORD>(cy / 2);
    *icon = std::move(scaled);
    return true;
}

// A DIB in memory (a resource, or a file's data after its file header): the header, its colours
// and where its bits start, all within `size` bytes. `bitsOffset` is where the bits are when the
// caller knows it (a file header says so), else 0: right after the colours.
struct DibView {
    // Points into info, so it holds only while that buffer stays put; a copy of the view would
    // still point at the first view's buffer.
    const BITMAPINFOHEADER* header = nullptr;
    std::vector<BYTE> info;  // header and colours (or masks), for MakeDib
    // Points into the caller's data and is not a copy, so the file or resource must outlive the
    // view.
    const BYTE* bits = nullptr;
    size_t bitsSize = 0;
};

// Checks the header, the colour table and the pixel rows against size before anything is handed
// out, and fills the view only once the header part has passed. A positive rows replaces the
// header's height in the pixel check; IconFromImage uses that because its header counts the mask
// rows as well.
bool ParseDib(const BYTE* data, size_t size, size_t bitsOffset, LONG rows, DibView* view)
{
    if (!data || size < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    BITMAPINFOHEADER h;
    // The header is copied out because the data may lie at any alignment.
    std::memcpy(&h, data, sizeof(h));
    // The height may be twice kMaxBitmapSide because an icon's header counts colour and mask rows
    // together. Bounding it below as well keeps the later negation from overflowing.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || h.biPlanes != 1 ||
        !ValidDepth(h.biBitCount) || h.biWidth <= 0 || h.biWidth > kMaxBitmapSide || h.biHeight == 0 ||
        h.biHeight > 2 * kMaxBitmapSide || h.biHeight < -kMaxBitmapSide) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32))) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    size_t colours = 0;
    // A count of zero, or one beyond the depth, means the full table: at 8 bits, biClrUsed = 16
    // gives 64 bytes and 0 gives 1024. Above 8 bits a table is optional, but its bytes still have
    // to be skipped to reach the pixels.
    if (h.biBitCount <= 8) {
        const DWORD full = DWORD(1) << h.biBitCount;
        colours = (h.biClrUsed && h.biClrUsed < full ? h.biClrUsed : full) * sizeof(RGBQUAD);
    } else if (h.biClrUsed <= 256) {
        colours = h.biClrUsed * sizeof(RGBQUAD);
    } else {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    // The three masks follow a plain BITMAPINFOHEADER as 12 extra bytes; longer headers already
    // count them in biSize.
    const size_t masks = h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER) ? 12 : 0;
    const size_t infoSize = h.biSize + masks + colours;
    // An offset below infoSize would place the pixels inside the header or colours. Holding both
    // values to size also keeps size - start from wrapping below zero.
    if (infoSize > size || (bitsOffset && (bitsOffset < infoSize || bitsOffset > size))) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    view->info.assign(data, data + infoSize);
    view->header = reinterpret_cast<const BITMAPINFOHEADER*>(view->info.data());
    const size_t start = bitsOffset ? bitsOffset : infoSize;
    const size_t stride = RowBytes(h.biWidth, h.biBitCount, 4);
    const size_t lines = static_cast<size_t>(rows > 0 ? rows : (h.biHeight < 0 ? -h.biHeight : h.biHeight));
    // Dividing the limit by lines comes first so that stride * lines cannot overflow when it is
    // compared with the bytes left.
    if (stride == 0 || lines == 0 || stride > kMaxBitmapBytes / lines || stride * lines > size - start) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    view->bits = data + start;
    view->bitsSize = size - start;
    return true;
}

// One icon image as a resource or an .ico file holds it: a DIB whose height covers the colour
// (XOR) rows and then the AND mask rows, both bottom up.
bool IconFromImage(const BYTE* data, size_t size, LONG cx, LONG cy, IconData* out)
{
    // PNG-compressed images are told by their signature before the bytes are read as a DIB header,
    // so callers get a different error for them than for damaged data.
    if (size >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    if (size < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof(h));
    if (h.biHeight <= 0 || h.biHeight % 2 != 0 || h.biCompression != BI_RGB) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    // From here height is one picture's rows. A 32 by 32 icon has biHeight = 64, and ParseDib is
    // asked to find just the 32 colour rows, since the mask may be absent.
    const LONG height = h.biHeight / 2;
    DibView view;
    if (!ParseDib(data, size, 0, height, &view))
        return false;
    const LONG width = h.biWidth;
    const int bpp = h.biBitCount;
    // ParseDib has made sure of xorBytes, so taking it from bitsSize below cannot wrap. For 32 by
    // 32 at 32 bits that is 4096 bytes of colour, then 4 * 32 = 128 bytes of mask.
    const size_t xorBytes = RowBytes(width, bpp, 4) * static_cast<size_t>(height);
    const size_t andStride = RowBytes(width, 1, 4);
    const size_t andBytes = andStride * static_cast<size_t>(height);
    // A 32-bit image may leave the mask out; its alpha tells what is seen.
    const bool hasMask = view.bitsSize - xorBytes >= andBytes;
    if (!hasMask && bpp != 32) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    // The header copy is cut to the colour rows before MakeDib sees it; with the doubled height
    // MakeDib would size the bitmap for the mask rows too. The image size is cleared because it
    // may have counted them.
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(view.info.data());
    header->biHeight = height;
    header->biSizeImage = 0;
    BitmapData colour;
    if (!MakeDib(reinterpret_cast<const BITMAPINFO*>(view.info.data()), view.info.size() - header->biSize, &colour))
        return false;
    std::memcpy(colour.bits.data(), view.bits, xorBytes);

    IconData icon;
    icon.width = width;
    icon.height = height;
    icon.xHotspot = static_cast<DWORD>(width / 2);
    icon.yHotspot = static_cast<DWORD>(height / 2);
    // A monochrome icon needs room for its XOR rows below the AND rows. MakeDdb zeroes the bits,
    // so a 32-bit image without a mask gets an all-zero AND mask, which hides nothing.
    const LONG maskRows = bpp == 1 ? height * 2 : height;
    if (!MakeDdb(width, maskRows, 1, &icon.mask))
        return false;
    if (hasMask) {
        // The file's rows run bottom up in DWORD strides while the mask runs top down with a
        // stride of its own, so rows are copied one by one, in reverse, and without the padding.
        const BYTE* andBits = view.bits + xorBytes;
        const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
        for (LONG y = 0; y < height; ++y)
            std::memcpy(icon.mask.Row(y), andBits + static_cast<size_t>(height - 1 - y) * andStride, rowBytes);
    }
    if (bpp == 1) {
        // Monochrome: no colour bitmap; the XOR rows, as black and white, go below the AND rows.
        BitmapData lower;
        MakeDdb(width, height, 1, &lower);
        ConvertInto(colour, &lower);
        std::memcpy(icon.mask.bits.data() + icon.mask.stride * static_cast<size_t>(height), lower.bits.data(),
                    lower.bits.size());
    } else {
        icon.hasColor = true;
        icon.color = std::move(colour);
    }
    if (!Scaled(&icon, cx, cy))
        return false;
    *out = std::move(icon);
    return true;
}

// A bitmap from a DIB: in its own format (a DIB section), monochrome, or screen-compatible;
// stretched to cx by cy when they are given and differ.
HBITMAP BitmapFromDib(const DibView& view, LONG cx, LONG cy, UINT flags)
{
    BitmapData dib;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(view.info.data());
    // MakeDib gets the bytes after the header as its limit for reading colours or masks.
    if (!MakeDib(info, view.info.size() - view.header->biSize, &dib))
        return nullptr;
    std::memcpy(dib.bits.data(), view.bits, dib.bits.size());
    // Both sizes must be given; with just one the bitmap keeps its own size. Scale returns a
    // 32-bit DIB, so a stretched bitmap no longer has the source's depth, even with
    // LR_CREATEDIBSECTION.
    if (cx > 0 && cy > 0 && (cx != dib.width || cy != dib.height)) {
        BitmapData scaled;
        if (!Scale(dib, cx, cy, false, &scaled))
            return nullptr;
        dib = std::move(scaled);
    }
    if (flags & LR_CREATEDIBSECTION)
        return PublishBitmap(std::move(dib));
    BitmapData target;
    // The depth is taken from the view's header and not from dib, which is 32 bits after
    // stretching; a 1-bit source therefore still ends up monochrome.
    const bool mono = (flags & LR_MONOCHROME) || view.header->biBitCount == 1;
    if (!MakeDdb(dib.width, dib.height, mono ? 1 : CurrentScreen().bitsPerPixel, &target))
        return nullptr;
    ConvertInto(dib, &target);
    return PublishBitmap(std::move(target));
}

// The contents of a file, at most kMaxImageFile bytes.
bool ReadWholeFile(LPCWSTR path, std::vector<BYTE>* data)
{
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) != FALSE;
    // The negative test comes before the unsigned cast. The limit also keeps the size within the
    // DWORD that ReadFile takes.
    if (ok && (size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > kMaxImageFile)) {
        SetLastError(ERROR_INVALID_DATA);
        ok = false;
    }
    if (ok) {
        data->resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = data->empty() || (ReadFile(file, data->data(), static_cast<DWORD>(data->size()), &read, nullptr) &&
                               read == data->size());
        if (ok && read != data->size()) {
            SetLastError(ERROR_READ_FAULT);
            ok = false;
        }
    }
    // CloseHandle may change the last error, so the one from the failed step is saved and put back
    // for the caller.
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return ok;
}

// The best image of an .ico file for cx by cy: its directory rewritten as a resource's group
// directory (ids are the entries' positions from 1), so that the one picking rule applies.
bool IconFromFile(LPCWSTR path, LONG cx, LONG cy, bool mono, IconData* out)
{
    std::vector<BYTE> file;
    if (!ReadWholeFile(path, &file))
        return false;
    // These read little-endian values byte by byte, which works at any alignment. They do not
    // check bounds, so callers must have compared the position with the file size.
    const auto u16 = [&](size_t at) { return static_cast<WORD>(file[at] | (file[at + 1] << 8)); };
    const auto u32 = [&](size_t at) {
        return static_cast<DWORD>(file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (DWORD(file[at + 3]) << 24));
    };
    if (file.size() < 6 || u16(0) != 0 || u16(2) != 1) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    const size_t count = u16(4);
    // Dividing the remaining bytes by the 16-byte entry size shows that the whole directory is
    // present before it is walked.
    if (count == 0 || (file.size() - 6) / 16 < count) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    // The 6-byte header is the same in both forms. A file entry has 12 shared bytes and then a
    // 4-byte offset, where a group entry has a 2-byte id, so entries shrink from 16 to 14 bytes.
    std::vector<BYTE> group(file.begin(), file.begin() + 6);
    for (size_t i = 0; i < count; ++i) {
        const size_t e = 6 + 16 * i;
        group.insert(group.end(), file.begin() + static_cast<std::ptrdiff_t>(e),
                     file.begin() + static_cast<std::ptrdiff_t>(e + 12));
        group.push_back(static_cast<BYTE>((i + 1) & 0xFF));
        group.push_back(static_cast<BYTE>((i + 1) >> 8));
    }
    const WORD id = tq::PickIconFromDirectory(group.data(), static_cast<DWORD>(group.size()), cx, cy, mono);
    if (id == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    // The id leads back to the file's own entry: id 3 is at 6 + 32 = 38, with its byte count at 46
    // and its offset at 50. Numbering from 1 leaves 0 free to mean that nothing was picked.
    const size_t e = 6 + 16 * static_cast<size_t>(id - 1);
    const size_t bytes = u32(e + 8);
    const size_t offset = u32(e + 12);
    // The length is compared with what is left after the offset, because offset + bytes could
    // overflow where size_t is 32 bits.
    if (offset > file.size() || bytes > file.size() - offset) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return IconFromImage(file.data() + offset, bytes, cx, cy, out);
}

// A system icon (IDI_...): a plain square in a colour of its own, made once.
bool SystemIcon(WORD id, IconData* out)
{
    // The range matches the seven entries of the table below, which is indexed by id - 32512; a
    // new id needs a new colour there.
    if (id < 32512 || id > 32518) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    static const COLORREF colours[] = {RGB(0x00, 0x78, 0xD7), RGB(0xE8, 0x11, 0x23), RGB(0x00, 0x63, 0xB1),
                                       RGB(0xFF, 0xB9, 0x00), RGB(0x00, 0x99, 0xBC), RGB(0x10, 0x7C, 0x10),
                                       RGB(0xFF, 0xB9, 0x00)};
    IconData icon;
    icon.width = icon.height = 32;
    icon.xHotspot = icon.yHotspot = 16;
    icon.hasColor = true;
    // The mask stays zeroed, so the whole square is opaque.
    if (!MakeDib32(32, 32, &icon.color) || !MakeDdb(32, 32, 1, &icon.mask))
        return false;
    const COLORREF c = colours[id - 32512];
    for (LONG y = 0; y < 32; ++y) {
        for (LONG x = 0; x < 32; ++x) {
            BYTE* p = icon.color.Row(y) + 4 * x;
            // The DIB stores blue first while a COLORREF keeps red in its low byte, hence the
            // swap. The fourth byte is alpha and is set to opaque.
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
            p[3] = 0xFF;
        }
    }
    *out = std::move(icon);
    return true;
}

// Shared icons by module, resource (an id, or 0 and the upper-case name), size and colour choice;
// kept for the life of the process.
using SharedKey = std::tuple<uint32_t, ULONG_PTR, tq::wstring, LONG, LONG, bool>;
std::mutex& SharedLock()
{
    static std::mutex lock;
    return lock;
}
std::map<SharedKey, uint32_t>& SharedIcons()
{
    static std::map<SharedKey, uint32_t> icons;
    return icons;
}

// Menus ask for the same icons by id on every build: an id is keyed as it is.
SharedKey MakeSharedKey(HINSTANCE module, LPCWSTR name, LONG cx, LONG cy, bool mono)
{
    // A small integer in place of a pointer is a resource id and must not be read as a string.
    // Names are copied and upper-cased, so the key does not depend on the caller's buffer or on
    // letter case.
    if (IS_INTRESOURCE(name))
        return SharedKey(HandleValue(module), reinterpret_cast<ULONG_PTR>(name), tq::wstring(), cx, cy, mono);
    return SharedKey(HandleValue(module), 0, tq::ToUpper(tq::wstring(name)), cx, cy, mono);
}

// Finds or builds an icon. An unshared one is new on each call and belongs to the caller; a shared
// one is looked up first and published at most once per key.
HICON LoadIconImage(HINSTANCE module, LPCWSTR name, LONG cx, LONG cy, UINT flags)
{
    const bool mono = (flags & LR_MONOCHROME) != 0;
    // LR_SHARED has no effect on icons from files, so those are the caller's to destroy.
    const bool shared = (flags & LR_SHARED) && !(flags & LR_LOADFROMFILE);
    SharedKey key;
    if (shared) {
        key = MakeSharedKey(module, name, cx, cy, mono);
        // Held just for the lookup, so that decoding does not block other threads' loads.
        std::lock_guard<std::mutex> lock(SharedLock());
        const auto found = SharedIcons().find(key);
        if (found != SharedIcons().end())
            return ToHandle<HICON>(found->second);
    }
    IconData icon;
    bool ok;
    if (flags & LR_LOADFROMFILE) {
        ok = IconFromFile(name, cx, cy, mono, &icon);
    } else if (!module && IS_INTRESOURCE(name) && reinterpret_cast<ULONG_PTR>(name) >= 32512) {
        ok = SystemIcon(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)), &icon) && Scaled(&icon, cx, cy);
    } else {
        tq::IconImage image;
        ok = tq::FindIconImage(module, name, cx, cy, mono, &image) && IconFromImage(image.bits, image.size, cx, cy, &icon);
    }
    if (!ok)
        return nullptr;
    if (!shared)
        return Publish<HICON>(std::make_shared<IconObject>(std::move(icon), false));
    // Another thread may have published the same key while this one was decoding. Looking again
    // under the lock makes both return one handle, and this thread's copy is dropped.
    std::lock_guard<std::mutex> lock(SharedLock());
    const auto found = SharedIcons().find(key);
    if (found != SharedIcons().end())
        return ToHandle<HICON>(found->second);
    const HICON handle = Publish<HICON>(std::make_shared<IconObject>(std::move(icon), true));
    // A failed publish is not remembered, so the next call tries again.
    if (handle)
        SharedIcons().emplace(key, HandleValue(handle));
    return handle;
}

HBITMAP LoadBitmapImage(HINSTANCE module, LPCWSTR name, LONG cx, LONG cy, UINT flags)
{
    DibView view;
    if (flags & LR_LOADFROMFILE) {
        std::vector<BYTE> file;
        if (!ReadWholeFile(name, &file))
            return nullptr;
        if (file.size() < sizeof(BITMAPFILEHEADER) || file[0] != 'B' || file[1] != 'M') {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        BITMAPFILEHEADER fh;
        std::memcpy(&fh, file.data(), sizeof(fh));
        // ParseDib sees the data without its file header, so the offset is reduced by that size:
        // 54 becomes 40. An offset inside the file header becomes SIZE_MAX, which ParseDib
        // rejects.
        const size_t offset = fh.bfOffBits >= sizeof(fh) ? fh.bfOffBits - sizeof(fh) : SIZE_MAX;
        if (!ParseDib(file.data() + sizeof(fh), file.size() - sizeof(fh), offset, 0, &view))
            return nullptr;
        // This must run inside the block, as the view's bits point into the file buffer that is
        // freed at its end.
        return BitmapFromDib(view, cx, cy, flags);
    }
    const HRSRC resource = FindResourceW(module, name, RT_BITMAP);
    if (!resource)
        return nullptr;
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, resource)));
    if (!ParseDib(data, SizeofResource(module, resource), 0, 0, &view))
        return nullptr;
    return BitmapFromDib(view, cx, cy, flags);
}

}  // namespace

}  // namespace tqplat::gdi

using namespace tqplat::gdi;

// Makes an icon from copies of the caller's bitmaps, which stay the caller's to delete. Without a
// colour bitmap the mask is taken as AND rows over XOR rows, so the icon is half as high.
HICON CreateIconIndirect(PICONINFO piconinfo)
{
    if (!piconinfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::shared_ptr<BitmapObject> mask = FindBitmap(piconinfo->hbmMask);
    const std::shared_ptr<BitmapObject> colour = piconinfo->hbmColor ? FindBitmap(piconinfo->hbmColor) : nullptr;
    if (!mask || (piconinfo->hbmColor && !colour)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    IconData icon;
    {
        std::lock_guard<std::mutex> lock(Lock());
        icon.mask = mask->data;
        if (colour) {
            icon.hasColor = true;
            icon.color = colour->data;
            icon.width = colour->data.width;
            icon.height = colour->data.height;
        } else {
            icon.width = mask->data.width;
            icon.height = mask->data.height / 2;
        }
    }
    // A mask of a single row without colour halves to 0 and is refused here.
    if (icon.height < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    icon.isIcon = piconinfo->fIcon != FALSE;
    // The caller's hotspot counts just for cursors; an icon's is its centre.
    icon.xHotspot = icon.isIcon ? static_cast<DWORD>(icon.width / 2) : piconinfo->xHotspot;
    icon.yHotspot = icon.isIcon ? static_cast<DWORD>(icon.height / 2) : piconinfo->yHotspot;
    return Publish<HICON>(std::make_shared<IconObject>(std::move(icon), false));
}

// Hands out new bitmaps on each successful call, which the caller must delete. The structure is
// written only after both have been published, so it is untouched on failure.
BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo)
{
    const std::shared_ptr<IconObject> icon = FindIcon(hIcon);
    if (!icon || !piconinfo) {
        SetLastError(icon ? ERROR_INVALID_PARAMETER : ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    BitmapData mask, colour;
    {
        std::lock_guard<std::mutex> lock(Lock());
        mask = icon->data.mask;
        if (icon->data.hasColor)
            colour = icon->data.color;
    }
    const HBITMAP hMask = PublishBitmap(std::move(mask));
    const HBITMAP hColour = icon->data.hasColor ? PublishBitmap(std::move(colour)) : nullptr;
    if (!hMask || (icon->data.hasColor && !hColour)) {
        // If one bitmap was published and the other was not, the first is deleted again, since the
        // caller never learns its handle.
        if (hMask)
            DeleteObject(hMask);
        if (hColour)
            DeleteObject(hColour);
        return FALSE;
    }
    piconinfo->fIcon = icon->data.isIcon ? TRUE : FALSE;
    piconinfo->xHotspot = icon->data.xHotspot;
    piconinfo->yHotspot = icon->data.yHotspot;
    piconinfo->hbmMask = hMask;
    piconinfo->hbmColor = hColour;
    return TRUE;
}

BOOL DestroyIcon(HICON hIcon)
{
    const std::shared_ptr<IconObject> icon = FindIcon(hIcon);
    if (!icon) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    // A shared handle may be in use elsewhere and is still in the shared map, so the call succeeds
    // without removing it.
    if (icon->Stock())
        return TRUE;
    return tqplat::RemoveHandle(tqplat::HandleValue(hIcon)) ? TRUE : FALSE;
}

// The copy is unshared even when the source is shared, so it has to be destroyed on its own.
HICON CopyIcon(HICON hIcon)
{
    const std::shared_ptr<IconObject> icon = FindIcon(hIcon);
    if (!icon) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return nullptr;
    }
    IconData copy;
    {
        std::lock_guard<std::mutex> lock(Lock());
        copy = icon->data;
    }
    return Publish<HICON>(std::make_shared<IconObject>(std::move(copy), false));
}

HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad)
{
    if (!name || cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (type == IMAGE_ICON) {
        // Defaults are filled in side by side before a missing side is copied from the other: cx =
        // 16, cy = 0 gives 16 by 32 with LR_DEFAULTSIZE and 16 by 16 without it. If both are still
        // 0, a file or resource icon keeps the size of the image picked.
        if ((fuLoad & LR_DEFAULTSIZE) && cx == 0)
            cx = 32;
        if ((fuLoad & LR_DEFAULTSIZE) && cy == 0)
            cy = 32;
        if (cx && !cy)
            cy = cx;
        if (cy && !cx)
            cx = cy;
        return LoadIconImage(hInst, name, cx, cy, fuLoad);
    }
    if (type == IMAGE_BITMAP)
        return LoadBitmapImage(hInst, name, cx, cy, fuLoad);
    SetLastError(type == IMAGE_CURSOR ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return nullptr;
}

// The large icon size agrees with the 32 used by LoadImageW and LoadIconW; an index not listed
// gives 0.
int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
    }
}

// Loads as shared, so repeated calls for one icon return the same handle and DestroyIcon leaves it
// in place.
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName)
{
    return static_cast<HICON>(LoadImageW(hInstance, lpIconName, IMAGE_ICON, 32, 32, LR_SHARED));
}

// Zero sizes keep the bitmap's own size, and without flags the result is monochrome for a 1-bit
// source and screen-compatible otherwise. Each successful call publishes a new bitmap for the
// caller to delete.
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName)
{
    return static_cast<HBITMAP>(LoadImageW(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, 0));
}
