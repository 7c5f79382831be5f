/*
 * Implements VARIANT lifetime and copying together with SAFEARRAY creation, access and
 * destruction. An array is two task allocations: a descriptor preceded by a small prefix holding
 * its element type, and a zeroed data block. The feature flags set at creation later decide how
 * elements are released and copied, so strings, interfaces and nested variants are each owned by
 * the array. The two halves call each other: clearing or copying a variant may destroy or copy an
 * array, whose variant elements come back to VariantClear and VariantCopy.
 */
#include <cstring>
#include <vector>

#include <oleauto.h>

namespace {

// The vartype of an array sits in the 4 bytes right before its descriptor (FADF_HAVEVARTYPE).
constexpr size_t kPrefix = 16;

// Size in bytes of one array element; 0 marks a type that SafeArrayCreate refuses.
ULONG ElementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_R8:
    case VT_DATE:
    case VT_CY:
    case VT_I8:
    case VT_UI8:
        return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(void*);
    case VT_DECIMAL:
        return sizeof(DECIMAL);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// Names the kind of ownership an element type needs. 0 means plain data, which is copied bytewise
// and needs no release.
USHORT TypeFeature(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR: return FADF_BSTR;
    case VT_UNKNOWN: return FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_DISPATCH;
    case VT_VARIANT: return FADF_VARIANT;
    default: return 0;
    }
}

// Wider than what ElementSize takes: VT_EMPTY or VT_RECORD, for example, pass as a variant's type
// but cannot be array elements.
bool IsValidScalarType(VARTYPE base)
{
    return (base <= VT_DECIMAL && base != 15) || (base >= VT_I1 && base <= VT_UINT) || base == VT_RECORD ||
           base == VT_INT_PTR || base == VT_UINT_PTR;
}

ULONG TotalElements(const SAFEARRAY* psa)
{
    ULONG64 n = 1;
    for (USHORT i = 0; i < psa->cDims; ++i)
        n *= psa->rgsabound[i].cElements;
    // The product fits for arrays made by SafeArrayCreate, which caps the total byte size. One
    // empty dimension makes the count 0.
    return static_cast<ULONG>(n);
}

VARTYPE StoredVartype(const SAFEARRAY* psa)
{
    VARTYPE vt = VT_EMPTY;
    if (psa->fFeatures & FADF_HAVEVARTYPE) {
        DWORD stored;
        // The bytes before the descriptor belong to the prefix only when FADF_HAVEVARTYPE is set,
        // so the flag must be tested first.
        std::memcpy(&stored, reinterpret_cast<const char*>(psa) - 4, 4);
        vt = static_cast<VARTYPE>(stored);
    }
    return vt;
}

// Releases what the elements own but not the data block itself. Strings and interface slots are
// set to null afterwards, so they hold no stale pointers.
void ReleaseElements(SAFEARRAY* psa)
{
    const ULONG n = TotalElements(psa);
    if (psa->fFeatures & FADF_BSTR) {
        auto* p = static_cast<BSTR*>(psa->pvData);
        for (ULONG i = 0; i < n; ++i) {
            SysFreeString(p[i]);
            p[i] = nullptr;
        }
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto* p = static_cast<IUnknown**>(psa->pvData);
        for (ULONG i = 0; i < n; ++i) {
            if (p[i])
                p[i]->Release();
            p[i] = nullptr;
        }
    } else if (psa->fFeatures & FADF_VARIANT) {
        auto* p = static_cast<VARIANT*>(psa->pvData);
        for (ULONG i = 0; i < n; ++i)
            VariantClear(&p[i]);
    }
}

// Copies one element into place, deeply; dst is zeroed or holds nothing to release.
HRESULT CopyElement(USHORT features, ULONG size, void* dst, const void* src)
{
    if (features & FADF_BSTR) {
        BSTR s = *static_cast<const BSTR*>(src);
        // Copies by byte length rather than up to a terminator, so embedded zeros and odd byte
        // counts survive.
        BSTR copy = s ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s)) : nullptr;
        if (s && !copy)
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(dst) = copy;
        return S_OK;
    }
    if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* u = *static_cast<IUnknown* const*>(src);
        if (u)
            u->AddRef();
        *static_cast<IUnknown**>(dst) = u;
        return S_OK;
    }
    if (features & FADF_VARIANT) {
        // Gives VariantCopy a valid empty destination, since it clears the destination first and
        // would otherwise act on stray contents.
        VariantInit(static_cast<VARIANT*>(dst));
        return VariantCopy(static_cast<VARIANT*>(dst), static_cast<const VARIANT*>(src));
    }
    std::memcpy(dst, src, size);
    return S_OK;
}

}  // namespace

// Sets only the type and reserved fields without releasing anything, so it suits fresh memory; a
// variant that owns a value needs VariantClear.
void VariantInit(VARIANTARG* pvarg)
{
    if (pvarg) {
        pvarg->vt = VT_EMPTY;
        pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
    }
}

HRESULT VariantClear(VARIANTARG* pvarg)
{
    if (!pvarg)
        return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    const VARTYPE base = vt & VT_TYPEMASK;
    // An unknown type is refused before anything is touched, since its payload could not be
    // interpreted.
    if ((vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) || !IsValidScalarType(base))
        return DISP_E_BADVARTYPE;
    // A by-reference variant only points at someone else's value, so nothing is released for it.
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            // A locked array cannot be destroyed; the error goes back to the caller and the
            // variant keeps its type and array.
            const HRESULT hr = SafeArrayDestroy(pvarg->parray);
            if (FAILED(hr))
                return hr;
        } else if (base == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if ((base == VT_UNKNOWN || base == VT_DISPATCH) && pvarg->punkVal) {
            pvarg->punkVal->Release();
        }
    }
    pvarg->vt = VT_EMPTY;
    pvarg->llVal = 0;
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc)
{
    if (!pvargDest || !pvargSrc)
        return E_INVALIDARG;
    // Copying onto itself must stop here, or clearing the destination would release the source.
    if (pvargDest == pvargSrc)
        return S_OK;
    const VARTYPE vt = pvargSrc->vt;
    if ((vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) || !IsValidScalarType(vt & VT_TYPEMASK))
        return DISP_E_BADVARTYPE;
    // The destination must be initialized, because its old value is released here. If a later step
    // fails it stays VT_EMPTY.
    HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr))
        return hr;
    // By-reference values are copied as the bare pointer, so both variants then refer to the same
    // storage.
    if (vt & VT_BYREF) {
        *pvargDest = *pvargSrc;
        return S_OK;
    }
    // Starts as a bitwise copy that still shares the source's pointers. The branches below replace
    // or add a reference to whatever is owned, and the destination is written only when that has
    // succeeded.
    VARIANT copy = *pvargSrc;
    if (vt & VT_ARRAY) {
        hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
    } else if (vt == VT_BSTR) {
        // A null string value copies as an allocated empty one, as the platform does; array
        // elements (CopyElement alone) keep their nulls.
        if (pvargSrc->bstrVal) {
            hr = CopyElement(FADF_BSTR, sizeof(BSTR), &copy.bstrVal, &pvargSrc->bstrVal);
        } else {
            copy.bstrVal = SysAllocStringLen(nullptr, 0);
            if (!copy.bstrVal)
                hr = E_OUTOFMEMORY;
        }
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && copy.punkVal) {
        copy.punkVal->AddRef();
    } else if (vt == VT_RECORD) {
        hr = E_NOTIMPL;
    }
    if (FAILED(hr))
        return hr;
    *pvargDest = copy;
    return S_OK;
}

// Builds a zero-filled array, or returns null for a bad type, a bad shape or lack of memory.
// Zeroed data means null strings, null interfaces and VT_EMPTY variants, so the array can be
// destroyed at any time after this.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound)
{
    const ULONG size = ElementSize(vt);
    if (!rgsabound || cDims == 0 || cDims > 0xFFFF || size == 0)
        return nullptr;
    ULONG64 total = 1;
    for (UINT i = 0; i < cDims; ++i) {
        // The upper bound must stay representable, and the whole block within 2 GiB.
        if (rgsabound[i].cElements && static_cast<LONG64>(rgsabound[i].lLbound) + rgsabound[i].cElements - 1 > INT32_MAX)
            return nullptr;
        total *= rgsabound[i].cElements;
        // Tested after each dimension, which keeps the running product small enough that the next
        // multiplication cannot overflow 64 bits.
        if (total * size > 0x7FFFFFFFull)
            return nullptr;
    }
    // SAFEARRAY already contains one bound, so only cDims - 1 more are added.
    const size_t descriptor = sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
    auto* block = static_cast<char*>(CoTaskMemAlloc(kPrefix + descriptor));
    if (!block)
        return nullptr;
    std::memset(block, 0, kPrefix + descriptor);
    // The descriptor starts 16 bytes into the block, and the element type takes bytes 12 to 15,
    // right before it. SafeArrayDestroy steps back by the same prefix to free the block.
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
    const DWORD stored = vt;
    std::memcpy(block + kPrefix - 4, &stored, 4);
    psa->cDims = static_cast<USHORT>(cDims);
    psa->fFeatures = FADF_HAVEVARTYPE | TypeFeature(vt);
    psa->cbElements = size;
    // Bounds are stored in reverse: for sizes 3 and 4, rgsabound[0] holds 4 and rgsabound[1] holds
    // 3. Code that takes a dimension number d therefore reads index cDims - d.
    for (UINT d = 1; d <= cDims; ++d)
        psa->rgsabound[cDims - d] = rgsabound[d - 1];
    const size_t bytes = static_cast<size_t>(total * size);
    psa->pvData = CoTaskMemAlloc(bytes ? bytes : 1);
    if (!psa->pvData) {
        CoTaskMemFree(block);
        return nullptr;
    }
    std::memset(psa->pvData, 0, bytes);
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements)
{
    SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa)
{
    if (!psa)
        return S_OK;
    // Refused while locked, because a caller may still hold a pointer into the data.
    if (psa->cLocks)
        return DISP_E_ARRAYISLOCKED;
    // Must precede freeing the data block, since the pointers to release are stored in it.
    ReleaseElements(psa);
    CoTaskMemFree(psa->pvData);
    // Frees from the start of the prefix, so psa must come from SafeArrayCreate or one of the
    // functions built on it.
    CoTaskMemFree(reinterpret_cast<char*>(psa) - kPrefix);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa)
{
    return psa ? psa->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa)
{
    return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound)
{
    if (!psa || !plLbound)
        return E_INVALIDARG;
    // Dimensions are numbered from 1, with the first being the leftmost.
    if (nDim < 1 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound)
{
    if (!psa || !plUbound)
        return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    // The upper bound is inclusive: lower bound 1 with 5 elements gives 5, and lower bound 0 with
    // no elements gives -1.
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
    *plUbound = static_cast<LONG>(static_cast<LONG64>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt)
{
    if (!psa || !pvt)
        return E_INVALIDARG;
    // The stored type is exact, so it is preferred; the flags below can only tell the four owning
    // types apart.
    if (psa->fFeatures & FADF_HAVEVARTYPE)
        *pvt = StoredVartype(psa);
    else if (psa->fFeatures & FADF_BSTR)
        *pvt = VT_BSTR;
    else if (psa->fFeatures & FADF_UNKNOWN)
        *pvt = VT_UNKNOWN;
    else if (psa->fFeatures & FADF_DISPATCH)
        *pvt = VT_DISPATCH;
    else if (psa->fFeatures & FADF_VARIANT)
        *pvt = VT_VARIANT;
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    // Stops the count at 65535 instead of letting it grow further; the failed call adds no lock to
    // undo.
    if (psa->cLocks >= 0xFFFF)
        return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    if (psa->cLocks == 0)
        return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

// Locks the array and exposes its data. Each success needs one SafeArrayUnaccessData, or the array
// can no longer be destroyed; a failed lock yields a null pointer.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData)
{
    if (!psa || !ppvData)
        return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(psa);
    *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa)
{
    return SafeArrayUnlock(psa);
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData)
{
    if (!psa || !rgIndices || !ppvData)
        return E_INVALIDARG;
    // The leftmost index varies fastest. For sizes 3 and 4 with lower bounds 0, indices (2, 1)
    // give 2 * 1 + 1 * 3 = 5, which with 4-byte elements is byte 20.
    ULONG64 offset = 0, stride = 1;
    for (UINT d = 1; d <= psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - d];
        // Widened to 64 bits so that a large index minus a negative lower bound cannot overflow.
        const LONG64 at = static_cast<LONG64>(rgIndices[d - 1]) - b.lLbound;
        if (at < 0 || static_cast<ULONG64>(at) >= b.cElements)
            return DISP_E_BADINDEX;
        offset += static_cast<ULONG64>(at) * stride;
        stride *= b.cElements;
    }
    *ppvData = static_cast<char*>(psa->pvData) + offset * psa->cbElements;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv)
{
    if (!pv)
        return E_INVALIDARG;
    void* at = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &at);
    if (FAILED(hr))
        return hr;
    // The caller receives its own deep copy and must release it. Whatever pv held before is
    // overwritten without being released.
    return CopyElement(psa->fFeatures, psa->cbElements, pv, at);
}

// Stores a copy of the caller's value and releases the old element. For strings and interfaces pv
// is the BSTR or interface pointer itself and may be null; for other types it points to the value.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv)
{
    void* at = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &at);
    if (FAILED(hr))
        return hr;
    if (psa->fFeatures & FADF_BSTR) {
        // The caller hands the string itself.
        BSTR old = *static_cast<BSTR*>(at);
        BSTR s = static_cast<BSTR>(pv);
        hr = CopyElement(FADF_BSTR, sizeof(BSTR), at, &s);
        // The old string is freed only once the copy exists; on failure the slot still holds it.
        if (SUCCEEDED(hr))
            SysFreeString(old);
        return hr;
    }
    if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* old = *static_cast<IUnknown**>(at);
        IUnknown* u = static_cast<IUnknown*>(pv);
        // The new reference is added before the old one is released, so storing the same object
        // again cannot destroy it in between.
        CopyElement(FADF_UNKNOWN, sizeof(void*), at, &u);
        if (old)
            old->Release();
        return S_OK;
    }
    if (!pv)
        return E_INVALIDARG;
    // VariantCopy releases the slot's old value itself.
    if (psa->fFeatures & FADF_VARIANT)
        return VariantCopy(static_cast<VARIANT*>(at), static_cast<const VARIANT*>(pv));
    std::memcpy(at, pv, psa->cbElements);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut)
{
    if (!ppsaOut)
        return E_INVALIDARG;
    *ppsaOut = nullptr;
    // A null array copies as null with success, which lets VariantCopy handle an array variant
    // without an array.
    if (!psa)
        return S_OK;
    VARTYPE vt;
    if (FAILED(SafeArrayGetVartype(psa, &vt)))
        return E_INVALIDARG;
    std::vector<SAFEARRAYBOUND> bounds(psa->cDims);
    // Turns the stored order back into dimension order, because SafeArrayCreate reverses the
    // bounds again.
    for (UINT d = 1; d <= psa->cDims; ++d)
        bounds[d - 1] = psa->rgsabound[psa->cDims - d];
    SAFEARRAY* copy = SafeArrayCreate(vt, psa->cDims, bounds.data());
    if (!copy)
        return E_OUTOFMEMORY;
    const ULONG n = TotalElements(psa);
    for (ULONG i = 0; i < n; ++i) {
        // Both arrays use the same element order, so a flat index is enough to pair the elements.
        const HRESULT hr = CopyElement(psa->fFeatures, psa->cbElements, static_cast<char*>(copy->pvData) + i * psa->cbElements,
                                       static_cast<const char*>(psa->pvData) + i * psa->cbElements);
        if (FAILED(hr)) {
            // Elements not yet reached are still zero, so destroying the partial copy releases
            // only what was copied.
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}
