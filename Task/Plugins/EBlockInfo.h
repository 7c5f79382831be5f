// The block type descriptor: where a block type is shown in the insert-block menu, under which
// name and help text, which data types it accepts and takes as input, and its style.
#pragma once

#include <set>
#include <vector>

#include <Task/Plugins/EBaseInfo.h>

class VXW_INTERNAL CvxwEBlockInfo : public CvxwEBaseInfo, public IvxwBlockInfo6 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEBlockInfo)
        TQ_INTERFACE_ENTRY(IvxwBlockInfo)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockInfo2, IvxwBlockInfo6)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockInfo3, IvxwBlockInfo6)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockInfo4, IvxwBlockInfo6)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockInfo5, IvxwBlockInfo6)
        TQ_INTERFACE_ENTRY(IvxwBlockInfo6)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBaseInfo)
    TQ_END_INTERFACE_MAP()

    CvxwEBlockInfo();
    ~CvxwEBlockInfo() override;

    uint32_t GetKind() const override { return kBlockKind; }
    // The base Init, then the block's own answers. A failing name, folder or description ends
    // the copying (what was given stays); the menu translations are learned in any case.
    void Init(IUnknown* object, uint32_t aggregated, const GUID& package) override;
    // The cache record: the base part, then the menu paths, folders, untranslated folders,
    // description, palette flag, name, input type, accepted types, output-use flag, style and
    // flag 6. Reading learns the menu translations of the folders read.
    void Write(CvxwOutStream& out) override;
    void Read(CvxwInStream& in) override;
    // The name in display form: cut at its first "[" (the order weight), a doubled separator
    // shown once.
    virtual tq::wstring GetDisplayName() const;

    // The display form of a menu name.
    static tq::wstring DisplayForm(const tq::wstring& name);
    // The name taken from a menu entry when the registration object gives none: its last
    // component after a "\" that is no separator marker.
    static tq::wstring DeriveName(const tq::wstring& menuPath);

    // IvxwBlockInfo to IvxwBlockInfo6: the stored answers.
    VXW_FORWARD_BASE_INFO_METHODS()
    STDMETHOD(QueryInPalette)() override;
    STDMETHOD(QueryBlockFlagB)() override;
    STDMETHOD(QueryBlockFlagC)() override;
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(GetMenuFolder)(BSTR* folder) override;
    STDMETHOD(GetDescription)(BSTR* description) override;
    STDMETHOD(GetAcceptedTypes)(GUID** types, ULONG* count) override;
    STDMETHOD(Placeholder14)() override;
    STDMETHOD(Placeholder15)() override;
    STDMETHOD(GetInputType)(GUID* type) override;
    STDMETHOD(GetMenuFolders)(BSTR** folders, ULONG* count) override;
    STDMETHOD(QueryUpdatesOutputUse)() override;
    STDMETHOD(GetUntranslatedMenuFolders)(BSTR** folders, ULONG* count) override;
    STDMETHOD(GetStyle)(GUID* style) override;
    STDMETHOD(QueryBlockFlag6)() override;

    // Each menu folder with "/" and the name appended.
    std::vector<tq::wstring> m_MenuPaths;
    // The registration object's IvxwBlockInfo; a reference unless aggregated.
    IvxwBlockInfo* m_BlockInfo = nullptr;
    std::vector<tq::wstring> m_MenuFolders;
    std::vector<tq::wstring> m_UntranslatedMenuFolders;
    tq::wstring m_Description;
    tq::wstring m_Name;
    bool m_InPalette = true;
    GUID m_InputType = GUID_NULL;
    std::set<GUID> m_AcceptedTypes;
    bool m_UpdatesOutputUse = false;
    GUID m_Style = GUID_NULL;
    bool m_BlockFlag6 = true;

protected:
    void ReleaseKindInterface() override { ReleaseKindPointer(&m_BlockInfo); }
    void LearnMenuTranslations();
};
