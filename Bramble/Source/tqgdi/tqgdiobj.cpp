// Holders of drawing objects, and the font description.
#include <algorithm>
#include <utility>

#include <tqgdi/tqgdi.h>

CtqGDIObj::CtqGDIObj(HGDIOBJ object, bool owned) : m_hObject(object), m_Owned(owned) {}

CtqGDIObj::~CtqGDIObj()
{
    DeleteHeld();
}

CtqGDIObj::CtqGDIObj(CtqGDIObj&& other) noexcept : m_hObject(other.m_hObject), m_Owned(other.m_Owned)
{
    other.m_hObject = nullptr;
}

CtqGDIObj& CtqGDIObj::operator=(CtqGDIObj&& other) noexcept
{
    if (this != &other) {
        DeleteHeld();
        m_hObject = std::exchange(other.m_hObject, nullptr);
        m_Owned = other.m_Owned;
    }
    return *this;
}

void CtqGDIObj::DeleteHeld()
{
    if (m_Owned && m_hObject)
        DeleteObject(m_hObject);
    m_hObject = nullptr;
}

void CtqGDIObj::SetHandle(HGDIOBJ object)
{
    if (object != m_hObject) {
        DeleteHeld();
        m_hObject = object;
    }
}

void CtqGDIObj::Attach(HGDIOBJ object, bool owned)
{
    SetHandle(object);
    m_Owned = owned;
}

HGDIOBJ CtqGDIObj::Detach()
{
    return std::exchange(m_hObject, nullptr);
}

CtqIcon::CtqIcon(HICON icon, bool owned) : CtqGDIObj(icon, false), m_IconOwned(owned) {}

CtqIcon::~CtqIcon()
{
    DestroyHeld();
}

CtqIcon::CtqIcon(CtqIcon&& other) noexcept : CtqGDIObj(other.Detach(), false), m_IconOwned(other.m_IconOwned) {}

CtqIcon& CtqIcon::operator=(CtqIcon&& other) noexcept
{
    if (this != &other) {
        DestroyHeld();
        m_hObject = other.Detach();
        m_IconOwned = other.m_IconOwned;
    }
    return *this;
}

void CtqIcon::DestroyHeld()
{
    if (m_IconOwned && m_hObject)
        DestroyIcon(GetIcon());
    // Cleared, so that the base deletes nothing.
    m_hObject = nullptr;
}

void CtqIcon::SetIcon(HICON icon, bool owned)
{
    if (icon != GetIcon())
        DestroyHeld();
    m_hObject = icon;
    m_IconOwned = owned;
}

HICON CtqIcon::DetachIcon()
{
    return static_cast<HICON>(Detach());
}

CtqFontInfo::CtqFontInfo() : m_LogFont(), m_PointSize(10)
{
    LOGFONTW gui{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(gui), &gui);
    gui.lfFaceName[LF_FACESIZE - 1] = 0;
    m_FaceName = gui.lfFaceName;
    m_LogFont.lfHeight = -200;
    m_LogFont.lfWeight = FW_NORMAL;
    m_LogFont.lfCharSet = gui.lfCharSet;
    m_LogFont.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    m_LogFont.lfClipPrecision = CLIP_LH_ANGLES;
    m_LogFont.lfQuality = DEFAULT_QUALITY;
    m_LogFont.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    std::copy(m_FaceName.begin(), m_FaceName.end(), m_LogFont.lfFaceName);
}

LOGFONTW CtqFontInfo::GetLogFont(CtqDC& dc)
{
    std::fill(std::begin(m_LogFont.lfFaceName), std::end(m_LogFont.lfFaceName), u'\0');
    const size_t length = std::min<size_t>(m_FaceName.size(), LF_FACESIZE - 1);
    std::copy(m_FaceName.begin(), m_FaceName.begin() + static_cast<std::ptrdiff_t>(length), m_LogFont.lfFaceName);
    SIZE window{1, 1};
    SIZE viewport{1, 1};
    GetWindowExtEx(dc, &window);
    const int resolution = GetDeviceCaps(dc, LOGPIXELSY);
    GetViewportExtEx(dc, &viewport);
    // -MulDiv(points, resolution * |window|, |viewport| * 72), rounded as MulDiv rounds, with
    // products wide enough that large extents cannot wrap.
    const __int128 numerator = static_cast<__int128>(resolution) * (window.cy < 0 ? -int64_t(window.cy) : window.cy);
    const __int128 denominator = static_cast<__int128>(viewport.cy < 0 ? -int64_t(viewport.cy) : viewport.cy) * 72;
    if (denominator == 0) {
        m_LogFont.lfHeight = 1;  // -MulDiv of a zero divisor
        return m_LogFont;
    }
    const __int128 height = (static_cast<__int128>(m_PointSize) * numerator + denominator / 2) / denominator;
    m_LogFont.lfHeight = static_cast<LONG>(-(height > 0x7FFFFFFF ? __int128(0x7FFFFFFF) : height));
    return m_LogFont;
}
