// One user option: a setting that the task registers with the plug-in manager's option map under
// its name, for the preferences dialog to show. The task fills the fields without setters itself.
#pragma once

#include <cstdint>
#include <vector>

#include <tqcom/tqcom.h>
#include <tq/wstring.h>

#include <windows.h>
#include <oleauto.h>

#include <PluginInterface/vxwUserOption.h>

class VXW_INTERNAL CvxwUserOption : public virtual CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                    public IvxwUserOption2 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwUserOption)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwUserOption, IvxwUserOption2)
        TQ_INTERFACE_ENTRY(IvxwUserOption2)
    TQ_END_INTERFACE_MAP()

    virtual ~CvxwUserOption() = default;

    // IvxwUserOption: texts as new BSTRs.
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(GetOwnerGuid)(GUID* owner) override;
    STDMETHOD(GetCaption)(BSTR* caption) override;
    STDMETHOD(GetDescription)(BSTR* description) override;
    STDMETHOD(GetType)(ULONG* type) override;
    STDMETHOD(GetCategory)(BSTR* category) override;
    STDMETHOD(GetSection)(BSTR* section) override;
    STDMETHOD(GetTag)(uint64_t* tag) override;
    STDMETHOD(GetChoices)(BSTR** choices, ULONG* count) override;
    STDMETHOD(GetValue)(double* value) override;
    STDMETHOD(GetText)(BSTR* text) override;
    STDMETHOD(GetFlag)() override;
    // IvxwUserOption2
    STDMETHOD(SetFlag)(ULONG flag) override;
    STDMETHOD(SetCaption)(LPCWSTR caption) override;
    STDMETHOD(SetDescription)(LPCWSTR description) override;
    STDMETHOD(SetChoices)(const LPCWSTR* choices, ULONG count) override;
    STDMETHOD(SetRange)(double low, double high) override;
    STDMETHOD(GetRange)(double* low, double* high) override;

    tq::wstring m_Name;
    tq::wstring m_Caption;
    tq::wstring m_Description;
    tq::wstring m_Category;
    tq::wstring m_Section;
    ULONG m_Type = 0;
    uint64_t m_Tag = 0;
    std::vector<tq::wstring> m_Choices;
    double m_Value = 0.0;
    tq::wstring m_Text;
    GUID m_OwnerGuid = {};
    ULONG m_Flag = 0;
    bool m_HasRange = false;
    double m_RangeLow = 0.0;
    double m_RangeHigh = 0.0;
};

// A new option with one reference; a failed creation is thrown as its HRESULT.
VXW_INTERNAL CtqComPtr<CvxwUserOption> vxwCreateUserOption();
