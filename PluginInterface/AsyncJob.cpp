#include <PluginInterface/AsyncJob.h>

STDMETHODIMP CvxwAsyncJob::GetRepeat(ULONG* delay)
{
    if (delay)
        *delay = 0;
    return S_FALSE;
}

STDMETHODIMP CvxwBlockModifier::ModifyBlock(IUnknown*)
{
    return S_FALSE;
}

STDMETHODIMP CvxwBlockModifier::Placeholder4(IUnknown** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return S_OK;
}
