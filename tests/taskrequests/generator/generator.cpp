// CodeGenKit.vxw: one code generator, registered by the module's vxwRegister, that names itself
// and counts the references the framework holds on it.
//
// Compiled against the plug-in interface and the platform headers only, as a plug-in is.
#include <atomic>

#include <windows.h>
#include <oleauto.h>

#include <PluginInterface/vxwCodeGenerator.h>
#include <PluginInterface/vxwPlugin.h>

#include "../codegenkit.h"

namespace {

class Generator final : public IvxwCodeGenerator {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwCodeGenerator>()))
            return E_NOINTERFACE;
        *out = static_cast<IvxwCodeGenerator*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = --m_Refs;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD(GetName)(BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = SysAllocString(codegenkit::kGeneratorName);
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHOD(GetDescription)(BSTR* description) override
    {
        if (!description)
            return E_POINTER;
        *description = SysAllocString(u"Generates test code");
        return *description ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHOD(GetSmallIcon)(HICON* icon) override
    {
        if (icon)
            *icon = nullptr;
        return S_FALSE;
    }
    STDMETHOD(GetLargeIcon)(HICON* icon) override
    {
        if (icon)
            *icon = nullptr;
        return S_FALSE;
    }
    STDMETHOD(Bind)(IUnknown*, IUnknown** runOptions) override
    {
        if (runOptions)
            *runOptions = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(Generate)(vxwCodeGenerationRecipe*, IUnknown*, IvxwGenerateCodeContext*) override { return E_NOTIMPL; }

private:
    std::atomic<ULONG> m_Refs{1};
};

}  // namespace

VXW_PLUGIN_EXPORT HRESULT vxwRegister(IvxwHelper7* helper)
{
    if (!helper)
        return E_POINTER;
    Generator* generator = new Generator;
    const HRESULT hr = helper->RegisterCodeGenerator(&codegenkit::kGenerator, generator);
    generator->Release();
    return hr;
}
