// A configuration of the explorer's store as the framework hands it around: a counted wrapper of
// the store's configuration, and the export through which hosts get the wrapper for a name. The
// task manager keeps one wrapper per configuration (with the configuration's store observer) and
// lists it without counting it; the wrapper's last release takes it out of that list.
#pragma once

#include <tqcom/tqcom.h>

#include <Hosts/Include/vxs.h>

TQ_INTERFACE(IvxwReferencedVXSConfiguration, IUnknown, "349D0AF5-AC4C-4BB2-949C-ACC9B6195C9C")
{
    // 3: the store's configuration with a new reference (null when the wrapper holds none). S_OK.
    STDMETHOD(GetConfiguration)(IvxsConfiguration** configuration) PURE;
};

class VXW_INTERNAL CvxwReferencedVXSConfiguration : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                                    public IvxwReferencedVXSConfiguration {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwReferencedVXSConfiguration)
        TQ_INTERFACE_ENTRY(IvxwReferencedVXSConfiguration)
    TQ_END_INTERFACE_MAP()

    virtual ~CvxwReferencedVXSConfiguration() = default;

    STDMETHOD(GetConfiguration)(IvxsConfiguration** configuration) override;
    // Releases the configuration held and keeps the new one with a reference.
    void SetConfiguration(IvxsConfiguration* configuration) { m_Config = configuration; }
    // The counting step of Release: through the task manager, which decides the drop to 0 under
    // its configuration lock, so that its uncounted list never hands out a wrapper at 0.
    ULONG InternalRelease() noexcept;

    CtqComPtr<IvxsConfiguration> m_Config;
};

// The referenced configuration of the name (empty or null: the local configuration), the task
// manager's wrapper with a reference for the caller; null and E_FAIL when the store gives none or
// the configuration cannot be opened.
VXW_EXTERN_C VXW_API HRESULT vxwGetVXSConfiguration(LPCWSTR name, IvxwReferencedVXSConfiguration** configuration);
