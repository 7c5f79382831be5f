// Image lists: rows of 32-bit images with masks, filled from icons and bitmaps through the public
// drawing functions (GetIconInfo, GetDIBits), read back as icons (CreateIconIndirect).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <tqsim/commctrl.h>

#include "../core/handletable.h"

namespace tqplat::imagelist {

namespace {

// Keeps lists of equally sized images behind handles and converts between them and GDI bitmaps or
// icons. Input is read into an Image, its mask becomes per-pixel flags, and Scale() brings it to
// the list's size before it is stored; output copies an Image and builds a new icon from it. Each
// list has a mutex for its images, and conversion is done outside that mutex. The reported library
// version is separate global state with its own lock. This limit applies to both sides of a list's
// images, merged ones included.
constexpr int kMaxSide = 256;

// One image: top-down BGRA pixels and a transparency flag per pixel.
struct Image {
    int width = 0;
    int height = 0;
    // Row by row without padding: pixel (x, y) is at y * width + x, and the same index finds its
    // flag in transparent. Both vectors must hold width * height entries.
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> transparent;
};

// Counts list objects, not handles: a list destroyed while another call still holds it is counted
// until that call lets go.
std::atomic<int64_t> g_LiveLists{0};

class ImageListObject : public HandleObject {
public:
    ImageListObject(int cx, int cy, UINT flags) : HandleObject(HandleKind::ImageList), cx(cx), cy(cy), flags(flags)
    {
        ++g_LiveLists;
    }
    ~ImageListObject() override { --g_LiveLists; }

    // The size and flags are const, so they are read without the lock.
    const int cx;
    const int cy;
    const UINT flags;
    std::mutex lock;
    // Guarded by lock. Each entry is exactly cx by cy, because Scale() or ImageList_Merge made it
    // that size.
    std::vector<Image> images;
};

std::shared_ptr<ImageListObject> Find(HIMAGELIST himl)
{
    return LookupAs<ImageListObject>(himl, HandleKind::ImageList);
}

// A bitmap's pixels as top-down 32-bit values; false for a handle that is no bitmap.
bool ReadBitmap(HBITMAP bitmap, Image* out)
{
    BITMAP bm{};
    if (!bitmap || GetObjectW(bitmap, sizeof bm, &bm) != sizeof bm || bm.bmWidth < 1 || bm.bmHeight < 1)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks GetDIBits for top-down rows, the order Image uses.
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    out->width = bm.bmWidth;
    out->height = bm.bmHeight;
    out->pixels.assign(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight), 0);
    // GetDIBits returns the number of rows copied, so a partial read counts as failure. By then
    // the output already has its size and some pixels, so callers drop it on false.
    if (GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(bm.bmHeight), out->pixels.data(), &info, DIB_RGB_COLORS) !=
        bm.bmHeight)
        return false;
    // Starts fully opaque; ApplyMask sets the flags afterwards where there is a mask.
    out->transparent.assign(out->pixels.size(), 0);
    return true;
}

// A mask read as colours: white (any colour but black) is transparent.
void ApplyMask(const Image& mask, int top, Image* image)
{
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            // Pixels beyond the mask's edges keep the flag they had, so a 16 by 16 mask on a 32 by
            // 32 image changes only the top left quarter.
            const int my = y + top;
            if (x < mask.width && my < mask.height)
                image->transparent[static_cast<size_t>(y) * image->width + x] =
                    (mask.pixels[static_cast<size_t>(my) * mask.width + x] & 0x00FFFFFFu) != 0 ? 1 : 0;
        }
}

// Nearest-neighbour scaling of an image (or of a strip of it) to the list's size.
Image Scale(const Image& source, int sx, int sw, int cx, int cy)
{
    Image out;
    out.width = cx;
    out.height = cy;
    out.pixels.assign(static_cast<size_t>(cx) * cy, 0);
    // Starts fully transparent, so target pixels whose source position falls outside the image
    // stay clear.
    out.transparent.assign(out.pixels.size(), 1);
    for (int y = 0; y < cy; ++y) {
        // The whole source height is always fitted to cy, even when only a strip of the width is
        // taken.
        const int fy = static_cast<int>(static_cast<int64_t>(y) * source.height / cy);
        for (int x = 0; x < cx; ++x) {
            // Rounds down to a source column: with sx 0, a width of 16 scaled to 32 maps column 5
            // to 5 * 16 / 32 = 2. The 64-bit product cannot overflow.
            const int fx = sx + static_cast<int>(static_cast<int64_t>(x) * sw / cx);
            if (fx >= source.width || fy >= source.height)
                continue;
            const size_t from = static_cast<size_t>(fy) * source.width + fx;
            const size_t to = static_cast<size_t>(y) * cx + x;
            out.pixels[to] = source.pixels[from];
            out.transparent[to] = source.transparent[from];
        }
    }
    return out;
}

bool ImageFromIcon(HICON icon, int cx, int cy, Image* out)
{
    ICONINFO info{};
    // GetIconInfo creates bitmaps that the caller must delete, so from here on each path passes
    // the two DeleteObject calls below, failures included.
    if (!icon || !GetIconInfo(icon, &info))
        return false;
    Image mask;
    Image colour;
    bool ok = ReadBitmap(info.hbmMask, &mask);
    if (ok && info.hbmColor) {
        ok = ReadBitmap(info.hbmColor, &colour);
        if (ok)
            ApplyMask(mask, 0, &colour);
    } else if (ok) {
        // Monochrome: the AND mask above the XOR image in one bitmap of twice the height.
        const int h = mask.height / 2;
        colour.width = mask.width;
        colour.height = h;
        colour.pixels.assign(mask.pixels.begin() + static_cast<ptrdiff_t>(h) * mask.width, mask.pixels.end());
        colour.transparent.assign(colour.pixels.size(), 0);
        // For a 32 by 64 mask bitmap, h is 32: the colours came from rows 32 to 63, and rows 0 to
        // 31 now supply the transparency.
        ApplyMask(mask, 0, &colour);
        ok = h > 0;
    }
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (!ok)
        return false;
    *out = Scale(colour, 0, colour.width, cx, cy);
    return true;
}

bool ImagesFromBitmap(const ImageListObject& list, HBITMAP bitmap, HBITMAP maskBitmap, std::vector<Image>* out)
{
    Image source;
    if (!ReadBitmap(bitmap, &source))
        return false;
    // Without ILC_MASK a given mask is ignored, not rejected, and the images stay opaque.
    if (maskBitmap && (list.flags & ILC_MASK)) {
        Image mask;
        if (!ReadBitmap(maskBitmap, &mask))
            return false;
        ApplyMask(mask, 0, &source);
    }
    // Leftover columns are dropped: a 70 pixel wide bitmap in a list 16 wide gives 4 strips and
    // loses the last 6 columns. A bitmap narrower than one image still gives one. ImageList_Create
    // refuses a width below 1, so the division is defined.
    const int strips = std::max(1, source.width / list.cx);
    for (int i = 0; i < strips; ++i) {
        const int sx = i * list.cx;
        const int sw = source.width < list.cx ? source.width : list.cx;
        Image strip = Scale(source, sx, sw, list.cx, list.cy);
        // Scaling a narrower bitmap stretches it; a strip of the list's width maps 1:1.
        out->push_back(std::move(strip));
    }
    return true;
}

HICON IconFromImage(const Image& image)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colour)
        return nullptr;
    // Rows of 32-bit pixels need no padding, so one copy fits the section's layout. The memory
    // belongs to the bitmap and goes away with it.
    std::memcpy(bits, image.pixels.data(), image.pixels.size() * sizeof(uint32_t));
    // Device-dependent monochrome rows are a multiple of 2 bytes; 1 is transparent.
    const size_t stride = ((static_cast<size_t>(image.width) + 15) / 16) * 2;
    std::vector<BYTE> maskBits(stride * static_cast<size_t>(image.height), 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.transparent[static_cast<size_t>(y) * image.width + x])
                maskBits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80u >> (x % 8));
    HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, maskBits.data());
    HICON icon = nullptr;
    if (mask) {
        ICONINFO ii{};
        ii.fIcon = TRUE;
        ii.hbmMask = mask;
        ii.hbmColor = colour;
        // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not an icon
        // was made.
        icon = CreateIconIndirect(&ii);
        DeleteObject(mask);
    }
    DeleteObject(colour);
    return icon;
}

// The three numbers are read and written together under g_VersionLock. ResetCommonControlsVersion
// repeats these defaults, so a change must be made in both places.
DWORD g_VersionMajor = 6;
DWORD g_VersionMinor = 10;
DWORD g_VersionBuild = 19041;
std::mutex g_VersionLock;

}  // namespace

}  // namespace tqplat::imagelist

using namespace tqplat;
using namespace tqplat::imagelist;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow)
{
    if (cx < 1 || cy < 1 || cx > kMaxSide || cy > kMaxSide || initial < 0 || grow < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_shared<ImageListObject>(cx, cy, flags);
    // Only reserves memory, and for at most 1024 images however large the request; the list starts
    // empty and can grow past it.
    list->images.reserve(static_cast<size_t>(std::min(initial, 1024)));
    const uint32_t value = InsertHandle(list);
    if (!value) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return ToHandle<HIMAGELIST>(value);
}

BOOL ImageList_Destroy(HIMAGELIST himl)
{
    // Checks the kind first, so a handle to some other object is refused instead of being removed
    // from the table.
    if (!Find(himl))
        return FALSE;
    return RemoveHandle(HandleValue(himl)) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST himl)
{
    const auto list = Find(himl);
    // An unknown handle gives 0, the same answer as an empty list.
    if (!list)
        return 0;
    std::lock_guard<std::mutex> guard(list->lock);
    return static_cast<int>(list->images.size());
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy)
{
    const auto list = Find(himl);
    if (!list || !cx || !cy)
        return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask)
{
    const auto list = Find(himl);
    if (!list)
        return -1;
    std::vector<Image> images;
    // All strips are converted before the lock is taken, so a failure leaves the list unchanged
    // and GDI calls never run under it.
    if (!ImagesFromBitmap(*list, image, mask, &images))
        return -1;
    std::lock_guard<std::mutex> guard(list->lock);
    const int first = static_cast<int>(list->images.size());
    for (Image& i : images)
        list->images.push_back(std::move(i));
    // The index of the first new image; adding two strips to a list of three returns 3, and the
    // second strip is at 4.
    return first;
}

int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON icon)
{
    const auto list = Find(himl);
    if (!list)
        return -1;
    Image image;
    if (!ImageFromIcon(icon, list->cx, list->cy, &image))
        return -1;
    // A list without masks shows each pixel, so the transparency taken from the icon is cleared.
    if (!(list->flags & ILC_MASK))
        std::fill(image.transparent.begin(), image.transparent.end(), 0);
    std::lock_guard<std::mutex> guard(list->lock);
    // Only -1 appends; other negative numbers fail the range check below.
    if (i == -1) {
        list->images.push_back(std::move(image));
        return static_cast<int>(list->images.size()) - 1;
    }
    if (i < 0 || static_cast<size_t>(i) >= list->images.size())
        return -1;
    list->images[static_cast<size_t>(i)] = std::move(image);
    return i;
}

BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP image, HBITMAP mask)
{
    const auto list = Find(himl);
    if (!list)
        return FALSE;
    std::vector<Image> images;
    if (!ImagesFromBitmap(*list, image, mask, &images) || images.empty())
        return FALSE;
    std::lock_guard<std::mutex> guard(list->lock);
    if (i < 0 || static_cast<size_t>(i) >= list->images.size())
        return FALSE;
    // A wide bitmap may have given several strips; just the first one replaces the entry.
    list->images[static_cast<size_t>(i)] = std::move(images.front());
    return TRUE;
}

HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags)
{
    const auto list = Find(himl);
    if (!list)
        return nullptr;
    Image image;
    {
        std::lock_guard<std::mutex> guard(list->lock);
        if (i < 0 || static_cast<size_t>(i) >= list->images.size())
            return nullptr;
        // Copies the image so that the icon is built after the lock is released, unaffected by a
        // replacement meanwhile.
        image = list->images[static_cast<size_t>(i)];
    }
    return IconFromImage(image);
}

HIMAGELIST ImageList_Merge(HIMAGELIST himl1, int i1, HIMAGELIST himl2, int i2, int dx, int dy)
{
    const auto first = Find(himl1);
    const auto second = Find(himl2);
    if (!first || !second)
        return nullptr;
    Image a;
    Image b;
    {
        // The two lists are locked one after the other, never together. Both handles may therefore
        // name the same list, and two merges in opposite order cannot deadlock.
        std::lock_guard<std::mutex> guard(first->lock);
        if (i1 < 0 || static_cast<size_t>(i1) >= first->images.size())
            return nullptr;
        a = first->images[static_cast<size_t>(i1)];
    }
    {
        std::lock_guard<std::mutex> guard(second->lock);
        if (i2 < 0 || static_cast<size_t>(i2) >= second->images.size())
            return nullptr;
        b = second->images[static_cast<size_t>(i2)];
    }
    // The merged image spans both, the first at the origin of the union.
    const int left = std::min(0, dx);
    const int top = std::min(0, dy);
    const int right = std::max(a.width, dx + b.width);
    const int bottom = std::max(a.height, dy + b.height);
    const int width = right - left;
    const int height = bottom - top;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    // The new handle belongs to the caller, who frees it with ImageList_Destroy.
    HIMAGELIST merged = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 1, 1);
    const auto list = Find(merged);
    if (!list)
        return nullptr;
    Image out;
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<size_t>(width) * height, 0);
    out.transparent.assign(out.pixels.size(), 1);
    auto draw = [&](const Image& image, int ox, int oy) {
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const size_t from = static_cast<size_t>(y) * image.width + x;
                if (image.transparent[from])
                    continue;
                // Subtracting left and top moves negative offsets into range: with left = -8, the
                // first image's column 0 lands in column 8 and the second's in column 0.
                const size_t to = static_cast<size_t>(y + oy - top) * width + (x + ox - left);
                out.pixels[to] = image.pixels[from];
                out.transparent[to] = 0;
            }
    };
    draw(a, 0, 0);
    // Drawn last, so the second image covers the first where it is opaque. Pixels are replaced,
    // not blended, and its transparent ones let the first show through.
    draw(b, dx, dy);
    {
        std::lock_guard<std::mutex> guard(list->lock);
        list->images.push_back(std::move(out));
    }
    return merged;
}

HRESULT DllGetVersion(DLLVERSIONINFO* info)
{
    // The caller must fill in cbSize beforehand; a larger structure is accepted, but only the
    // fields below are written.
    if (!info || info->cbSize < sizeof(DLLVERSIONINFO))
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(g_VersionLock);
    info->dwMajorVersion = g_VersionMajor;
    info->dwMinorVersion = g_VersionMinor;
    info->dwBuildNumber = g_VersionBuild;
    info->dwPlatformID = DLLVER_PLATFORM_NT;
    return S_OK;
}

namespace tqsim {

void SetCommonControlsVersion(DWORD major, DWORD minor, DWORD build)
{
    std::lock_guard<std::mutex> guard(g_VersionLock);
    g_VersionMajor = major;
    g_VersionMinor = minor;
    g_VersionBuild = build;
}

void ResetCommonControlsVersion()
{
    SetCommonControlsVersion(6, 10, 19041);
}

uint64_t LiveImageLists()
{
    return static_cast<uint64_t>(g_LiveLists.load());
}

}  // namespace tqsim
