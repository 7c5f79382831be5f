// The session-item type descriptor: its one own operation creates the plug-in's part of a session
// item inside the framework's compare item.
#pragma once

#include <Task/Plugins/EBaseInfo.h>

class VXW_INTERNAL CvxwESessionItemInfo : public CvxwEBaseInfo, public IvxwSessionItemInfo {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwESessionItemInfo)
        TQ_INTERFACE_ENTRY(IvxwSessionItemInfo)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBaseInfo)
    TQ_END_INTERFACE_MAP()

    CvxwESessionItemInfo();
    ~CvxwESessionItemInfo() override;

    uint32_t GetKind() const override { return kSessionItemKind; }
    void Init(IUnknown* object, uint32_t aggregated, const GUID& package) override;
    // The cache record is the base part alone.

    VXW_FORWARD_BASE_INFO_METHODS()
    // Made by the registration object, after EnsureLoaded; E_FAIL and null when unbound.
    STDMETHOD(CreateCompare)(IUnknown* outer, IUnknown** object) override;

    IvxwSessionItemInfo* m_SessionItemInfo = nullptr;

protected:
    void ReleaseKindInterface() override { ReleaseKindPointer(&m_SessionItemInfo); }
};
