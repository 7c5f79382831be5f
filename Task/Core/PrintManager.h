// The process's one print manager: the printer settings of the process (margins, the printer's
// device mode and device names), the page-setup and print dialogs over them, and printer DCs.
// Settings live as long as the object; nothing is stored.
#pragma once

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>

#include <PluginInterface/vxwPrintManager.h>

class VXW_INTERNAL CvxwPrintManager : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                      public IvxwPrintManager {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwPrintManager)
    TQ_INTERFACE_ENTRY(IvxwPrintManager)
    TQ_END_INTERFACE_MAP()

    // Default margins for the user's measurement system and the default printer's settings
    // (none when the machine has no printer).
    CvxwPrintManager();
    virtual ~CvxwPrintManager();

    STDMETHOD(SetMargins)(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    STDMETHOD(GetMargins)(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override;
    STDMETHOD(PageSetup)(HWND owner) override;
    STDMETHOD(Print)(HWND owner) override;
    STDMETHOD(GetPrinterDC)(HDC* dc) override;

    // Whether the user's locale measures in the metric system; asked again at every use.
    static bool IsMetric();

private:
    // Takes a block the dialog handed back in place of the held one, freeing the old; true when
    // it was another block.
    static bool Adopt(HGLOBAL* held, HGLOBAL returned);
    // Tells every loaded task that the printer settings changed.
    static void SendSettingsHint();

    // The dialogs are modal on the calling thread; the settings are not guarded by it.
    Bramble::CtqCS m_Lock;
    // Movable global blocks in the DEVNAMES and DEVMODEW layouts, owned by the object; null when
    // no printer is chosen.
    HGLOBAL m_DevNames = nullptr;
    HGLOBAL m_DevMode = nullptr;
    // Thousandths of an inch.
    double m_Left = 0;
    double m_Top = 0;
    double m_Right = 0;
    double m_Bottom = 0;
};

// The print manager, created on first request under the print manager lock; the static keeps one
// reference. The out pointer receives IvxwPrintManager with a reference (null, with the code,
// when it cannot be created).
VXW_EXTERN_C VXW_API HRESULT vxwGetPrintManager(IvxwPrintManager** manager);
// Drops the static's reference under the print manager lock; the manager ends when nobody else
// holds it. Run at unload by the table of statics (the task manager's final cleanup will do it).
VXW_INTERNAL void vxwReleasePrintManager();
