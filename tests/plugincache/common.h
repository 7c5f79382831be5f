// Helpers of the plug-in cache tests: the fixed set of kit modules the cache is written from, and
// file helpers.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include <Task/Plugins/PluginCache.h>
#include <Task/Plugins/PluginModule.h>

#include "kit/files.h"
#include "kit/fixture.h"

namespace cachetest {

using tqkit::ModuleCalls;
using tqkit::ReadFileBytes;
using tqkit::ShiftFileTime;
using tqkit::WriteFileBytes;

TQ_DEFINE_GUID(kPackage, "C0C0A000-1B2F-4C55-9E61-0A0B0C0D0E31");
TQ_DEFINE_GUID(kBlockA, "C0C0A000-1B2F-4C55-9E61-0A0B0C0D0E01");
TQ_DEFINE_GUID(kBlockB, "C0C0A000-1B2F-4C55-9E61-0A0B0C0D0E02");
TQ_DEFINE_GUID(kStyleS, "C0C0A000-1B2F-4C55-9E61-0A0B0C0D0E03");
TQ_DEFINE_GUID(kToolT, "C0C0A000-1B2F-4C55-9E61-0A0B0C0D0E04");
TQ_DEFINE_GUID(kItemI, "C0C0A000-1B2F-4C55-9E61-0A0B0C0D0E05");
TQ_DEFINE_GUID(kGenerator, "C0C0A000-1B2F-4C55-9E61-0A0B0C0D0E06");
TQ_DEFINE_GUID(kImplementation, "C0C0A000-1B2F-4C55-9E61-0A0B0C0D0E07");

// A generator object of the test's own (the kit has none): counted, answers only IUnknown.
class TestGenerator : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Count; }
    STDMETHOD_(ULONG, Release)() override { return --m_Count; }
    ULONG m_Count = 1;
};
inline TestGenerator& Generator()
{
    static TestGenerator generator;
    return generator;
}

inline tqkit::TypeDesc Desc(const char* tag, tqkit::Kind kind, const GUID& type, const char16_t* name)
{
    tqkit::TypeDesc desc;
    desc.tag = tag;
    desc.kind = kind;
    desc.type = type;
    desc.name = name;
    desc.smallIcon = 101;
    desc.largeIcon = 102;
    return desc;
}

// KitAlpha.vxw: a package, a block, a style of the End form, a second block, a subclass
// relation, a watched pattern and a code generator. KitBeta.vxw: a tool and a session item.
inline void SetFixedScenarios()
{
    using namespace tqkit;
    PackageDesc package;
    package.id = kPackage;
    package.name = u"Cache kit";
    package.version = {2, 1, 0};
    TypeDesc style = Desc("S", Kind::Style, kStyleS, u"Style S");
    style.form = Form::BeginEnd;
    style.replacementID = kImplementation;
    style.beginVersion = {2, 0, 1};
    Scenario alpha;
    alpha.Package(package)
        .Type(Desc("A", Kind::Block, kBlockA, u"Fit"))
        .Type(style)
        .Type(Desc("B", Kind::Block, kBlockB, u"Fit again"))
        .SubclassRelation(kBlockA, {kBlockB})
        .CacheDependency(u"*.dat", 1)
        .Custom([](IvxwHelper7* helper) { helper->RegisterCodeGenerator(&kGenerator, &Generator()); });
    SetScenario(u"KitAlpha.vxw", alpha);
    Scenario beta;
    beta.Type(Desc("T", Kind::Tool, kToolT, u"Tool T")).Type(Desc("I", Kind::SessionItem, kItemI, u"Item I"));
    SetScenario(u"KitBeta.vxw", beta);
}

// The scenarios, and both modules installed.
inline void InstallFixedSet()
{
    SetFixedScenarios();
    tqkit::PluginKitTest::InstallPlugin(u"KitAlpha.vxw");
    tqkit::PluginKitTest::InstallPlugin(u"KitBeta.vxw");
}

// Every type of the fixed set.
inline std::vector<GUID> FixedTypes()
{
    return {kBlockA, kStyleS, kBlockB, kToolT, kItemI};
}

inline size_t LoadsOf(const std::string& module)
{
    size_t n = 0;
    for (const tqkit::Call& call : tqkit::Calls())
        if (call.object == "module" && call.what == "loaded" && call.module == module)
            ++n;
    return n;
}

}  // namespace cachetest
