// What the menu, style and personality tests share: the kit module installed, a scenario of what
// its vxwRegister registers (types, and custom steps for personalities and code generators), and
// the manager that loads it, so that the manager builds its tables and menus itself. A test that
// needs a type to appear only after loading adds a descriptor to the tables the way loading
// enters one (list, redirect maps, type index).
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <objbase.h>

#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/EBlockletInfo.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Plugins/EStyleInfo.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Core/Language.h>
#include <Utility/vxwHelpers.h>

#include "kit/fixture.h"

namespace menutest {

using namespace tqkit;

constexpr GUID kInsertBlock = tq::MakeGuid("59167DDD-EF8C-4F14-BE66-2AFEFD25FE19");
constexpr GUID kBlockRoot = tq::MakeGuid("8CD4D50D-A63D-4C8B-8F93-5E5C4044B735");
constexpr GUID kToolCommand = tq::MakeGuid("6BA19368-BE41-4606-AB33-922B72A60E38");
constexpr GUID kCodeGeneratorCommand = tq::MakeGuid("D939B69D-6093-40B9-BB15-F5D6A490B735");

// Type GUIDs D0000000-...-00000000000n.
constexpr GUID Type(int n)
{
    GUID g = tq::MakeGuid("E0000000-0000-4000-8000-000000000000");
    g.Data4[7] = static_cast<unsigned char>(n);
    g.Data4[6] = static_cast<unsigned char>(n >> 8);
    return g;
}

inline std::string Text(const vxwMenuEntryRecord* entry)
{
    if (entry->Kind == VXW_MENU_KIND_SEPARATOR)
        return "-";
    return entry->Text ? tq::ToUtf8(tq::wstring(entry->Text, SysStringLen(entry->Text))) : std::string("<null>");
}

class MenuTest : public PluginKitTest {
public:
    void SetUp() override
    {
        PluginKitTest::SetUp();
        m_AlphaPath = InstallPlugin(u"KitAlpha.vxw");
        m_Alpha = LoadPlugin(m_AlphaPath);
    }

    CvxwPluginManager* Mgr()
    {
        if (!m_Manager)
            m_Manager = Manager();
        return m_Manager;
    }

    // What the module registers when the manager loads it, in order.
    void Register(const TypeDesc& desc) { m_Scenario.Type(desc); }
    void Custom(std::function<void(IvxwHelper7*)> call) { m_Scenario.Custom(std::move(call)); }
    // The manager, which loads the module with its scenario and builds the menus.
    void Load()
    {
        SetScenario(u"KitAlpha.vxw", m_Scenario);
        Mgr();
    }
    // The registered descriptor of a type.
    template <class T = CvxwEBaseInfo>
    T* Info(const GUID& type)
    {
        return dynamic_cast<T*>(Mgr()->GetInfoByType(type, false, false));
    }

    // After loading: a descriptor of class T from the type description, appended to the manager's list (which
    // keeps it); Index() then enters it.
    template <class T>
    T* Add(const TypeDesc& desc)
    {
        CvxwPluginManager* manager = Mgr();
        CtqComPtr<CTQComObject<T>> info = Describe<T>(m_Alpha, desc);
        CTQComObject<T>* raw = info.p;
        Base(raw)->AddRef();  // the list's reference
        CtqSingleLock lock(manager->m_Lock);
        manager->m_InfoList.push_back(raw);
        return raw;
    }
    TypeDesc Block(const char* tag, int n, const tq::wstring& name, std::vector<tq::wstring> folders)
    {
        TypeDesc desc;
        desc.tag = tag;
        desc.kind = Kind::Block;
        desc.type = Type(n);
        desc.name = name;
        desc.description = u"help " + tq::FromUtf8(tag);
        desc.menuFolders = std::move(folders);
        desc.smallIcon = 101;
        desc.largeIcon = 102;
        return desc;
    }
    void AddBlock(const char* tag, int n, const tq::wstring& name, std::vector<tq::wstring> folders)
    {
        Register(Block(tag, n, name, std::move(folders)));
    }
    static TypeDesc StyleDesc(const char* tag, int n, const GUID& parent = GUID_NULL)
    {
        TypeDesc desc;
        desc.tag = tag;
        desc.kind = Kind::Style;
        desc.type = Type(n);
        desc.name = tq::FromUtf8(tag);
        desc.parentStyle = parent;
        desc.smallIcon = 103;
        desc.largeIcon = 103;
        return desc;
    }
    void AddStyle(const char* tag, int n, const GUID& parent = GUID_NULL) { Register(StyleDesc(tag, n, parent)); }

    // What loading does once the modules registered: the redirect maps and the type index.
    void Index()
    {
        CvxwPluginManager* manager = Mgr();
        CtqSingleLock lock(manager->m_Lock);
        manager->m_ReplacedTypeMap.clear();
        manager->m_SubstitutionMap.clear();
        for (CvxwEBaseInfo* info : manager->m_InfoList) {
            if (!info || IsEqualGUID(info->m_ReplacedType, GUID_NULL))
                continue;
            manager->m_ReplacedTypeMap.emplace(info->m_ReplacedType, info->m_Type);
            manager->m_SubstitutionMap.emplace(info->m_Type, info->m_ReplacedType);
        }
        manager->RebuildTypeIndex();
    }

    uint32_t IDOf(const GUID& type)
    {
        const auto it = Mgr()->m_TypeIDMap.find(type);
        return it == Mgr()->m_TypeIDMap.end() ? 0xFFFFFFFFu : it->second;
    }

    // The texts of the entries below a parent key, in list order ("-" for a separator).
    static std::vector<std::string> Children(const std::vector<vxwMenuEntryRecord*>& entries,
                                             const vxwCommandKey& parent)
    {
        std::vector<std::string> texts;
        for (const vxwMenuEntryRecord* entry : entries)
            if (entry->Parent == parent)
                texts.push_back(Text(entry));
        return texts;
    }
    // The first entry of a kind with the text below the parent.
    static vxwMenuEntryRecord* Find(const std::vector<vxwMenuEntryRecord*>& entries, const vxwCommandKey& parent,
                                    const std::string& text, uint32_t kind)
    {
        for (vxwMenuEntryRecord* entry : entries)
            if (entry->Parent == parent && entry->Kind == kind && Text(entry) == text)
                return entry;
        return nullptr;
    }
    vxwCommandKey Root() { return Mgr()->m_BlockMenuEntries.front()->Key; }
    std::vector<std::string> RootChildren() { return Children(Mgr()->m_BlockMenuEntries, Root()); }
    // The entries below the first sub-menu of the text under the root.
    std::vector<std::string> FolderChildren(const std::string& folder)
    {
        vxwMenuEntryRecord* sub = Find(Mgr()->m_BlockMenuEntries, Root(), folder, VXW_MENU_KIND_SUBMENU);
        EXPECT_NE(sub, nullptr) << folder;
        return sub ? Children(Mgr()->m_BlockMenuEntries, sub->Key) : std::vector<std::string>();
    }

protected:
    tq::wstring m_AlphaPath;
    HMODULE m_Alpha = nullptr;
    CvxwPluginManager* m_Manager = nullptr;
    Scenario m_Scenario;
};

using Texts = std::vector<std::string>;

// A plug-in's code generator as far as the menus see it (it lives on the test's stack).
class TestGenerator : public IvxwCodeGenerator {
public:
    explicit TestGenerator(const tq::wstring& name, const tq::wstring& description = u"generates")
        : m_Name(name), m_Description(description)
    {
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IvxwCodeGenerator))
            return E_NOINTERFACE;
        *out = static_cast<IvxwCodeGenerator*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetName)(BSTR* name) override
    {
        *name = SysAllocString(m_Name.c_str());
        return S_OK;
    }
    STDMETHOD(GetDescription)(BSTR* description) override
    {
        *description = m_Description.empty() ? nullptr : SysAllocString(m_Description.c_str());
        return S_OK;
    }
    STDMETHOD(GetSmallIcon)(HICON* icon) override
    {
        *icon = nullptr;
        return S_OK;
    }
    STDMETHOD(GetLargeIcon)(HICON* icon) override
    {
        *icon = nullptr;
        return S_OK;
    }
    STDMETHOD(Bind)(IUnknown*, IUnknown** runOptions) override
    {
        if (runOptions)
            *runOptions = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(Generate)(vxwCodeGenerationRecipe*, IUnknown*, IvxwGenerateCodeContext*) override { return E_NOTIMPL; }
    std::atomic<ULONG> refs{1};

private:
    tq::wstring m_Name;
    tq::wstring m_Description;
};

}  // namespace menutest
