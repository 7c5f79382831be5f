// The smallest assistant: one file, one package, one block type at the top of the insert-block
// menu, built without CMake:
//
//   g++ -shared -o Minimal.vxw minimal.cpp $(pkg-config --cflags --libs quorvane-plugin)
//
// with the package's lib/pkgconfig folder on PKG_CONFIG_PATH.
#include <PluginInterface/vxwPlugin.h>
#include <PluginInterface/vxwRegistration.h>

namespace {

TQ_DEFINE_GUID(kPackage, "0F51FE53-CE4A-4FBB-8E27-CEAFAA44E2CF");
TQ_DEFINE_GUID(kBlock, "C7E19B26-B880-40B9-A9C8-39D084F7947C");

class CMinimalBlockInfo : public CvxwRegistration<IvxwBlockInfo> {
public:
    CMinimalBlockInfo() : CvxwRegistration(kBlock) {}

    STDMETHOD(QueryInPalette)() override { return S_OK; }
    STDMETHOD(QueryBlockFlagB)() override { return S_FALSE; }
    STDMETHOD(QueryBlockFlagC)() override { return S_FALSE; }
    STDMETHOD(GetName)(BSTR* name) override { return vxwAnswerText(u"Minimal Block", name); }
    STDMETHOD(GetMenuFolder)(BSTR* folder) override { return vxwAnswerText(nullptr, folder); }
    STDMETHOD(GetDescription)(BSTR* description) override { return vxwAnswerText(nullptr, description); }
    STDMETHOD(GetAcceptedTypes)(GUID** types, ULONG* count) override
    {
        if (!types || !count)
            return E_POINTER;
        *types = nullptr;
        *count = 0;
        return S_OK;
    }
    STDMETHOD(Placeholder14)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder15)() override { return E_NOTIMPL; }
};

}  // namespace

VXW_PLUGIN_EXPORT HRESULT vxwRegister(IvxwHelper7* helper)
{
    const vxwVersion version{1, 0, 0};
    HRESULT hr = helper->RegisterPackageBasic(&kPackage, u"Minimal Assistant", nullptr, nullptr, nullptr, &version);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<CMinimalBlockInfo>(helper, &IvxwHelper::RegisterBlock);
    return hr;
}
