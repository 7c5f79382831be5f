// What the lookup tests share: a fixture that fills the manager's tables the way loading leaves
// them (descriptors made from kit registration objects, the type index, the redirect maps), a
// style object that answers the registry's questions from sets and records them, and a user
// option.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <objbase.h>
#include <oleauto.h>

#include <PluginInterface/vxwStyleInterfaces.h>
#include <PluginInterface/vxwUserOption.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Plugins/ESessionItemInfo.h>
#include <Task/Plugins/EStyleInfo.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Plugins/PackageInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Plugins/PluginModule.h>

#include "kit/fixture.h"
#include "kit/stylestub.h"

namespace lookuptest {

using namespace tqkit;

inline std::string Text(const GUID& guid)
{
    return U8(tq::GuidToString(guid));
}

inline std::string Text(const vxwVersion& v)
{
    return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Build);
}

// A style element as far as the registry asks one: the package and type questions of its plug-in
// chain (IvxwStyle11) and the rest answering E_NOTIMPL. Answers S_OK for the packages and types in
// its sets, E_FAIL for a type in `failing`, S_FALSE otherwise; every question is recorded.
class TestStyle : public tqkit::TqEStyleStub<IvxwEStyle7>, public tqkit::TqStyleStub<IvxwStyle11> {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IvxwEStyle || iid == IID_IvxwEStyle2 || iid == IID_IvxwEStyle3 ||
            iid == IID_IvxwEStyle4 || iid == IID_IvxwEStyle5 || iid == IID_IvxwEStyle6 || iid == IID_IvxwEStyle7)
            *out = static_cast<IvxwEStyle7*>(this);
        else if (answersQuestions && (iid == IID_IvxwStyle4 || iid == IID_IvxwStyle11))
            *out = static_cast<IvxwStyle11*>(this);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(QueryTool)(const GUID* package, const GUID* tool, BSTR* text) override
    {
        asked.push_back("tool " + Text(*package) + " " + Text(*tool));
        if (text)
            *text = nullptr;
        return S_OK;
    }
    STDMETHOD(QueryPackage)(const GUID* package, vxwVersion version) override
    {
        asked.push_back("package " + Text(*package) + " " + Text(version));
        return packages.count(*package) ? S_OK : S_FALSE;
    }
    STDMETHOD(QueryType)(const GUID* package, vxwVersion packageVersion, const GUID* type, vxwVersion typeVersion,
                         void* reserved) override
    {
        asked.push_back("type " + Text(*package) + " " + Text(packageVersion) + " " + Text(*type) + " " +
                        Text(typeVersion) + (reserved ? " reserved" : ""));
        if (failing.count(*type))
            return E_FAIL;
        return types.count(*type) ? S_OK : S_FALSE;
    }
    STDMETHOD(IsOwnType)(const GUID*) override { return E_NOTIMPL; }
    STDMETHOD(QueryMySteps)() override { return E_NOTIMPL; }

    STDMETHOD(SetContainer)(IvxwContainer*) override { return E_NOTIMPL; }
    STDMETHOD(SetTask)(IvxwTask*) override { return E_NOTIMPL; }
    STDMETHOD(QueryBlocklet)(const GUID*, const GUID*, void*) override { return E_NOTIMPL; }
    STDMETHOD(QueryBlockletForBlock)(const GUID*, const GUID*, IvxwEBlock*, void*) override { return E_NOTIMPL; }
    STDMETHOD(QueryCodeGenerator)(const GUID*, const GUID*, BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(QueryCommand)(const GUID*) override { return E_NOTIMPL; }
    STDMETHOD(GetCodePath)(const GUID*, ULONG, BSTR* path) override { if (path) *path = nullptr; return S_FALSE; }
    STDMETHOD(GenerateCode)(ULONG, const GUID*, IUnknown*) override { return S_OK; }
    STDMETHOD(OrderBlocksForCodeGeneration)(IvxwEBlock**, ULONG) override { return S_OK; }
    STDMETHOD(OmitsBlockData)() override { return S_OK; }
    STDMETHOD(Shutdown)() override { return E_NOTIMPL; }
    STDMETHOD(UsesUniqueDataNames)() override { return E_NOTIMPL; }
    STDMETHOD(CreatesMissingData)() override { return S_FALSE; }
    STDMETHOD(GetCodeGenerationMode)(const GUID*, IUnknown*, ULONG* mode) override { if (mode) *mode = 0; return S_OK; }
    STDMETHOD(BeginCodeGeneration)(IUnknown*, IUnknown*) override { return S_OK; }
    STDMETHOD(EndCodeGeneration)(IUnknown*, IUnknown*) override { return S_OK; }

    IvxwEStyle* Element() { return static_cast<IvxwEStyle7*>(this); }

    bool answersQuestions = true;
    std::set<GUID> packages;
    std::set<GUID> types;
    std::set<GUID> failing;
    std::vector<std::string> asked;
    ULONG refs = 0;
};

// A user option with a name (null: GetName gives a null BSTR) and a tag to tell options apart.
class TestOption : public IvxwUserOption {
public:
    TestOption(const char16_t* name, int tag) : m_Name(name), m_Tag(tag) {}

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IvxwUserOption)
            return E_NOINTERFACE;
        *out = static_cast<IvxwUserOption*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetName)(BSTR* name) override
    {
        ++nameAsked;
        *name = m_Name ? SysAllocString(m_Name) : nullptr;
        return S_OK;
    }
    STDMETHOD(GetOwnerGuid)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(GetCaption)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetDescription)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetType)(ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(GetCategory)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetSection)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetTag)(uint64_t* tag) override
    {
        *tag = static_cast<uint64_t>(m_Tag);
        return S_OK;
    }
    STDMETHOD(GetChoices)(BSTR**, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(GetValue)(double*) override { return E_NOTIMPL; }
    STDMETHOD(GetText)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetFlag)() override { return E_NOTIMPL; }

    ULONG refs = 0;
    int nameAsked = 0;

private:
    const char16_t* m_Name;
    int m_Tag;
};

// The manager with descriptors of a kit module entered as loading enters them: one reference in
// m_InfoList each, then Index() numbers them, fills m_TypeIDMap (the first descriptor of a type
// keeps it) and the redirect maps from their replaced and downgrade types.
class LookupTest : public PluginKitTest {
public:
    void SetUp() override
    {
        PluginKitTest::SetUp();
        manager = Manager();
        ASSERT_NE(manager, nullptr);
        module = LoadPlugin(InstallPlugin(u"KitAlpha.vxw"));
        ASSERT_NE(module, nullptr);
        // What the manager's start-up traced is not the tests' concern.
        Monitor().Clear();
    }

    void TearDown() override
    {
        // Whatever a test held is let go before the manager releases the descriptors.
        PluginKitTest::TearDown();
    }

    template <class T>
    CvxwEBaseInfo* Add(const TypeDesc& desc, const GUID& package = GUID_vxwDefaultPackage)
    {
        auto info = Describe<T>(module, desc, package);
        Base(info.p)->AddRef();
        manager->m_InfoList.push_back(info.p);
        return info.p;
    }

    // a type description of a kind with its type, tag and version.
    static TypeDesc Desc(Kind kind, const GUID& type, const char* tag, vxwVersion version = {1, 0, 0})
    {
        TypeDesc desc;
        desc.kind = kind;
        desc.type = type;
        desc.tag = tag;
        desc.version = version;
        return desc;
    }

    void Index()
    {
        manager->m_TypeIDMap.clear();
        manager->m_ReplacedTypeMap.clear();
        manager->m_SubstitutionMap.clear();
        manager->m_NextID = 0;
        for (CvxwEBaseInfo* info : manager->m_InfoList) {
            const uint32_t id = manager->m_NextID++;
            if (!info)
                continue;
            manager->m_TypeIDMap.emplace(info->m_Type, id);
            if (info->m_ReplacedType != GUID_NULL) {
                manager->m_ReplacedTypeMap.emplace(info->m_ReplacedType, info->m_Type);
                manager->m_SubstitutionMap.emplace(info->m_Type, info->m_ReplacedType);
            }
            if (info->m_DowngradeType != GUID_NULL)
                manager->m_SubstitutionMap.emplace(info->m_Type, info->m_DowngradeType);
        }
    }

    void AddPackage(const GUID& id, const GUID& filter, vxwVersion version)
    {
        CtqComPtr<CvxwPackageInfo> package;
        package.Attach(tqCreateObject<CvxwPackageInfo>());
        package->PackageID = id;
        package->FilterID = filter;
        package->PackageVersion = version;
        manager->m_Packages[id] = package;
    }

    CvxwPluginManager* manager = nullptr;
    HMODULE module = nullptr;
};

// The type GUIDs of an array of descriptor interfaces (null elements as the null GUID); frees the
// array and releases its elements.
template <class I>
std::vector<GUID> TakeTypes(I** array, ULONG count)
{
    std::vector<GUID> types;
    for (ULONG i = 0; i < count; ++i) {
        GUID type = GUID_NULL;
        if (array[i]) {
            array[i]->GetType(&type);
            array[i]->Release();
        }
        types.push_back(type);
    }
    CoTaskMemFree(array);
    return types;
}

inline std::vector<GUID> TakeGuids(GUID* array, ULONG count)
{
    std::vector<GUID> guids(array, array + count);
    CoTaskMemFree(array);
    return guids;
}

}  // namespace lookuptest
