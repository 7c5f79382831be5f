// A module the delay-load tests load. Built into several folders: TQ_WHO tells the copies apart,
// and TQ_HOOK gives a copy the post-load hook.
#include <atomic>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int> g_PostLoads{0};
}

EXPORT int Who()
{
    return TQ_WHO;
}

EXPORT int Add(int a, int b)
{
    return a + b + 100 * TQ_WHO;
}

EXPORT int PostLoadCount()
{
    return g_PostLoads.load();
}

#if TQ_HOOK
EXPORT int tqPostDelayLoad()
{
    return ++g_PostLoads;
}
#endif
