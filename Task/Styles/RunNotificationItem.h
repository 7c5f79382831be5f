// What a tool or a session item hears of a run: the tool manager and the session manager tell
// every item that answers this interface, on the run's thread, with the task locked. The tools and
// session items of the styles implement it; an item that does not answer it is left out.
#pragma once

#include <windows.h>
#include <tq/interface.h>
#include <tqcom/tqcom.h>

TQ_INTERFACE(IvxwRunNotificationItem, IUnknown, "6A0D3F52-C81B-4E27-9B45-0E7F12A9C3D6")
{
    // May the run start? 0 lets it, anything else refuses it.
    STDMETHOD(NotifyPreExecuteQuery)(ULONG reasons) PURE;                      // 3
    // May the block pre-execute (its element identity)? 0 lets it.
    STDMETHOD(NotifyBlockPreExecuteQuery)(ULONG reasons, IUnknown* block) PURE; // 4
    // A negative result fails the preparation of the run.
    STDMETHOD(NotifyPreExecute)(ULONG reasons) PURE;                           // 5
    STDMETHOD(NotifyExecutePass)(ULONG reasons) PURE;                          // 6
    STDMETHOD(NotifyExecutionStarting)(ULONG reasons) PURE;                    // 7
    STDMETHOD(NotifyExecutionStopped)(ULONG reasons) PURE;                     // 8
    // An iteration of the cluster (its number) completed.
    STDMETHOD(NotifyLoopComplete)(ULONG cluster) PURE;                         // 9
};
