// BSTR: a 32-bit byte length right before the first unit and a terminating 0 unit after the last.
// Allocated through the task allocator, so a BSTR made in one module is freed in any other.
#pragma once

#include <objbase.h>

TQ_EXTERN_C TQPLAT_API BSTR SysAllocString(const OLECHAR* psz);
TQ_EXTERN_C TQPLAT_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
TQ_EXTERN_C TQPLAT_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
TQ_EXTERN_C TQPLAT_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
TQ_EXTERN_C TQPLAT_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
TQ_EXTERN_C TQPLAT_API UINT SysStringLen(BSTR pbstr);
TQ_EXTERN_C TQPLAT_API UINT SysStringByteLen(BSTR bstr);
TQ_EXTERN_C TQPLAT_API void SysFreeString(BSTR bstrString);

// ---------------------------------------------------------------------------------------------
// VARIANT and SAFEARRAY, in the platform's layout.

typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
typedef double DATE;
typedef LONG DISPID;
#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_INT_PTR = 37,
    VT_UINT_PTR = 38,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_TYPEMASK = 0x0FFF,
};

typedef union tagCY {
    struct {
        ULONG Lo;
        LONG Hi;
    } s;
    LONGLONG int64;
} CY;

typedef struct tagDEC {
    USHORT wReserved;
    BYTE scale;
    BYTE sign;
    ULONG Hi32;
    ULONGLONG Lo64;
} DECIMAL;

typedef struct tagSAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

// rgsabound keeps the dimensions in reverse: rgsabound[cDims - d] is dimension d (d from 1), as the
// bound functions number them. Elements lie with dimension 1 varying fastest.
typedef struct tagSAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY, *LPSAFEARRAY;

#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800

struct ITypeInfo;
struct IRecordInfo;

typedef struct tagDISPPARAMS {
    struct tagVARIANT* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT (*pfnDeferredFillIn)(struct tagEXCEPINFO*);
    SCODE scode;
} EXCEPINFO;

TQ_INTERFACE(IDispatch, IUnknown, "00020400-0000-0000-C000-000000000046")
{
    STDMETHOD(GetTypeInfoCount)(UINT * pctinfo) PURE;
    STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo * *ppTInfo) PURE;
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR * rgszNames, UINT cNames, LCID lcid, DISPID * rgDispId) PURE;
    STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS * pDispParams,
                      struct tagVARIANT * pVarResult, EXCEPINFO * pExcepInfo, UINT * puArgErr) PURE;
};

typedef struct tagVARIANT {
    union {
        struct {
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                BYTE* pbVal;
                SHORT* piVal;
                LONG* plVal;
                LONGLONG* pllVal;
                FLOAT* pfltVal;
                DOUBLE* pdblVal;
                VARIANT_BOOL* pboolVal;
                SCODE* pscode;
                CY* pcyVal;
                DATE* pdate;
                BSTR* pbstrVal;
                IUnknown** ppunkVal;
                IDispatch** ppdispVal;
                SAFEARRAY** pparray;
                struct tagVARIANT* pvarVal;
                PVOID byref;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                DECIMAL* pdecVal;
                CHAR* pcVal;
                USHORT* puiVal;
                ULONG* pulVal;
                ULONGLONG* pullVal;
                INT* pintVal;
                UINT* puintVal;
                struct {
                    PVOID pvRecord;
                    IRecordInfo* pRecInfo;
                } brecVal;
            };
        };
        DECIMAL decVal;
    };
} VARIANT, *LPVARIANT, VARIANTARG, *LPVARIANTARG;

static_assert(sizeof(VARIANT) == 24 && offsetof(VARIANT, lVal) == 8, "VARIANT layout");
static_assert(sizeof(SAFEARRAY) == 32 && offsetof(SAFEARRAY, rgsabound) == 24, "SAFEARRAY layout");

#define V_VT(v) ((v)->vt)
#define V_ISARRAY(v) (V_VT(v) & VT_ARRAY)
#define V_ISBYREF(v) (V_VT(v) & VT_BYREF)
#define V_I1(v) ((v)->cVal)
#define V_UI1(v) ((v)->bVal)
#define V_I2(v) ((v)->iVal)
#define V_UI2(v) ((v)->uiVal)
#define V_I4(v) ((v)->lVal)
#define V_UI4(v) ((v)->ulVal)
#define V_INT(v) ((v)->intVal)
#define V_UINT(v) ((v)->uintVal)
#define V_R4(v) ((v)->fltVal)
#define V_R8(v) ((v)->dblVal)
#define V_DATE(v) ((v)->date)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_ARRAY(v) ((v)->parray)
#define V_VARIANTREF(v) ((v)->pvarVal)

TQ_EXTERN_C TQPLAT_API void VariantInit(VARIANTARG* pvarg);
// Releases what the value owns (a string, an interface, an array) and leaves it VT_EMPTY.
TQ_EXTERN_C TQPLAT_API HRESULT VariantClear(VARIANTARG* pvarg);
// Clears the destination, then gives it a deep copy (strings and arrays copied, interfaces
// referenced; a by-reference value copies the reference).
TQ_EXTERN_C TQPLAT_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);

// Sizes are checked: a total beyond 32 bits or an element type without an array form gives null.
TQ_EXTERN_C TQPLAT_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
TQ_EXTERN_C TQPLAT_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Frees the elements (strings, interfaces, variants) and the array; refused while it is locked.
TQ_EXTERN_C TQPLAT_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
TQ_EXTERN_C TQPLAT_API UINT SafeArrayGetDim(SAFEARRAY* psa);
TQ_EXTERN_C TQPLAT_API UINT SafeArrayGetElemsize(SAFEARRAY* psa);
TQ_EXTERN_C TQPLAT_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
TQ_EXTERN_C TQPLAT_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
TQ_EXTERN_C TQPLAT_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
TQ_EXTERN_C TQPLAT_API HRESULT SafeArrayLock(SAFEARRAY* psa);
TQ_EXTERN_C TQPLAT_API HRESULT SafeArrayUnlock(SAFEARRAY* psa);
TQ_EXTERN_C TQPLAT_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
TQ_EXTERN_C TQPLAT_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// rgIndices[i] is the index in dimension i + 1.
TQ_EXTERN_C TQPLAT_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData);
TQ_EXTERN_C TQPLAT_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
TQ_EXTERN_C TQPLAT_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
TQ_EXTERN_C TQPLAT_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
