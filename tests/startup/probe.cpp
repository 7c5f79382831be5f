// The start-up host's eyes inside the framework: a module linked with the framework library,
// loaded by the host after the framework, so that it shares the framework the host loaded and sees
// its statics as the start-up left them. Prints "key=value" lines.
#include <cstdio>
#include <map>
#include <string>

#include <windows.h>
#include <tqdelay/tqdelayimp.h>
#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Core/Language.h>
#include <Task/Core/StaticTables.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>

namespace {

std::string U8(const tq::wstring& s)
{
    return tq::ToUtf8(s);
}

std::string FileNameOf(HMODULE module)
{
    const tq::wstring path = tqGetModuleFileName(module);
    return U8(path.substr(path.rfind(u'\\') + 1));
}

}  // namespace

// Which statics the table has not built, and whether every global lock can be taken.
extern "C" __attribute__((visibility("default"))) void startupProbeStatics()
{
    size_t count = 0;
    const vxwStaticEntry* table = vxwGetStaticTable(&count);
    std::string unbuilt;
    for (size_t i = 0; i < count; ++i)
        if ((table[i].build || table[i].destroy) && !vxwIsStaticBuilt(i))
            unbuilt += (unbuilt.empty() ? "" : ",") + U8(table[i].name);
    std::printf("unbuilt=%s\n", unbuilt.c_str());
    Bramble::CtqCS* locks[] = {
        &vxwGetPluginManagerLock(), &vxwGetHostSiteLock(),        &vxwGetPrintManagerLock(),
        &vxwGetSharedCreationLock(), &vxwGetMyStepsDataLock(),    &vxwGetEditTaskThreadLock(),
        &vxwGetExecutionThreadPoolLock(), &vxwGetStandaloneInitLock(), &vxwGetChecksumTableLock(),
        &vxwGetValidObjectLock(),   &vxwGetStatusReportLock(),    &vxwGetChangeNotifyLock(),
        &vxwGetLogicalThreadLock(),
    };
    for (Bramble::CtqCS* lock : locks) {
        CtqSingleLock held(lock);
    }
    EnterCriticalSection(vxwGetExplorerInstallLock());
    LeaveCriticalSection(vxwGetExplorerInstallLock());
    std::printf("locksTaken=%zu\n", sizeof locks / sizeof locks[0] + 1);
    std::fflush(stdout);
}

extern "C" __attribute__((visibility("default"))) void startupProbeReport(const char* prefix)
{
    const std::string p = prefix ? prefix : "";
    const std::vector<tq::wstring> folders = tqGetDelayLoadSearchPaths();
    std::printf("%sdelayFolders=%zu\n", p.c_str(), folders.size());
    for (const tq::wstring& folder : folders)
        std::printf("%sdelayFolder=%s\n", p.c_str(), U8(folder).c_str());
    std::printf("%smoduleDirectory=%s\n", p.c_str(), U8(tqGetModuleDirectory()).c_str());
    std::printf("%sframeworkFolder=%s\n", p.c_str(), U8(vxwGetFrameworkFolder()).c_str());

    // The header a new output stream writes: byte order, then major, minor and build.
    CtqComPtr<ItqStream> stream;
    stream.Attach(tqCreateMemoryStream(false));
    { CtqOutStream out(stream); }
    stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    CtqInStream in(stream);
    std::printf("%sstreamVersion=%u.%u.%u\n", p.c_str(), in.GetMajorVersion(), in.GetMinorVersion(),
                in.GetBuildVersion());

    // Every registration of a name gave the number the name has in this process.
    size_t count = 0;
    const vxwRegisteredMessage* messages = vxwGetRegisteredMessages(&count);
    std::map<tq::wstring, UINT> numbers;
    std::string differing;
    for (size_t i = 0; i < count; ++i) {
        const UINT value = *messages[i].value;
        auto known = numbers.emplace(messages[i].name, value).first;
        if (value == 0 || value != known->second || value != RegisterWindowMessageW(messages[i].name))
            differing += (differing.empty() ? "" : ",") + U8(messages[i].name);
    }
    std::printf("%smessageNames=%zu\n", p.c_str(), numbers.size());
    std::printf("%smessagesDiffering=%s\n", p.c_str(), differing.c_str());

    HMODULE resources = g_ResourceModule.load();
    std::printf("%sresourceModule=%s\n", p.c_str(), resources ? FileNameOf(resources).c_str() : "");
    std::printf("%simageModuleSame=%d\n", p.c_str(), g_ImageResourceModule.load() == resources ? 1 : 0);
    std::printf("%smoduleInfoSame=%d\n", p.c_str(),
                vxwGetModuleInfo().hResourceModule == resources && vxwGetModuleInfo().hModule == vxwGetFrameworkModule()
                    ? 1
                    : 0);
    std::printf("%stext71=%s\n", p.c_str(), U8(vxwLoadResourceString(71)).c_str());
    BSTR code = nullptr;
    vxwGetLanguageIDString(&code);
    std::printf("%slanguageCode=%s\n", p.c_str(), code ? U8(code).c_str() : "");
    SysFreeString(code);
    uint32_t logged = 0;
    vxwGetAssertLogStatus(0, nullptr, &logged);
    std::printf("%sassertLog=%u\n", p.c_str(), logged);
    std::fflush(stdout);
}
