// One user option: a setting that the task registers with the plug-in manager's option map under
// its name, for the preferences dialog to show. The task fills the fields without setters itself.
#pragma once

#include <cstdint>
#include <vector>

#include <tqcom/tqcom.h>
#include <tq/wstring.h>

#include <windows.h>
#include <oleauto.h>

// ---------------------------------------------------------------------------------------------
// A user option, registered with the plug-in manager under its name (its key).

TQ_INTERFACE(IvxwUserOption, IUnknown, "FD83AEB9-30B4-4AF9-8016-8521244AED77")
{
    STDMETHOD(GetName)(BSTR* name) PURE;              // 3: the key, such as "vxwShowWelcomeDlg"
    STDMETHOD(GetOwnerGuid)(GUID* owner) PURE;        // 4
    STDMETHOD(GetCaption)(BSTR* caption) PURE;        // 5
    STDMETHOD(GetDescription)(BSTR* description) PURE;  // 6
    // 7: 0 a whole number, 1 a number with a fraction, 3 one of the choices (the value selects it).
    STDMETHOD(GetType)(ULONG* type) PURE;
    STDMETHOD(GetCategory)(BSTR* category) PURE;      // 8
    STDMETHOD(GetSection)(BSTR* section) PURE;        // 9
    STDMETHOD(GetTag)(uint64_t* tag) PURE;            // 10
    // 11: a new array from the COM task allocator of new BSTRs; a null array and 0 for none. The
    // caller frees the strings and the array.
    STDMETHOD(GetChoices)(BSTR** choices, ULONG* count) PURE;
    STDMETHOD(GetValue)(double* value) PURE;          // 12
    STDMETHOD(GetText)(BSTR* text) PURE;              // 13
    STDMETHOD(GetFlag)() PURE;                        // 14: S_OK when the flag is 1, else S_FALSE
};
TQ_INTERFACE(IvxwUserOption2, IvxwUserOption, "F7F00CCC-4777-41A9-8533-33F595ED75A1")
{
    STDMETHOD(SetFlag)(ULONG flag) PURE;              // 15
    STDMETHOD(SetCaption)(LPCWSTR caption) PURE;      // 16
    STDMETHOD(SetDescription)(LPCWSTR description) PURE;  // 17
    // 18: replaces the choices by copies of the texts; a count of 0 empties them.
    STDMETHOD(SetChoices)(const LPCWSTR* choices, ULONG count) PURE;
    STDMETHOD(SetRange)(double low, double high) PURE;    // 19
    // 20: S_OK with the range when one was set; S_FALSE with 0.0 and 0.0 otherwise.
    STDMETHOD(GetRange)(double* low, double* high) PURE;
};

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
