// A module of its own that allocates and frees BSTRs and task-allocator blocks.
#include <oleauto.h>

TQ_EXTERN_C TQPLAT_API BSTR xmod_MakeBstr()
{
    return SysAllocString(u"made in xmod");
}

TQ_EXTERN_C TQPLAT_API void* xmod_MakeBlock(size_t n)
{
    return CoTaskMemAlloc(n);
}

TQ_EXTERN_C TQPLAT_API void xmod_FreeBstr(BSTR b)
{
    SysFreeString(b);
}

TQ_EXTERN_C TQPLAT_API void xmod_FreeBlock(void* p)
{
    CoTaskMemFree(p);
}
