// A sample assistant: one package with two block types in the menu folder "Sample Signals" and a
// style. It shows what registration asks of a plug-in: vxwRegister declares the package, then
// hands the framework one registration object per type, which the framework asks for the type's
// name, folder, icons and flags (and keeps in its plug-in cache).
//
// The registration objects derive from CvxwRegistration (PluginInterface/vxwRegistration.h),
// which answers IUnknown through the object library's interface map and the type GUID and icons
// through IvxwBaseInfo; each class here answers the kind's own methods. The icons are the ICON
// resources of sample.rc. The types make no elements yet (CreateNew answers E_NOTIMPL): a block
// or style object implements the interfaces of vxwBlockInterfaces.h or vxwStyleInterfaces.h.
#include <windows.h>
#include <oleauto.h>

#include <PluginInterface/vxwPlugin.h>
#include <PluginInterface/vxwRegistration.h>

namespace {

TQ_DEFINE_GUID(kPackage, "3B87E13C-5F02-475D-98C8-F0C26BA87FBD");
TQ_DEFINE_GUID(kStyle, "1033DC86-6ED9-4D53-91F6-267EF4D9794F");
TQ_DEFINE_GUID(kSource, "CABFF930-3DE2-490B-B655-1F5ADD4A8555");
TQ_DEFINE_GUID(kThreshold, "4783ED33-1A52-4951-9B3F-9F5254FB3485");

constexpr vxwVersion kVersion{1, 0, 0};
constexpr LPCWSTR kFolder = u"Sample Signals";

// What the two block types share: both are offered in the insert-block menu, in one folder.
class CSampleBlockInfo : public CvxwRegistration<IvxwBlockInfo> {
public:
    STDMETHOD(QueryInPalette)() override { return vxwAnswerFlag(true); }
    STDMETHOD(QueryBlockFlagB)() override { return S_FALSE; }
    STDMETHOD(QueryBlockFlagC)() override { return S_FALSE; }
    STDMETHOD(GetName)(BSTR* name) override { return vxwAnswerText(m_Name, name); }
    STDMETHOD(GetMenuFolder)(BSTR* folder) override { return vxwAnswerText(kFolder, folder); }
    STDMETHOD(GetDescription)(BSTR* description) override { return vxwAnswerText(m_Description, description); }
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

protected:
    CSampleBlockInfo(const GUID& type, UINT icon, LPCWSTR name, LPCWSTR description)
        : CvxwRegistration(type, icon), m_Name(name), m_Description(description)
    {
    }

private:
    LPCWSTR m_Name;
    LPCWSTR m_Description;
};

class CSourceInfo : public CSampleBlockInfo {
public:
    CSourceInfo() : CSampleBlockInfo(kSource, 101, u"Sine Source", u"Makes a sine signal") {}
};

class CThresholdInfo : public CSampleBlockInfo {
public:
    CThresholdInfo() : CSampleBlockInfo(kThreshold, 102, u"Threshold", u"Marks where a signal crosses a level") {}
};

class CSampleStyleInfo : public CvxwRegistration<IvxwStyleInfo> {
public:
    CSampleStyleInfo() : CvxwRegistration(kStyle) {}

    STDMETHOD(GetName)(BSTR* name) override { return vxwAnswerText(u"Sample style", name); }
    STDMETHOD(GetText1)(BSTR* text) override { return vxwAnswerText(u"Sample style", text); }
    STDMETHOD(GetStyleID)(GUID* id) override
    {
        if (!id)
            return E_POINTER;
        *id = kStyle;
        return S_OK;
    }
    STDMETHOD(GetText2)(BSTR* text) override { return vxwAnswerText(nullptr, text); }
    STDMETHOD(GetText3)(BSTR* text) override { return vxwAnswerText(nullptr, text); }
    STDMETHOD(QueryStyleFlagA)() override { return S_FALSE; }
    STDMETHOD(LiveQuery)(void* argument) override { return S_OK; }
    STDMETHOD(QueryStyleFlagB)() override { return S_OK; }
    STDMETHOD(QueryStyleFlagC)() override { return S_OK; }
};

}  // namespace

VXW_PLUGIN_EXPORT HRESULT vxwRegister(IvxwHelper7* helper)
{
    if (!helper)
        return E_POINTER;
    HRESULT hr = helper->RegisterPackageBasic(&kPackage, u"Sample Assistant", u"A sample of an assistant plug-in",
                                              nullptr, u"Quorvane", &kVersion);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<CSourceInfo>(helper, &IvxwHelper::RegisterBlock);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<CThresholdInfo>(helper, &IvxwHelper::RegisterBlock);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<CSampleStyleInfo>(helper, &IvxwHelper::RegisterStyle);
    return hr;
}
