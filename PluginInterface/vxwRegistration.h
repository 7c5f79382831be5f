// A base for a plug-in's registration objects (header only). A registration object describes one
// type to the framework through the kind's descriptor interface (vxwInfoInterfaces.h); this base
// answers IUnknown and the four IvxwBaseInfo methods from its fields, so a plug-in writes only the
// kind's own methods:
//
//   class CMyBlockInfo : public CvxwRegistration<IvxwBlockInfo> {
//   public:
//       CMyBlockInfo() : CvxwRegistration(kMyBlock, 101) {}
//       STDMETHOD(GetName)(BSTR* name) override { return vxwAnswerText(u"My block", name); }
//       ...
//   };
//
//   VXW_PLUGIN_EXPORT HRESULT vxwRegister(IvxwHelper7* helper)
//   {
//       return vxwRegisterObject<CMyBlockInfo>(helper, &IvxwHelper::RegisterBlock);
//   }
//
// The object offers the kind's interface and IvxwBaseInfo only; a class that offers more (a
// later version of the kind's interface, IvxwBaseInfo2 for a version of its own) declares an
// interface map of its own that ends in TQ_INTERFACE_ENTRY_CHAIN(CvxwRegistration<...>).
#pragma once

#include <type_traits>

#include <windows.h>
#include <oleauto.h>
#include <tqcom/tqcomtl.h>

#include <PluginInterface/vxwHelper.h>
#include <PluginInterface/vxwInfoInterfaces.h>

// A new BSTR of the text for an out string of a descriptor method (null text: an empty answer).
inline HRESULT vxwAnswerText(LPCWSTR text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = text && *text ? SysAllocString(text) : nullptr;
    return text && *text && !*out ? E_OUTOFMEMORY : S_OK;
}

// The answer of a question method: S_OK for yes, S_FALSE for no.
inline HRESULT vxwAnswerFlag(bool yes)
{
    return yes ? S_OK : S_FALSE;
}

template <class Info>
class CvxwRegistration : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public Info {
    static_assert(std::is_base_of_v<IvxwBaseInfo, Info>, "a descriptor interface of a kind of type");

public:
    TQ_BEGIN_INTERFACE_MAP(CvxwRegistration)
        TQ_INTERFACE_ENTRY(Info)
        TQ_INTERFACE_ENTRY(IvxwBaseInfo)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(GetType)(GUID* type) override
    {
        if (!type)
            return E_POINTER;
        *type = m_Type;
        return S_OK;
    }
    STDMETHOD(GetLargeIcon)(HICON* icon) override { return Icon(m_LargeIcon, 32, icon); }
    STDMETHOD(GetSmallIcon)(HICON* icon) override { return Icon(m_SmallIcon, 16, icon); }
    // Types whose elements the plug-in makes replace this.
    STDMETHOD(CreateNew)(IUnknown* /*outer*/, IUnknown** object, LPCWSTR /*context*/) override
    {
        if (object)
            *object = nullptr;
        return E_NOTIMPL;
    }

protected:
    // The icons are icon resources (ICON lines of the module's resource source) of the module
    // this class is compiled into; 0: none.
    explicit CvxwRegistration(const GUID& type, UINT icon = 0) : m_Type(type), m_SmallIcon(icon), m_LargeIcon(icon) {}
    CvxwRegistration(const GUID& type, UINT smallIcon, UINT largeIcon)
        : m_Type(type), m_SmallIcon(smallIcon), m_LargeIcon(largeIcon)
    {
    }

    const GUID m_Type;
    const UINT m_SmallIcon;
    const UINT m_LargeIcon;

private:
    // The module of the plug-in: the one that holds this function's code (hidden visibility keeps
    // an instance of it in every module that uses it).
    static HMODULE Module()
    {
        HMODULE module = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&CvxwRegistration::Module), &module);
        return module;
    }

    // Shared icons: the framework never destroys an icon it is given, and these stay valid as
    // long as the module is loaded.
    static HRESULT Icon(UINT id, int size, HICON* icon)
    {
        if (!icon)
            return E_POINTER;
        *icon = id ? static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_SHARED))
                   : nullptr;
        return id && !*icon ? E_FAIL : S_OK;
    }
};

// Makes a registration object of class T (derived from CvxwRegistration) and hands it to one of
// the helper's registration slots (RegisterBlock, RegisterStyle, ...), which keeps a reference of
// its own. The slot's result is the result.
template <class T>
HRESULT vxwRegisterObject(IvxwHelper* helper, HRESULT (STDMETHODCALLTYPE IvxwHelper::*slot)(IUnknown*))
{
    if (!helper)
        return E_POINTER;
    CTQComObject<T>* object = nullptr;
    HRESULT hr = CTQComObject<T>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    object->AddRef();
    hr = (helper->*slot)(object->GetUnknown());
    object->Release();
    return hr;
}
