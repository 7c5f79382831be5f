// The blocklet type descriptor: a sub-element type that attaches to blocks of one block type.
#pragma once

#include <set>

#include <Task/Plugins/EBaseInfo.h>

class VXW_INTERNAL CvxwEBlockletInfo : public CvxwEBaseInfo, public IvxwBlockletInfo2, public IvxwBlockletInfo {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEBlockletInfo)
        TQ_INTERFACE_ENTRY(IvxwBlockletInfo)
        TQ_INTERFACE_ENTRY(IvxwBlockletInfo2)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBaseInfo)
    TQ_END_INTERFACE_MAP()

    CvxwEBlockletInfo();
    ~CvxwEBlockletInfo() override;

    uint32_t GetKind() const override { return kBlockletKind; }
    // The base Init, then the blocklet's answers; a failing folder, name or description ends it.
    void Init(IUnknown* object, uint32_t aggregated, const GUID& package) override;
    // The base part, then the menu path, description, palette flag, block type, name, menu folder
    // and input type. The accepted types are not cached.
    void Write(CvxwOutStream& out) override;
    void Read(CvxwInStream& in) override;

    VXW_FORWARD_BASE_INFO_METHODS()
    STDMETHOD(GetBlockType)(GUID* type) override;
    STDMETHOD(QueryInPalette)() override;
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(GetMenuFolder)(BSTR* folder) override;
    STDMETHOD(GetDescription)(BSTR* description) override;
    // Asked of the registration object at call time, after EnsureLoaded; E_FAIL when unbound.
    STDMETHOD(GetAcceptedTypes)(GUID** types, ULONG* count) override;
    STDMETHOD(GetInputType)(GUID* type) override;

    // The folder, "/" when it is not empty, and the name.
    tq::wstring m_MenuPath;
    IvxwBlockletInfo* m_BlockletInfo = nullptr;
    tq::wstring m_Description;
    tq::wstring m_Name;
    tq::wstring m_MenuFolder;
    bool m_InPalette = true;
    GUID m_BlockType = GUID_NULL;
    std::set<GUID> m_AcceptedTypes;
    GUID m_InputType = GUID_NULL;

protected:
    void ReleaseKindInterface() override { ReleaseKindPointer(&m_BlockletInfo); }
};
