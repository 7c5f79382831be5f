/*
 * Defines the two trace switches, both off until code stores true.
 */
#include <Task/Execution/ExecutionTrace.h>

std::atomic<bool> g_TraceExecutionFlow{false};
std::atomic<bool> g_TraceExecutionReadiness{false};
