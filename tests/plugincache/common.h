// Helpers of the plug-in cache tests: the fixed set of kit modules the cache is written from, and
// file helpers.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include <Task/PluginCache.h>
#include <Task/PluginModule.h>

#include "kit/fixture.h"

namespace cachetest {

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

inline tqkit::TypeSpec Spec(const char* tag, tqkit::Kind kind, const GUID& type, const char16_t* name)
{
    tqkit::TypeSpec spec;
    spec.tag = tag;
    spec.kind = kind;
    spec.type = type;
    spec.name = name;
    spec.smallIcon = 101;
    spec.largeIcon = 102;
    return spec;
}

// KitAlpha.vxw: a package, a block, a style of the End form, a second block, a subclass
// relation, a watched pattern and a code generator. KitBeta.vxw: a tool and a session item.
inline void SetFixedScenarios()
{
    using namespace tqkit;
    PackageSpec package;
    package.id = kPackage;
    package.name = u"Cache kit";
    package.version = {2, 1, 0};
    TypeSpec style = Spec("S", Kind::Style, kStyleS, u"Style S");
    style.form = Form::BeginEnd;
    style.replacementID = kImplementation;
    style.beginVersion = {2, 0, 1};
    Scenario alpha;
    alpha.Package(package)
        .Type(Spec("A", Kind::Block, kBlockA, u"Fit"))
        .Type(style)
        .Type(Spec("B", Kind::Block, kBlockB, u"Fit again"))
        .SubclassRelation(kBlockA, {kBlockB})
        .CacheDependency(u"*.dat", 1)
        .Custom([](IvxwHelper7* helper) { helper->RegisterCodeGenerator(&kGenerator, &Generator()); });
    SetScenario(u"KitAlpha.vxw", alpha);
    Scenario beta;
    beta.Type(Spec("T", Kind::Tool, kToolT, u"Tool T")).Type(Spec("I", Kind::SessionItem, kItemI, u"Item I"));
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

// The probe's "module" records, as "File.vxw what".
inline std::vector<std::string> ModuleCalls()
{
    std::vector<std::string> out;
    for (const tqkit::Call& call : tqkit::Calls())
        if (call.object == "module")
            out.push_back(call.module + " " + call.what);
    return out;
}

inline size_t LoadsOf(const std::string& module)
{
    size_t n = 0;
    for (const tqkit::Call& call : tqkit::Calls())
        if (call.object == "module" && call.what == "loaded" && call.module == module)
            ++n;
    return n;
}

inline std::vector<uint8_t> ReadFileBytes(const tq::wstring& path)
{
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    uint8_t buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(file);
    return bytes;
}

inline void WriteFileBytes(const tq::wstring& path, const std::vector<uint8_t>& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << tqkit::U8(path);
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Moves a file's last-write time by a number of seconds.
inline void ShiftFileTime(const tq::wstring& path, int seconds)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << tqkit::U8(path);
    FILETIME time{};
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &time));
    ULARGE_INTEGER value;
    value.u.LowPart = time.dwLowDateTime;
    value.u.HighPart = time.dwHighDateTime;
    value.QuadPart += static_cast<int64_t>(seconds) * 10000000;
    time.dwLowDateTime = value.u.LowPart;
    time.dwHighDateTime = value.u.HighPart;
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
}

}  // namespace cachetest
