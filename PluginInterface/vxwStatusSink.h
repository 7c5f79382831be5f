// A receiver that a plug-in's views may put in place of the host's status bar: the views'
// container hands it the first status text as a message record (kind 1, flag 1, no caption). The
// record's texts are the container's and freed when the call returns.
#pragma once

#include <windows.h>
#include <tq/interface.h>

#include <Utility/vxwRecords.h>

TQ_INTERFACE(IvxwStatusSink, IUnknown, "9D41A7C2-6E58-4B0F-8C23-5F7E90B1D46A")
{
    STDMETHOD(ShowStatus)(const vxwMsgInfo* message) PURE;  // 3
};
