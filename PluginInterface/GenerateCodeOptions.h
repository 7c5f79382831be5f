// The options of a code-generation run, and the two values that an edit context of the
// programming environment passes to code generation. The framework only keeps the values; what
// they mean is the code generators' business.
#pragma once

#include <cstdint>

#include <tqcom/tqcom.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwSupportInterfaces.h>

class VXW_INTERNAL CvxwGenericGenerateCodeOptions : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                                    public IvxwGenericGenerateCodeOptions5 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwGenericGenerateCodeOptions)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwGenericGenerateCodeOptions, IvxwGenericGenerateCodeOptions5)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwGenericGenerateCodeOptions2, IvxwGenericGenerateCodeOptions5)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwGenericGenerateCodeOptions3, IvxwGenericGenerateCodeOptions5)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwGenericGenerateCodeOptions4, IvxwGenericGenerateCodeOptions5)
        TQ_INTERFACE_ENTRY(IvxwGenericGenerateCodeOptions5)
    TQ_END_INTERFACE_MAP()

    // The output path is "MyOutput" in the user's documents folder (just "MyOutput" when the
    // system has none); the function name "MyFunction".
    CvxwGenericGenerateCodeOptions();
    virtual ~CvxwGenericGenerateCodeOptions() = default;

    STDMETHOD(GetOutputPath)(BSTR* path) override;
    STDMETHOD(GetOutputOption)(ULONG* option) override;
    STDMETHOD(GetFunctionName)(BSTR* name) override;
    STDMETHOD(GetText1)(BSTR* text) override;
    STDMETHOD(GetText2)(BSTR* text) override;
    STDMETHOD(GetFlag)() override;
    STDMETHOD(SetOutputOption)(ULONG option) override;
    STDMETHOD(SetText3)(BSTR text) override;
    STDMETHOD(GetText3)(BSTR* text) override;
    STDMETHOD(SetOutputPath)(LPCWSTR path) override;
    STDMETHOD(SetFunctionName)(LPCWSTR name) override;
    STDMETHOD(SetText1)(LPCWSTR text) override;
    STDMETHOD(SetText2)(LPCWSTR text) override;
    STDMETHOD(SetFlag)(int32_t flag) override;

    tq::wstring m_OutputPath;
    ULONG m_OutputOption = 0;
    tq::wstring m_FunctionName;
    tq::wstring m_Text1;
    tq::wstring m_Text2;
    tq::wstring m_Text3;
    bool m_Flag = false;
};

class VXW_INTERNAL CvxwFBCodeGenerationOptions : public virtual CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                                 public IvxwFBCodeGenerationOptions {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwFBCodeGenerationOptions)
        TQ_INTERFACE_ENTRY(IvxwFBCodeGenerationOptions)
    TQ_END_INTERFACE_MAP()

    virtual ~CvxwFBCodeGenerationOptions() = default;

    STDMETHOD(SetValues)(uint64_t value, ULONG value32) override;
    STDMETHOD(GetValues)(uint64_t* value, ULONG* value32) override;

    uint64_t m_Value = 0;
    ULONG m_Value32 = 0;
};
