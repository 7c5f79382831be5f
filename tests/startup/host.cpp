// A host of the start-up tests: loads the framework for real, as a host does, and prints what it
// finds, one "key=value" line each. It links only the platform stand-in; what it reads inside the
// framework comes from the probe module (probe.cpp), loaded after the framework.
//
//   startup_host FRAMEWORK PROBE [--locale=LCID] [--fill-atoms] [--supported=MASK]
//
// --locale chooses the user's locale before the framework is loaded; --fill-atoms uses up every
// registered-message number first, so that the framework's own registrations fail while it
// starts; --supported narrows the supported languages after the first report and reports again.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>
#include <tq/paths.h>
#include <tqsim/tqsim.h>

namespace {

template <class F>
F Export(HMODULE module, const char* name)
{
    F f = reinterpret_cast<F>(GetProcAddress(module, name));
    if (!f) {
        std::printf("missing=%s\n", name);
        std::fflush(stdout);
        std::exit(2);
    }
    return f;
}

void FillAtoms()
{
    for (unsigned i = 0;; ++i) {
        const tq::wstring name = u"startup-host-filler-" + tq::FromUtf8(std::to_string(i));
        if (RegisterWindowMessageW(name.c_str()) == 0)
            break;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 64;
    const tq::wstring framework = tq::HostPathToWindows(argv[1]);
    const tq::wstring probe = tq::HostPathToWindows(argv[2]);
    bool fillAtoms = false;
    long supported = -1;
    for (int i = 3; i < argc; ++i) {
        if (std::strncmp(argv[i], "--locale=", 9) == 0)
            tqsim::SetUserLocale(static_cast<LCID>(std::strtoul(argv[i] + 9, nullptr, 0)));
        else if (std::strcmp(argv[i], "--fill-atoms") == 0)
            fillAtoms = true;
        else if (std::strncmp(argv[i], "--supported=", 12) == 0)
            supported = std::strtol(argv[i] + 12, nullptr, 0);
    }
    if (fillAtoms)
        FillAtoms();

    tqsim::BeginDebugCapture();
    HMODULE library = LoadLibraryW(framework.c_str());
    const tq::wstring startupOutput = tqsim::EndDebugCapture();
    std::printf("loaded=%d\n", library ? 1 : 0);
    if (!library)
        return 3;
    std::printf("startupAssertTraced=%d\n",
                startupOutput.find(u"Assertion Failed - ") != tq::wstring::npos &&
                        startupOutput.find(u"Failed to register the window message") != tq::wstring::npos
                    ? 1
                    : 0);

    HMODULE probeModule = LoadLibraryW(probe.c_str());
    if (!probeModule) {
        std::printf("probeLoaded=0\n");
        return 4;
    }
    // What exists before anyone called the framework.
    Export<void (*)()>(probeModule, "startupProbeStatics")();

    // The switches, as the first exported calls see them.
    auto checkTrace = Export<HRESULT (*)(int32_t)>(library, "vxwCheckTraceLevel");
    int level = -1;
    for (int n = 0; n <= 16; ++n)
        if (checkTrace(n) == S_OK)
            level = n;
    std::printf("traceLevel=%d\n", level);
    std::printf("suppressed=%d\n", checkTrace(INT_MIN) == S_FALSE ? 1 : 0);
    uint32_t logAsserts = 99;
    Export<HRESULT (*)(uint32_t*)>(library, "vxwGetLogAsserts")(&logAsserts);
    std::printf("logAsserts=%u\n", logAsserts);
    std::printf("debugCommands=%d\n", Export<HRESULT (*)()>(library, "vxwGetEnableDebugCommands")() == S_OK ? 1 : 0);
    uint32_t language = 0;
    Export<HRESULT (*)(uint32_t*)>(library, "vxwGetLanguageID")(&language);
    std::printf("language=%u\n", language);

    auto report = Export<void (*)(const char*)>(probeModule, "startupProbeReport");
    report("");
    if (supported >= 0) {
        Export<HRESULT (*)(int32_t)>(library, "vxwSetSupportedLanguages")(static_cast<int32_t>(supported));
        report("after.");
    }
    std::fflush(stdout);

    FreeLibrary(probeModule);
    FreeLibrary(library);
    std::printf("unloaded=%d\n", GetModuleHandleW(framework.c_str()) == nullptr ? 1 : 0);
    std::fflush(stdout);
    return 0;
}
