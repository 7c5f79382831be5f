// The data type descriptor: beside what every type descriptor holds, the types its data converts
// into and the types that can be made from it (what the conversion search walks), its own icons
// or where they come from, and three values the plug-in declares and the framework only keeps.
#pragma once

#include <set>

#include <Task/Plugins/EBaseInfo.h>

class VXW_INTERNAL CvxwEDataInfo : public CvxwEBaseInfo, public IvxwDataInfo4 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEDataInfo)
        TQ_INTERFACE_ENTRY(IvxwDataInfo)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwDataInfo2, IvxwDataInfo4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwDataInfo3, IvxwDataInfo4)
        TQ_INTERFACE_ENTRY(IvxwDataInfo4)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBaseInfo)
    TQ_END_INTERFACE_MAP()

    CvxwEDataInfo();
    ~CvxwEDataInfo() override;

    uint32_t GetKind() const override { return kDataTypeKind; }
    // The base Init, then the type lists, the icon source and, without one, the icons (when the
    // descriptor has none yet or the plug-ins are being loaded) with the declared values. A
    // failing GetIcons is thrown as its code.
    void Init(IUnknown* object, uint32_t aggregated, const GUID& package) override;
    // The base part, then both type lists (a u32 count and the GUIDs), the icon source, the small
    // and the large icon (only without a source) and the sub-stream "vxwEDataInfo30" with the
    // declared flag and GUIDs. Stream failures throw.
    void Write(CvxwOutStream& out) override;
    void Read(CvxwInStream& in) override;

    VXW_FORWARD_BASE_INFO_METHODS()
    // S_FALSE.
    STDMETHOD(QueryDataFlag)() override;
    // The lists are not handed out: E_NOTIMPL.
    STDMETHOD(GetConvertToTypes)(GUID** types, ULONG* count) override;
    STDMETHOD(GetConvertFromTypes)(GUID** types, ULONG* count) override;
    // The data type's own icons (from the icon cache first when it has a source), else the base
    // descriptor's.
    STDMETHOD(GetIcons)(HICON* small, HICON* large) override;
    STDMETHOD(QueryDeclaredFlag)() override;
    STDMETHOD(GetDeclaredGuidA)(GUID* guid) override;
    STDMETHOD(GetDeclaredGuidB)(GUID* guid) override;
    // The base descriptor's icon key.
    STDMETHOD(GetIconSource)(BSTR* source) override;

    // The registration object's IvxwDataInfo; a reference unless aggregated.
    IvxwDataInfo* m_PluginDataInfo = nullptr;
    std::set<GUID> m_ConvertToTypes;
    std::set<GUID> m_ConvertFromTypes;
    tq::wstring m_DataIconSource;
    CtqIcon m_DataSmallIcon;
    CtqIcon m_DataLargeIcon;
    bool m_DeclaredFlag = false;
    GUID m_DeclaredGuidA = GUID_NULL;
    GUID m_DeclaredGuidB = GUID_NULL;

protected:
    void ReleaseKindInterface() override { ReleaseKindPointer(&m_PluginDataInfo); }
};
