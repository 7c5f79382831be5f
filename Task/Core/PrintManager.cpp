#include <Task/Core/PrintManager.h>

#include <algorithm>
#include <memory>
#include <new>

#include <commdlg.h>
#include <winnls.h>

#include <Task/Core/StaticTables.h>
#include <Task/Model/UpdateHint.h>

namespace {

// 25 millimetres in thousandths of an inch.
constexpr double kMetricMargin = 25000.0 / 25.4;
constexpr DWORD kMaxPageRanges = 10;

// Held by vxwGetPrintManager under the print manager lock; constant-initialised.
IvxwPrintManager* g_PrintManager = nullptr;

// Releases a block's lock when it goes.
class LockedBlock {
public:
    explicit LockedBlock(HGLOBAL block) : m_Block(block), m_Data(block ? GlobalLock(block) : nullptr) {}
    ~LockedBlock()
    {
        if (m_Data)
            GlobalUnlock(m_Block);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    void* Data() const { return m_Data; }
    size_t Size() const { return m_Data ? GlobalSize(m_Block) : 0; }

private:
    HGLOBAL m_Block;
    void* m_Data;
};

// The terminated name at a character offset of a DEVNAMES block, or null when the offset or the
// name lies outside the block.
const WCHAR* NameAt(const LockedBlock& names, WORD offset)
{
    const auto* block = static_cast<const WCHAR*>(names.Data());
    const size_t chars = names.Size() / sizeof(WCHAR);
    if (!block || offset < sizeof(DEVNAMES) / sizeof(WCHAR) || offset >= chars)
        return nullptr;
    return std::find(block + offset, block + chars, u'\0') == block + chars ? nullptr : block + offset;
}

}  // namespace

CvxwPrintManager::CvxwPrintManager()
{
    if (IsMetric()) {
        m_Left = m_Top = m_Right = m_Bottom = kMetricMargin;
    } else {
        m_Left = m_Right = 1250;
        m_Top = m_Bottom = 1000;
    }
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT;
    if (PrintDlgW(&pd)) {
        m_DevMode = pd.hDevMode;
        m_DevNames = pd.hDevNames;
    }
}

CvxwPrintManager::~CvxwPrintManager()
{
    if (m_DevMode)
        GlobalFree(m_DevMode);
    if (m_DevNames)
        GlobalFree(m_DevNames);
}

bool CvxwPrintManager::IsMetric()
{
    WCHAR measure[2] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 2);
    return measure[0] == u'0';
}

STDMETHODIMP CvxwPrintManager::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    m_Left = left;
    m_Top = top;
    m_Right = right;
    m_Bottom = bottom;
    return S_OK;
}

STDMETHODIMP CvxwPrintManager::GetMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom)
{
    if (!left || !top || !right || !bottom)
        return E_POINTER;
    *left = static_cast<int32_t>(m_Left);
    *top = static_cast<int32_t>(m_Top);
    *right = static_cast<int32_t>(m_Right);
    *bottom = static_cast<int32_t>(m_Bottom);
    return S_OK;
}

bool CvxwPrintManager::Adopt(HGLOBAL* held, HGLOBAL returned)
{
    if (returned == *held)
        return false;
    if (*held)
        GlobalFree(*held);
    *held = returned;
    return true;
}

void CvxwPrintManager::SendSettingsHint()
{
    // The task manager will give every loaded task a hint of its own; until it exists the one
    // broadcast reaches the registered receivers.
    CTQComObject<CvxwUpdateHint>* hint = nullptr;
    const HRESULT hr = CTQComObject<CvxwUpdateHint>::CreateInstance(&hint);
    if (FAILED(hr))
        throw hr;
    CtqComPtr<IUnknown> keep(hint->GetUnknown());
    hint->m_Changed = true;
    hint->m_PageSetupChanged = true;
    vxwBroadcastUpdateHint(hint);
}

STDMETHODIMP CvxwPrintManager::PageSetup(HWND owner)
{
    PAGESETUPDLGW psd{};
    psd.lStructSize = sizeof psd;
    psd.hwndOwner = owner;
    psd.hDevMode = m_DevMode;
    psd.hDevNames = m_DevNames;
    const bool metric = IsMetric();
    const double scale = metric ? 2.54 : 1.0;
    psd.Flags = PSD_MARGINS | (metric ? PSD_INHUNDREDTHSOFMILLIMETERS : PSD_INTHOUSANDTHSOFINCHES);
    psd.rtMargin.left = static_cast<LONG>(m_Left * scale);
    psd.rtMargin.top = static_cast<LONG>(m_Top * scale);
    psd.rtMargin.right = static_cast<LONG>(m_Right * scale);
    psd.rtMargin.bottom = static_cast<LONG>(m_Bottom * scale);
    if (!PageSetupDlgW(&psd))
        return S_FALSE;
    m_Left = psd.rtMargin.left / scale;
    m_Top = psd.rtMargin.top / scale;
    m_Right = psd.rtMargin.right / scale;
    m_Bottom = psd.rtMargin.bottom / scale;
    Adopt(&m_DevMode, psd.hDevMode);
    Adopt(&m_DevNames, psd.hDevNames);
    try {
        SendSettingsHint();
    } catch (HRESULT failure) {
        return failure;
    }
    return S_OK;
}

STDMETHODIMP CvxwPrintManager::Print(HWND owner)
{
    std::unique_ptr<PRINTDLGEXW> pd(new (std::nothrow) PRINTDLGEXW());
    std::unique_ptr<PRINTPAGERANGE[]> ranges(new (std::nothrow) PRINTPAGERANGE[kMaxPageRanges]());
    if (!pd || !ranges)
        return E_OUTOFMEMORY;
    pd->lStructSize = sizeof(PRINTDLGEXW);
    pd->hwndOwner = owner;
    pd->hDevMode = m_DevMode;
    pd->hDevNames = m_DevNames;
    pd->Flags = PD_COLLATE;
    pd->nMaxPageRanges = kMaxPageRanges;
    pd->lpPageRanges = ranges.get();
    pd->nMinPage = 1;
    pd->nMaxPage = 1000;
    pd->nCopies = 1;
    pd->nStartPage = START_PAGE_GENERAL;
    if (FAILED(PrintDlgExW(pd.get())) || pd->dwResultAction == PD_RESULT_CANCEL)
        return S_FALSE;
    const bool modeChanged = Adopt(&m_DevMode, pd->hDevMode);
    const bool namesChanged = Adopt(&m_DevNames, pd->hDevNames);
    if (modeChanged || namesChanged) {
        try {
            SendSettingsHint();
        } catch (HRESULT failure) {
            return failure;
        }
    }
    return pd->dwResultAction == PD_RESULT_PRINT ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwPrintManager::GetPrinterDC(HDC* dc)
{
    if (!dc)
        return E_POINTER;
    if (!m_DevMode || !m_DevNames)
        return S_OK;
    LockedBlock names(m_DevNames);
    LockedBlock mode(m_DevMode);
    if (names.Size() < sizeof(DEVNAMES))
        return S_OK;
    const auto* dn = static_cast<const DEVNAMES*>(names.Data());
    const WCHAR* driver = NameAt(names, dn->wDriverOffset);
    const WCHAR* device = NameAt(names, dn->wDeviceOffset);
    if (!driver || !device)
        return S_OK;
    const auto* dm = mode.Size() >= sizeof(DEVMODEW) ? static_cast<const DEVMODEW*>(mode.Data()) : nullptr;
    *dc = CreateDCW(driver, device, nullptr, dm);
    return S_OK;
}

HRESULT vxwGetPrintManager(IvxwPrintManager** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = nullptr;
    CtqSingleLock lock(&vxwGetPrintManagerLock());
    if (!g_PrintManager) {
        CTQComObject<CvxwPrintManager>* created = nullptr;
        const HRESULT hr = CTQComObject<CvxwPrintManager>::CreateInstance(&created);
        if (FAILED(hr))
            return hr;
        g_PrintManager = created;
        g_PrintManager->AddRef();
    }
    g_PrintManager->AddRef();
    *manager = g_PrintManager;
    return S_OK;
}

void vxwReleasePrintManager()
{
    IvxwPrintManager* manager = nullptr;
    {
        CtqSingleLock lock(&vxwGetPrintManagerLock());
        manager = g_PrintManager;
        g_PrintManager = nullptr;
    }
    // Released outside the lock: the manager's end frees only its own blocks.
    if (manager)
        manager->Release();
}
