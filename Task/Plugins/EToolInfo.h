// The tool type descriptor: where a tool type is shown in the tool menu, and the options that the
// tool manager reads.
#pragma once

#include <Task/Plugins/EBaseInfo.h>

class VXW_INTERNAL CvxwEToolInfo : public CvxwEBaseInfo, public IvxwToolInfo5 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEToolInfo)
        TQ_INTERFACE_ENTRY(IvxwToolInfo)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwToolInfo2, IvxwToolInfo5)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwToolInfo3, IvxwToolInfo5)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwToolInfo4, IvxwToolInfo5)
        TQ_INTERFACE_ENTRY(IvxwToolInfo5)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBaseInfo)
    TQ_END_INTERFACE_MAP()

    CvxwEToolInfo();
    ~CvxwEToolInfo() override;

    uint32_t GetKind() const override { return kToolKind; }
    bool IsRecordedInUse() const noexcept { return m_ToolFlagC; }
    // The base Init, then the tool's answers; anything thrown ends it.
    void Init(IUnknown* object, uint32_t aggregated, const GUID& package) override;
    // The base part, then the menu path, description, name, menu folder, flags A and B, the
    // modes, the in-menu flag, flag E and the extension flag. Flags C and D, the kind and the
    // value are not cached: a tool read from the cache answers their initial values.
    void Write(CvxwOutStream& out) override;
    void Read(CvxwInStream& in) override;

    VXW_FORWARD_BASE_INFO_METHODS()
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(GetMenuFolder)(BSTR* folder) override;
    STDMETHOD(GetDescription)(BSTR* description) override;
    STDMETHOD(QueryToolFlagA)() override;
    STDMETHOD(QueryToolFlagB)() override;
    STDMETHOD(GetModes)(ULONG* modes) override;
    STDMETHOD(QueryToolFlagC)() override;
    STDMETHOD(QueryToolFlagD)() override;
    STDMETHOD(GetToolKind)(ULONG* kind, GUID* kindID) override;
    STDMETHOD(GetToolValue)(ULONG* value) override;
    STDMETHOD(QueryInToolMenu)() override;
    STDMETHOD(QueryToolFlagE)() override;

    IvxwToolInfo* m_ToolInfo = nullptr;
    tq::wstring m_Name;
    tq::wstring m_MenuFolder;
    tq::wstring m_MenuPath;
    tq::wstring m_Description;
    bool m_ToolFlagA = false;
    bool m_ToolFlagB = false;
    uint32_t m_Modes = 255;
    // The in-use flag: tools of the type are recorded in the task's in-use list.
    bool m_ToolFlagC = false;
    bool m_ToolFlagD = false;
    uint32_t m_ToolKind = 2;
    GUID m_ToolKindID = GUID_NULL;
    uint32_t m_ToolValue = 65535;
    bool m_InToolMenu = true;
    bool m_ToolFlagE = true;
    // The registration object offers IID_IvxwToolExtension: the tool stays out of the tool menu.
    bool m_HasExtension = false;

protected:
    void ReleaseKindInterface() override { ReleaseKindPointer(&m_ToolInfo); }
};
