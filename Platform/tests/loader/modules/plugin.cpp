// A module with code and resources whose static initialiser leaves a trace: loading it as a data
// file must leave none.
#include <cstdio>
#include <cstdlib>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

__attribute__((constructor)) void Start()
{
    const char* runs = std::getenv("TQ_LOADER_PLUGIN_RUNS");
    char text[16];
    std::snprintf(text, sizeof text, "%d", (runs ? std::atoi(runs) : 0) + 1);
    setenv("TQ_LOADER_PLUGIN_RUNS", text, 1);
}

}  // namespace

EXPORT int PluginValue()
{
    return 7;
}
