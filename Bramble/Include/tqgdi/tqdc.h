// Scoped holders of a device context: the base keeps any DC and deletes it at the end when it owns
// it; the window form gets a window's DC and gives it back with ReleaseDC; the screen form is the
// window form over the desktop window. Plain objects for one scope, on the stack of the function
// that needs the DC.
#pragma once

#include <list>

#include <windows.h>
#include <tqcom/tqexport.h>

class CtqDC;

// Something selected into a holder's DC, put back when the holder ends.
class VXW_INTERNAL CtqDCSelection {
public:
    virtual ~CtqDCSelection();
    virtual void Restore(CtqDC& dc) = 0;
};

class VXW_INTERNAL CtqDC {
public:
    // Holds the DC, and owns it (deletes it at the end) when it is not null.
    explicit CtqDC(HDC dc = nullptr);
    virtual ~CtqDC();
    // The holder's flag byte, clear from construction.
    virtual bool GetFlag() const;

    CtqDC(const CtqDC&) = delete;
    CtqDC& operator=(const CtqDC&) = delete;

    HDC GetHandle() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    bool IsOwned() const { return m_Owned != 0; }

protected:
    // Restores and deletes the selection records, in list order.
    void RestoreSelections();

    HDC m_hDC;
    BYTE m_Flag = 0;
    BYTE m_Owned;
    // Nothing in this system adds records; the list stays empty.
    std::list<CtqDCSelection*> m_Selections;
};

class VXW_INTERNAL CtqWindowDC : public CtqDC {
public:
    // The window's DC (GetWindowDC), not owned: it goes back with ReleaseDC, once.
    explicit CtqWindowDC(HWND window);
    ~CtqWindowDC() override;

    HWND GetWindow() const { return m_hWnd; }

protected:
    HWND m_hWnd;
};

// The desktop window's DC: the screen's resolution, for font heights and compatible bitmaps.
class VXW_INTERNAL CtqScreenDC : public CtqWindowDC {
public:
    CtqScreenDC();
};
