#include <PluginInterface/LoggedEvent.h>

#include <atomic>

#include <PluginInterface/ErrorInfo.h>
#include <Task/Core/ValidUnknowns.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// Events are made on the user-interface thread and on execute threads alike: one atomic counter
// gives each its own number.
std::atomic<ULONG> g_NextLoggedEventID{1};

BSTR CopyBstr(BSTR text)
{
    return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
}

BSTR CopyText(LPCWSTR text)
{
    return text ? SysAllocString(text) : nullptr;
}

HRESULT OutCopy(BSTR text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = CopyBstr(text);
    return S_OK;
}

}  // namespace

CvxwLoggedEvent::CvxwLoggedEvent()
    : m_ID(g_NextLoggedEventID.fetch_add(1, std::memory_order_relaxed)),
      m_Time(tqGetLocalTimeString(tqTimeForm::Milliseconds)),
      m_Info{kvxwFullRecordSize, 5, nullptr, 0, nullptr, 1}
{
}

CvxwLoggedEvent::~CvxwLoggedEvent()
{
    SysFreeString(m_Info.message);
    SysFreeString(m_Info.source);
}

void CvxwLoggedEvent::Register()
{
    IUnknown* self = nullptr;
    if (SUCCEEDED(QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self))) && self) {
        vxwAddValidUnknown(self);
        self->Release();
    }
}

void CvxwLoggedEvent::ClearInfo()
{
    SysFreeString(m_Info.message);
    SysFreeString(m_Info.source);
    m_Info.message = nullptr;
    m_Info.source = nullptr;
    m_Info.code = 0;
    m_Info.value = 0;
    m_Info.kind = 1;
}

void CvxwLoggedEvent::Init(ULONG kind)
{
    m_Kind = kind;
    Register();
}

void CvxwLoggedEvent::InitWithMessage(ULONG kind, LPCWSTR message, LPCWSTR sourceText)
{
    Register();
    ClearInfo();
    m_Info.code = 5;
    m_Kind = kind;
    m_Info.message = CopyText(message);
    m_Info.source = CopyText(sourceText);
}

void CvxwLoggedEvent::InitFromErrorInfo(const vxwExecutionStatusInfo* record)
{
    Register();
    if (!record)
        return;
    const bool full = record->cbSize >= kvxwFullRecordSize;
    if (full) {
        if (record->kind == 1)
            m_Kind = 3;
        else if (record->kind == 2)
            m_Kind = 1;
    }
    ClearInfo();
    m_Info.code = record->code;
    m_Info.message = CopyBstr(record->message);
    m_Info.value = record->value;
    if (full) {
        m_Info.source = CopyBstr(record->source);
        m_Info.kind = record->kind;
    }
    if (m_Info.code == 3) {
        const tq::wstring path = tqBstrToWString(m_Info.message);
        const tq::wstring details = ReadFromFile(path);
        SysFreeString(m_Info.message);
        m_Info.message = SysAllocStringLen(details.data(), static_cast<UINT>(details.size()));
        m_Info.code = 4;
    }
}

ULONG CvxwLoggedEvent::InternalRelease() noexcept
{
    ULONG count = CTQComMultiThreadModelNoCS::Decrement(&m_lRefs);
    if (count != 0)
        return count;
    vxwLockValidUnknowns(1);
    IUnknown* removed = nullptr;
    // A lookup in the registry may have taken a reference meanwhile: the event then lives on.
    if (RefCount() == 0) {
        __atomic_store_n(&m_lRefs, 1u, __ATOMIC_RELEASE);
        if (SUCCEEDED(QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&removed))) && removed) {
            vxwRemoveValidUnknown(removed);
            removed->Release();
        }
        VXW_ASSERT_EXPR(u"m_lRefs == 1", RefCount() == 1, u"InternalRelease is messed up");
        __atomic_store_n(&m_lRefs, 0u, __ATOMIC_RELEASE);
    }
    count = RefCount();
    vxwLockValidUnknowns(0);
    if (removed)
        vxwNotifyValidUnknownRemoved(removed);
    return count;
}

// ---- IvxwLoggedEvent ------------------------------------------------------------------------

STDMETHODIMP CvxwLoggedEvent::GetID(ULONG* id)
{
    if (!id)
        return E_POINTER;
    *id = m_ID;
    return S_OK;
}

STDMETHODIMP CvxwLoggedEvent::GetKind(ULONG* kind)
{
    if (!kind)
        return E_POINTER;
    *kind = m_Kind;
    return S_OK;
}

STDMETHODIMP CvxwLoggedEvent::GetValidSource(IUnknown** source)
{
    if (!source)
        return E_POINTER;
    *source = nullptr;
    if (m_Source && vxwIsValidUnknown(m_Source, source) != S_OK)
        *source = nullptr;
    return S_OK;
}

STDMETHODIMP CvxwLoggedEvent::GetTime(BSTR* time)
{
    if (!time)
        return E_POINTER;
    *time = SysAllocStringLen(m_Time.data(), static_cast<UINT>(m_Time.size()));
    return S_OK;
}

STDMETHODIMP CvxwLoggedEvent::GetMessage(BSTR* message)
{
    return OutCopy(m_Info.message, message);
}

STDMETHODIMP CvxwLoggedEvent::GetSourceText(BSTR* source)
{
    return OutCopy(m_Info.source, source);
}

STDMETHODIMP CvxwLoggedEvent::SetID(ULONG id)
{
    m_ID = id;
    return S_OK;
}

STDMETHODIMP CvxwLoggedEvent::GetAttribute(ULONG* attribute)
{
    if (!attribute)
        return E_POINTER;
    *attribute = m_Attribute;
    return S_OK;
}

STDMETHODIMP CvxwLoggedEvent::SetAttribute(ULONG attribute)
{
    m_Attribute = attribute;
    return S_OK;
}

STDMETHODIMP CvxwLoggedEvent::GetErrorInfo(vxwExecutionStatusInfo* record)
{
    if (!record)
        return E_POINTER;
    record->code = m_Info.code;
    if (m_Info.message)
        record->message = CopyBstr(m_Info.message);
    record->value = m_Info.value;
    if (record->cbSize >= kvxwFullRecordSize) {
        if (m_Info.source)
            record->source = CopyBstr(m_Info.source);
        record->kind = m_Info.kind;
    }
    return S_OK;
}

// ---- IvxwLoggedEvent2 -----------------------------------------------------------------------

STDMETHODIMP CvxwLoggedEvent::SetAttribute2(ULONG attribute)
{
    m_Attribute2 = attribute;
    return S_OK;
}

STDMETHODIMP CvxwLoggedEvent::GetAttribute2(ULONG* attribute)
{
    if (!attribute)
        return E_POINTER;
    *attribute = m_Attribute2;
    return S_OK;
}

STDMETHODIMP CvxwLoggedEvent::SetAttributeGuid(const GUID* attribute)
{
    if (!attribute)
        return E_POINTER;
    m_AttributeGuid = *attribute;
    return S_OK;
}

STDMETHODIMP CvxwLoggedEvent::GetAttributeGuid(GUID* attribute)
{
    if (!attribute)
        return E_POINTER;
    *attribute = m_AttributeGuid;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------

bool LoggedEventsDiffer(IvxwLoggedEvent* a, IvxwLoggedEvent* b)
{
    if (a == b)
        return false;
    if (!a || !b)
        return true;
    BSTR first = nullptr;
    BSTR second = nullptr;
    a->GetMessage(&first);
    b->GetMessage(&second);
    const bool differ = tq::wstring(first ? first : u"", first ? SysStringLen(first) : 0) !=
                        tq::wstring(second ? second : u"", second ? SysStringLen(second) : 0);
    SysFreeString(first);
    SysFreeString(second);
    return differ;
}
