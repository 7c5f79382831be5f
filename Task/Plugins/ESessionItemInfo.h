// The session-item type descriptor (kind 4): besides the base's creation of a session item's
// plug-in object, its one own operation creates the plug-in's compare object aggregated in the
// framework's compare element (the key of a session item request).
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
    // Made by the registration object, after EnsureLoaded (a descriptor read from the cache loads
    // its module here); E_FAIL and null when the registration offers no IvxwSessionItemInfo, the
    // plug-in's own answer otherwise.
    STDMETHOD(CreateCompare)(IUnknown* outer, IUnknown** object) override;

    // The registration object's IvxwSessionItemInfo; counted after the one-step registration, not
    // after the begin/end pair (the object is then the descriptor's inner object). Null until
    // Init, and when the object does not offer it.
    IvxwSessionItemInfo* m_SessionItemInfo = nullptr;

protected:
    void ReleaseKindInterface() override { ReleaseKindPointer(&m_SessionItemInfo); }
};
