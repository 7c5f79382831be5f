/*
 * Fills in clipboard format descriptions and hands them out through a COM enumerator. Add copies
 * descriptions into a fixed array, and Next and Skip then move one shared position through it
 * until Reset returns it to the start.
 */
#include <tqtransfer/tqtransfer.h>

CtqFORMATETC::CtqFORMATETC() : CtqFORMATETC(1 /* CF_TEXT */, TYMED_HGLOBAL) {}

CtqFORMATETC::CtqFORMATETC(CLIPFORMAT format, DWORD medium)
{
    cfFormat = format;
    ptd = nullptr;
    dwAspect = DVASPECT_CONTENT;
    // Index -1 asks for the whole content rather than a single page or part.
    lindex = -1;
    tymed = medium;
}

CtqFORMATETC::~CtqFORMATETC() = default;

CtqIEnumFORMATETC::CtqIEnumFORMATETC(bool deleteOnLastRelease)
{
    m_DeleteOnLastRelease = deleteOnLastRelease;
}

CtqIEnumFORMATETC::~CtqIEnumFORMATETC() = default;

HRESULT CtqIEnumFORMATETC::Add(const FORMATETC& format)
{
    // Its users add a handful; a 21st would land beyond the slots.
    if (m_Count >= kMaxFormats)
        return E_OUTOFMEMORY;
    FORMATETC& slot = m_Formats[m_Count];
    slot.cfFormat = format.cfFormat;
    // Only the pointer is copied, so the device description behind it must outlive its use through
    // this enumerator.
    slot.ptd = format.ptd;
    slot.dwAspect = format.dwAspect;
    slot.lindex = format.lindex;
    slot.tymed = format.tymed;
    ++m_Count;
    return S_OK;
}

HRESULT CtqIEnumFORMATETC::QueryInterface(REFIID riid, void** ppvObject)
{
    if (ppvObject && IsEqualGUID(riid, IID_IEnumFORMATETC)) {
        *ppvObject = static_cast<IEnumFORMATETC*>(this);
        InternalAddRef();
        return S_OK;
    }
    return InternalQueryInterface(riid, ppvObject);
}

ULONG CtqIEnumFORMATETC::AddRef()
{
    return InternalAddRef();
}

ULONG CtqIEnumFORMATETC::Release()
{
    return InternalRelease();
}

HRESULT CtqIEnumFORMATETC::Next(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched)
{
    if (!rgelt && celt)
        return E_POINTER;
    ULONG copied = 0;
    while (copied < celt && m_Position < m_Count) {
        rgelt[copied] = m_Formats[m_Position];
        ++copied;
        ++m_Position;
    }
    if (pceltFetched)
        *pceltFetched = copied;
    // S_FALSE tells the caller that fewer came than asked: a request for 5 with 3 left copies 3. A
    // request for 0 gives S_OK.
    return copied == celt ? S_OK : S_FALSE;
}

HRESULT CtqIEnumFORMATETC::Skip(ULONG celt)
{
    // All or nothing: with 3 formats and position 2, skipping 2 gives 4 > 3 and the position stays
    // at 2. The 64-bit sum cannot wrap for a large celt.
    if (static_cast<ULONGLONG>(m_Position) + celt > m_Count)
        return S_FALSE;
    m_Position += celt;
    return S_OK;
}

HRESULT CtqIEnumFORMATETC::Reset()
{
    m_Position = 0;
    return S_OK;
}

HRESULT CtqIEnumFORMATETC::Clone(IEnumFORMATETC** ppenum)
{
    if (ppenum)
        *ppenum = nullptr;
    return E_NOTIMPL;
}
