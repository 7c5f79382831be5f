// The style type descriptor: a style gives a task its application; styles form a tree in which a
// sub-style names its parent. The descriptor holds what style creation, the lookups and new-task
// creation ask before any style object exists.
#pragma once

#include <vector>

#include <Task/Plugins/EBaseInfo.h>

class VXW_INTERNAL CvxwEStyleInfo : public CvxwEBaseInfo, public IvxwStyleInfo7 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEStyleInfo)
        TQ_INTERFACE_ENTRY(IvxwStyleInfo)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyleInfo2, IvxwStyleInfo7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyleInfo3, IvxwStyleInfo7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyleInfo4, IvxwStyleInfo7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyleInfo5, IvxwStyleInfo7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwStyleInfo6, IvxwStyleInfo7)
        TQ_INTERFACE_ENTRY(IvxwStyleInfo7)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBaseInfo)
    TQ_END_INTERFACE_MAP()

    CvxwEStyleInfo();
    ~CvxwEStyleInfo() override;

    uint32_t GetKind() const override { return kStyleKind; }
    // The base Init, then the style's answers. Nothing is caught: a failure passes to the caller.
    void Init(IUnknown* object, uint32_t aggregated, const GUID& package) override;
    // The base part, then the texts, the identifiers, the flags, the parent, the extra texts, the
    // hidden flag, the store type, the three values and the listed flag.
    void Write(CvxwOutStream& out) override;
    void Read(CvxwInStream& in) override;

    VXW_FORWARD_BASE_INFO_METHODS()
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(GetText1)(BSTR* text) override;
    STDMETHOD(GetStyleID)(GUID* id) override;
    STDMETHOD(GetText2)(BSTR* text) override;
    STDMETHOD(GetText3)(BSTR* text) override;
    STDMETHOD(QueryStyleFlagA)() override;
    // Asked of the registration object at call time, after EnsureLoaded; S_FALSE when unbound.
    STDMETHOD(LiveQuery)(void* argument) override;
    STDMETHOD(QueryStyleFlagB)() override;
    STDMETHOD(QueryStyleFlagC)() override;
    STDMETHOD(QueryStyleFlagD)() override;
    // Asked of the registration object at call time; 0x80040109 when it cannot be asked.
    STDMETHOD(CheckTaskText)(LPCWSTR text) override;
    STDMETHOD(GetParentStyle)(GUID* parent) override;
    STDMETHOD(GetStyleIDs)(GUID** ids, ULONG* count) override;
    STDMETHOD(GetExtraTexts)(BSTR* text1, BSTR* text2, BSTR* text3) override;
    STDMETHOD(QueryHidden)() override;
    STDMETHOD(GetStoreTaskType)(GUID* type) override;
    STDMETHOD(GetStyleValue)(ULONG* value) override;
    STDMETHOD(Placeholder24)() override;
    STDMETHOD(GetStyleValues)(ULONG* value1, ULONG* value2, ULONG* value3) override;
    STDMETHOD(QueryListed)() override;

    IvxwStyleInfo* m_StyleInfo = nullptr;
    tq::wstring m_Name;
    tq::wstring m_Text1;
    std::vector<GUID> m_StyleIDs;
    tq::wstring m_Text2;
    tq::wstring m_Text3;
    bool m_StyleFlagA = false;
    bool m_StyleFlagB = false;
    bool m_StyleFlagC = true;
    bool m_StyleFlagD = true;
    GUID m_ParentStyle = GUID_NULL;
    GUID m_StoreTaskType = GUID_NULL;
    tq::wstring m_ExtraText1;
    tq::wstring m_ExtraText2;
    tq::wstring m_ExtraText3;
    bool m_Hidden = false;
    uint32_t m_StyleValue = 0;
    uint32_t m_StyleValue2 = 1;
    uint32_t m_StyleValue3 = 0;
    bool m_Listed = false;

protected:
    void ReleaseKindInterface() override { ReleaseKindPointer(&m_StyleInfo); }
};
