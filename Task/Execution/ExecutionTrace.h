// The two process-wide switches of the execution traces, on top of the general trace level: the
// flow of a run (delays, loops, run dependencies) and the readiness of blocks (readiness and
// dependency dumps). The host's debug commands toggle them.
#pragma once

#include <atomic>

#include <tqcom/tqcom.h>

VXW_INTERNAL extern std::atomic<bool> g_TraceExecutionFlow;
VXW_INTERNAL extern std::atomic<bool> g_TraceExecutionReadiness;

inline bool vxwTraceExecutionFlow()
{
    return g_TraceExecutionFlow.load(std::memory_order_relaxed);
}
inline bool vxwTraceExecutionReadiness()
{
    return g_TraceExecutionReadiness.load(std::memory_order_relaxed);
}
