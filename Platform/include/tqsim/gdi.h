// Test control: the screen the drawing objects belong to, and a count of the DCs and objects.
#pragma once

#include <cstdint>

#include <windef.h>

namespace tqsim {

// The screen: its size in pixels, its depth (bits per pixel of the bitmaps compatible with it:
// 1, 4, 8, 16, 24 or 32) and its resolution in pixels per logical inch.
struct ScreenSettings {
    int width = 1920;
    int height = 1080;
    int bitsPerPixel = 32;
    int dpiX = 96;
    int dpiY = 96;
};
// False (and nothing changed) for a size or resolution below 1 or an unknown depth.
TQPLAT_API bool SetScreen(const ScreenSettings& screen);
TQPLAT_API ScreenSettings GetScreen();
TQPLAT_API void ResetScreen();

// What happened to DCs since the start or the last reset: DCs given back with ReleaseDC, DCs
// deleted with DeleteDC, and calls of either that were refused (a handle released or deleted
// already, an unknown one, or the wrong call for the kind of DC).
struct DcCounters {
    uint64_t released = 0;
    uint64_t deleted = 0;
    uint64_t refused = 0;
};
TQPLAT_API DcCounters GetDcCounters();
TQPLAT_API void ResetDcCounters();

// Bitmaps, fonts, icons and DCs that exist now, stock objects and shared icons not counted: what
// a test compares before and after to find a leak.
TQPLAT_API uint64_t LiveGdiObjects();

}  // namespace tqsim
