// Starts every test process of the kit again from a framework folder of its own: the process's
// sandbox gets a folder "Framework" with links to the built framework and platform libraries and
// the kit's language module, and an empty "Assistants" folder; the process is started again with
// the dynamic linker looking there first, so the framework is loaded from that folder and its
// "Assistants" folder is the test's own.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Link(const std::string& target, const std::string& link)
{
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && symlink(target.c_str(), link.c_str()) != 0)
        std::fprintf(stderr, "tqkit: cannot link %s: %s\n", link.c_str(), target.c_str());
}

__attribute__((constructor)) void RelaunchInOwnFramework(int, char** argv, char**)
{
    if (std::getenv("TQKIT_FRAMEWORK"))
        return;
    std::string sandbox = std::getenv("TQ_SANDBOX") ? std::getenv("TQ_SANDBOX") : "";
    if (sandbox.empty()) {
        // Run by hand: a sandbox of its own (left behind for inspection).
        char pattern[] = "/tmp/tqkit.XXXXXX";
        if (!mkdtemp(pattern))
            return;
        sandbox = pattern;
        for (const char* folder : {"/ProgramData", "/AppData", "/Documents", "/Temp"})
            mkdir((sandbox + folder).c_str(), 0700);
        setenv("TQ_SANDBOX", sandbox.c_str(), 1);
    }
    const std::string framework = sandbox + "/Framework";
    mkdir(framework.c_str(), 0700);
    mkdir((framework + "/Assistants").c_str(), 0700);
    const std::string stage = TQKIT_STAGE_DIR;
    Link(stage + "/libvxwTask.so", framework + "/libvxwTask.so");
    Link(stage + "/libtqplat.so", framework + "/libtqplat.so");
    Link(stage + "/EventTracer", framework + "/EventTracer");
    for (const char* language : {"Eng", "Deu", "Fra", "Jpn", "Kor", "Chs"})
        Link(stage + "/vxwRC" + language + ".dll", framework + "/vxwRC" + language + ".dll");

    setenv("TQKIT_FRAMEWORK", framework.c_str(), 1);
    const char* old = std::getenv("LD_LIBRARY_PATH");
    const std::string path = old && *old ? framework + ":" + old : framework;
    setenv("LD_LIBRARY_PATH", path.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "tqkit: cannot start again from %s\n", framework.c_str());
}

}  // namespace
