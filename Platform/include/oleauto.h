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
