// Wrappers of drawing objects (a GDI object, a bitmap, an icon), the stream form of bitmaps and
// icons, and a font description.
#pragma once

#include <windows.h>
#include <tqcom/tqexport.h>
#include <tqgdi/tqdc.h>
#include <tqstream/tqstreamif.h>

class CtqInStream;
class CtqOutStream;

// A drawing object's handle, deleted at the end when owned and not null.
class VXW_INTERNAL CtqGDIObj {
public:
    explicit CtqGDIObj(HGDIOBJ object = nullptr, bool owned = true);
    virtual ~CtqGDIObj();
    CtqGDIObj(CtqGDIObj&& other) noexcept;
    CtqGDIObj& operator=(CtqGDIObj&& other) noexcept;
    CtqGDIObj(const CtqGDIObj&) = delete;
    CtqGDIObj& operator=(const CtqGDIObj&) = delete;

    HGDIOBJ GetHandle() const { return m_hObject; }
    bool IsOwned() const { return m_Owned; }
    void SetOwned(bool owned) { m_Owned = owned; }
    // Stores another object under the holder's own owned flag; the object held before is deleted
    // first when the holder owns it (and it is not the same one).
    void SetHandle(HGDIOBJ object);
    // Stores another object and whether the holder owns it, deleting the owned one before.
    void Attach(HGDIOBJ object, bool owned);
    // Gives the object up without deleting it.
    HGDIOBJ Detach();

protected:
    void DeleteHeld();

    HGDIOBJ m_hObject;
    bool m_Owned;
};

class VXW_INTERNAL CtqBitmap : public CtqGDIObj {
public:
    explicit CtqBitmap(HBITMAP bitmap = nullptr, bool owned = true) : CtqGDIObj(bitmap, owned) {}
    HBITMAP GetBitmap() const { return static_cast<HBITMAP>(m_hObject); }
    operator HBITMAP() const { return GetBitmap(); }
};

// An icon is no GDI object: it has its own owned flag, and the base deletes nothing.
class VXW_INTERNAL CtqIcon : public CtqGDIObj {
public:
    explicit CtqIcon(HICON icon = nullptr, bool owned = true);
    ~CtqIcon() override;
    CtqIcon(CtqIcon&& other) noexcept;
    CtqIcon& operator=(CtqIcon&& other) noexcept;

    HICON GetIcon() const { return static_cast<HICON>(m_hObject); }
    operator HICON() const { return GetIcon(); }
    bool IsIconOwned() const { return m_IconOwned; }
    // Stores another icon; the one held before is destroyed first when owned (and not the same).
    void SetIcon(HICON icon, bool owned);
    HICON DetachIcon();

protected:
    void DestroyHeld();

    bool m_IconOwned;
};

// The stream form of a bitmap: a typed-stream header of version 1.0.0, the colour table's size
// n (u32), the 40-byte BITMAPINFOHEADER, n bytes of colours (or the three masks), the pixels;
// all in this machine's byte order. 1 bit: n = 8, 4 bits: 64, 8 bits: 1024, 16 and 32 bits: 12
// with bit fields, else 8 (24 bits too). A holder without a bitmap writes n = 0, a header of
// size 40 with every other field 0, and no pixels.
//
// The reader checks every length and size against the record's format and the bytes that
// remain before it allocates or reads; a damaged or short record throws CtqStreamException (or
// CtqEndOfStreamException). It stores the new bitmap in the holder (under the holder's owned
// flag), deleting the one the holder owned before. A bitmap keeps its depth and colours: a
// monochrome record (1 bit, black and white) gives a monochrome bitmap, every other one a DIB
// section of its own format, so that writing it again gives the same bytes.
VXW_INTERNAL void tqWriteBitmap(CtqBitmap& bitmap, ItqStream* stream);
VXW_INTERNAL void tqReadBitmap(CtqBitmap& bitmap, ItqStream* stream);

// The stream form of an icon: a typed-stream header of version 1.0.0, a present byte (0: no icon,
// nothing follows), then the icon flag and the hot spot (u32 each, in the writer's byte order),
// the mask bitmap and the colour bitmap (bitmap records; a monochrome icon has an empty colour
// record). Failures are thrown as stream exceptions. The reader leaves the holder as it was for
// an absent icon, and otherwise stores the new icon owned, destroying the one it owned before.
VXW_INTERNAL void tqWriteIcon(CtqIcon& icon, ItqStream* stream);
VXW_INTERNAL void tqReadIcon(CtqIcon& icon, ItqStream* stream);
// The same records at the position of a typed writer's or reader's stream.
VXW_INTERNAL void tqWriteIcon(CtqIcon& icon, CtqOutStream& out);
VXW_INTERNAL void tqReadIcon(CtqIcon& icon, CtqInStream& in);

// A font description for dialogs: the system's default GUI font at a size in points.
class VXW_INTERNAL CtqFontInfo {
public:
    // Height -200, weight 400, the face (cut to 31 characters) and character set of the default
    // GUI font, output precision 7, clip precision 16, 10 points.
    CtqFontInfo();

    void SetPointSize(DWORD points) { m_PointSize = points; }
    DWORD GetPointSize() const { return m_PointSize; }
    const tq::wstring& GetFaceName() const { return m_FaceName; }
    void SetFaceName(const tq::wstring& face) { m_FaceName = face; }
    // The record for CreateFontIndirectW: the face name, and the height of the point size in the
    // DC's logical units (its vertical resolution and the ratio of its window and viewport
    // extents).
    LOGFONTW GetLogFont(CtqDC& dc);

    LOGFONTW m_LogFont;
    DWORD m_PointSize;
    tq::wstring m_FaceName;
};
