// The interfaces between a framework element and the plug-in object it wraps: the container a
// plug-in object reaches the framework through and the base interface of every plug-in object,
// whose four methods are also the first four of every plug-in element chain (IvxwStyle's included,
// PluginInterface/vxwStyleInterfaces.h).
#pragma once

#include <PluginInterface/vxwInfoInterfaces.h>

struct IvxwData;
struct IvxwEBlock;
struct vxwMsgInfo;

// ---- The container ------------------------------------------------------------------------

// What a plug-in object is handed to reach the framework (slots 3 to 18). The versions
// IvxwContainer2 to IvxwContainer9 are separate interfaces beside it.
TQ_INTERFACE(IvxwContainer, IUnknown, "204900F5-CC29-11D2-805C-006008CA11BF")
{
    STDMETHOD(IncrementChangeCount)() PURE;                                                   // 3
    STDMETHOD(SetName)(BSTR name) PURE;                                                       // 4
    STDMETHOD(GetName)(BSTR* name) PURE;                                                      // 5
    STDMETHOD(SetIcons)(HICON small, HICON large) PURE;                                       // 6
    STDMETHOD(GetData)(IvxwData** data, const GUID* type, void* unused, ULONG recordAlways) PURE;  // 7
    STDMETHOD(GetDataName)(IvxwData* data, BSTR* name) PURE;                                  // 8
    STDMETHOD(GetDataOfType)(const GUID* type, IvxwData*** data, ULONG* count) PURE;         // 9
    STDMETHOD(CreateSessionItemCompare)(const GUID* type, IUnknown** compare) PURE;           // 10
    STDMETHOD(GetSessionItem)(IUnknown* requester, const GUID* type, IUnknown** item) PURE;   // 11
    STDMETHOD(GetTask)(IvxwTask** task) PURE;                                                 // 12
    STDMETHOD(NotifyTaskChanged)(ULONG flags) PURE;                                           // 13
    STDMETHOD(ReportMessage)(const GUID* source, ULONG code, const vxwMsgInfo* message) PURE;  // 14
    STDMETHOD(Reserved15)() PURE;                                                             // 15
    STDMETHOD(Reserved16)() PURE;                                                             // 16
    STDMETHOD(GetTaskContextValue)(ULONG* value) PURE;                                        // 17
    STDMETHOD(SerializeData)(IvxwData** data, ItqStream* stream, ULONG flags) PURE;           // 18
};

// ---- Every plug-in object -----------------------------------------------------------------

TQ_INTERFACE(IvxwBase, IUnknown, "204900F2-CC29-11D2-805C-006008CA11BF")
{
    // 3: the container of the element that wraps the object, right after it was created.
    STDMETHOD(SetContainer)(IvxwContainer* container) PURE;
    // 4: loads or saves the object's own data; the flags word tells the direction (0x1 reading,
    // 0x2 writing). A negative result is a failure.
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) PURE;
    STDMETHOD(PostLoadFromStorage)(ItqStream* stream) PURE;  // 5
    STDMETHOD(PostCommitToStorage)(void* storage) PURE;      // 6
};
