// The subclass descriptor: a registration whose plug-in object is created inside every data
// object of the type it extends, to add behaviour to that type.
#pragma once

#include <Task/Plugins/EBaseInfo.h>

class VXW_INTERNAL CvxwESubclassInfo : public CvxwEBaseInfo, public IvxwSubclassInfo {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwESubclassInfo)
        TQ_INTERFACE_ENTRY(IvxwSubclassInfo)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBaseInfo)
    TQ_END_INTERFACE_MAP()

    CvxwESubclassInfo();
    ~CvxwESubclassInfo() override;

    uint32_t GetKind() const override { return kSubclassKind; }
    void Init(IUnknown* object, uint32_t aggregated, const GUID& package) override;
    // The base part, then the extended type and the number (8 bytes).
    void Write(CvxwOutStream& out) override;
    void Read(CvxwInStream& in) override;

    STDMETHOD(GetType)(GUID* type) override { return CvxwEBaseInfo::GetType(type); }
    STDMETHOD(GetLargeIcon)(HICON* icon) override { return CvxwEBaseInfo::GetLargeIcon(icon); }
    STDMETHOD(GetSmallIcon)(HICON* icon) override { return CvxwEBaseInfo::GetSmallIcon(icon); }
    // Made through the registration object's IvxwSubclassInfo, after EnsureLoaded; E_FAIL and
    // null when unbound.
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR context) override;
    STDMETHOD(GetExtendedType)(GUID* type) override;
    STDMETHOD(GetNumber)(double* number) override;

    IvxwSubclassInfo* m_SubclassInfo = nullptr;
    // The type this registration extends; null extends none.
    GUID m_ExtendedType = GUID_NULL;
    double m_Number = 0.0;

protected:
    void ReleaseKindInterface() override { ReleaseKindPointer(&m_SubclassInfo); }
};
