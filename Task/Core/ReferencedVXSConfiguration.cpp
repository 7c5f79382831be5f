#include <Task/Core/ReferencedVXSConfiguration.h>

#include <cstring>

#include <Utility/VexInstall.h>
#include <Utility/vxwDiagnostics.h>

STDMETHODIMP CvxwReferencedVXSConfiguration::GetConfiguration(IvxsConfiguration** configuration)
{
    if (!configuration)
        return E_POINTER;
    VXW_ASSERT_EXPR(u"m_Config", m_Config != nullptr, u"Referenced configuration does not have configuration.");
    return m_Config.CopyTo(configuration);
}

// Until the task manager keeps one wrapper per configuration (with its store observer), each call
// opens the configuration from the store and wraps it afresh.
HRESULT vxwGetVXSConfiguration(LPCWSTR name, IvxwReferencedVXSConfiguration** configuration)
{
    if (!configuration)
        return E_POINTER;
    *configuration = nullptr;
    try {
        CtqComPtr<IvxsConfiguration> opened;
        if (!name || !*name) {
            opened.Attach(vxwVxsGetConfiguration(0, 0));
        } else {
            vxsConfigurationRequest request;
            std::memset(&request, 0, sizeof request);
            request.cbSize = sizeof request;
            request.kind = 3;
            request.name = name;
            request.nameCapacity = 2048;
            opened.Attach(vxwVxsGetConfigurationEx(&request, nullptr));
        }
        if (!opened)
            return E_FAIL;
        CtqComPtr<CTQComObject<CvxwReferencedVXSConfiguration>> wrapper(
            tqCreateObject<CvxwReferencedVXSConfiguration>());
        wrapper->Release();  // the holder keeps the one reference
        wrapper->SetConfiguration(opened);
        *configuration = wrapper.Detach();
        return S_OK;
    } catch (...) {
        VXW_FAILURE(u"Failed to get VXS Configuration.");
        return E_FAIL;
    }
}
