// Helpers of the GDI tests: bitmaps in a given format, and their bits read back.
#pragma once

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

namespace gditest {

// A BITMAPINFO with room for 256 colours (or the three masks).
struct Info {
    BITMAPINFOHEADER header{};
    RGBQUAD colors[256]{};

    Info(LONG width, LONG height, WORD bpp, DWORD compression = BI_RGB)
    {
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = bpp;
        header.biCompression = compression;
    }
    BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
    void SetMasks(DWORD r, DWORD g, DWORD b)
    {
        const DWORD masks[3] = {r, g, b};
        std::memcpy(colors, masks, sizeof(masks));
    }
};

inline size_t Stride(LONG width, int bpp)
{
    return (static_cast<size_t>(width) * static_cast<size_t>(bpp) + 31) / 32 * 4;
}

// A DIB section of the format with bits set by `fill` (a byte per byte of the bits).
template <class Fill>
HBITMAP MakeDib(Info& info, Fill fill, void** bitsOut = nullptr)
{
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        const LONG height = info.header.biHeight < 0 ? -info.header.biHeight : info.header.biHeight;
        const size_t size = Stride(info.header.biWidth, info.header.biBitCount) * static_cast<size_t>(height);
        for (size_t i = 0; i < size; ++i)
            static_cast<BYTE*>(bits)[i] = fill(i);
    }
    if (bitsOut)
        *bitsOut = bits;
    return bitmap;
}

// All rows of the bitmap in the format of `info` (whose colours GetDIBits fills).
inline std::vector<BYTE> Bits(HBITMAP bitmap, Info& info)
{
    const LONG height = info.header.biHeight < 0 ? -info.header.biHeight : info.header.biHeight;
    std::vector<BYTE> bits(Stride(info.header.biWidth, info.header.biBitCount) * static_cast<size_t>(height), 0xCC);
    const int lines = GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(height), bits.data(), info.get(), DIB_RGB_COLORS);
    EXPECT_EQ(lines, height);
    return bits;
}

// The RGB colour of pixel (x, y), y from the top, of a bitmap read as 32 bits per pixel.
inline COLORREF PixelOf(HBITMAP bitmap, LONG x, LONG y)
{
    BITMAP bm{};
    GetObjectW(bitmap, sizeof(bm), &bm);
    Info info(bm.bmWidth, -bm.bmHeight, 32);
    const std::vector<BYTE> bits = Bits(bitmap, info);
    const BYTE* p = bits.data() + (static_cast<size_t>(y) * static_cast<size_t>(bm.bmWidth) + static_cast<size_t>(x)) * 4;
    return RGB(p[2], p[1], p[0]);
}

}  // namespace gditest
