// Device-context holders.
#include <tqgdi/tqdc.h>

CtqDCSelection::~CtqDCSelection() = default;

CtqDC::CtqDC(HDC dc) : m_hDC(dc), m_Owned(dc ? 1 : 0) {}

CtqDC::~CtqDC()
{
    RestoreSelections();
    if (m_Owned && m_hDC)
        DeleteDC(m_hDC);
    m_hDC = nullptr;
}

bool CtqDC::GetFlag() const
{
    return m_Flag != 0;
}

void CtqDC::RestoreSelections()
{
    while (!m_Selections.empty()) {
        CtqDCSelection* selection = m_Selections.front();
        m_Selections.pop_front();
        selection->Restore(*this);
        delete selection;
    }
}

CtqWindowDC::CtqWindowDC(HWND window) : CtqDC(GetWindowDC(window)), m_hWnd(window)
{
    // Given back with ReleaseDC: the base must not delete it as well.
    m_Owned = 0;
}

CtqWindowDC::~CtqWindowDC()
{
    RestoreSelections();
    if (m_hDC)
        ReleaseDC(m_hWnd, m_hDC);
    // Released once: the base lets go of nothing more.
    m_hDC = nullptr;
    m_Owned = 0;
}

CtqScreenDC::CtqScreenDC() : CtqWindowDC(GetDesktopWindow()) {}
