// The framework side of every element: the element base chain IvxwEBase to IvxwEBase5 and the
// debug description IvxwDebugInfo. Their methods take the framework's own stream and pointer
// classes, so they are for framework code (element classes, containers, the task) and stay out of
// the plug-in headers; plug-ins reach an element through its container.
#pragma once

#include <oleauto.h>
#include <tqcom/tqcom.h>
#include <tq/interface.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwInfoInterfaces.h>
#include <PluginInterface/vxwPluginTypes.h>

struct ItqStream;
struct IvxwEProgrammaticParameter;
class CvxwInStream;
class CvxwOutStream;

TQ_INTERFACE(IvxwEBase, IUnknown, "DCD3E13A-36FC-4E0B-A812-A08ABAFCC293")
{
    // 3: the info interface of the element's type descriptor (null when it has none); S_OK.
    STDMETHOD(GetInfo)(IvxwBaseInfo** info) PURE;
    // 4: the task's interface (null without a task); S_OK.
    STDMETHOD(GetTaskInterface)(IvxwTask** task) PURE;
    // 5: a rename that can be undone, under the task lock.
    STDMETHOD(SetName)(BSTR name) PURE;
    STDMETHOD(GetName)(BSTR* name) PURE;  // 6
    // 7 to 10: the declaration of programmatic parameters by the plug-in.
    STDMETHOD(BeginProgrammaticParameterUpdate)() PURE;
    STDMETHOD(LookupProgrammaticParameter)(LPCWSTR name, IvxwEProgrammaticParameter* parent,
                                           IvxwEProgrammaticParameter* group, BOOL keep,
                                           IvxwEProgrammaticParameter** parameter) PURE;
    STDMETHOD(CreateProgrammaticParameter)(IUnknown* contained, IvxwEProgrammaticParameter* parent,
                                           IvxwEProgrammaticParameter* group,
                                           IvxwEProgrammaticParameter** parameter) PURE;
    STDMETHOD(EndProgrammaticParameterUpdate)() PURE;
    STDMETHOD(ProgrammaticParametersChanged)() PURE;  // 11
    // 12: the place of the deleting destructor; elements end with their last release only.
    STDMETHOD(ReservedDestructor)() PURE;
    // 13: the rename a person asked for; 14: the plain assignment. Neither takes the task lock.
    STDMETHOD(SetUserName)(LPCWSTR name) PURE;
    STDMETHOD(SetNameRaw)(LPCWSTR name) PURE;
    STDMETHOD(SendChangedHint)() PURE;      // 15
    STDMETHOD(SendDataChangedHint)() PURE;  // 16
    // 17: may be called from any thread (plug-ins call it from execute threads).
    STDMETHOD(IncrementChangeCount)() PURE;
    STDMETHOD(OnElementHook)(ULONG hook, IUnknown* argument) PURE;  // 18
    // 19: the top-level parameters, one reference each, in a task-allocator array.
    STDMETHOD(GetListCopy)(IvxwEProgrammaticParameter*** parameters, ULONG* count) PURE;
    // 20: the element's work area, or the task's active one for an element outside every work
    // area; 21: the work area it belongs to, null when none.
    STDMETHOD(GetWorkArea)(CtqComPtr<IUnknown>& workArea) PURE;
    STDMETHOD(GetOwnWorkArea)(CtqComPtr<IUnknown>& workArea) PURE;
    // 22, 23: the fields every element stores (name, plug-in data, configuration parameters).
    STDMETHOD(Read)(CvxwInStream& in) PURE;
    STDMETHOD(Write)(CvxwOutStream& out) PURE;
    // 24: the plug-in's own data; a failure is thrown as its code.
    STDMETHOD(SerializePlugin)(ItqStream* stream, ULONG flags) PURE;
    // 25: the chunk that holds the plug-in's data; empty: the data lie in the element's stream.
    STDMETHOD(GetPluginDataChunkName)(tq::wstring& name, bool inlineMode) PURE;
};

TQ_INTERFACE(IvxwEBase2, IvxwEBase, "C7DC4411-6BFE-4605-A1FC-ED38E8D1E852"){};
TQ_INTERFACE(IvxwEBase3, IvxwEBase2, "625D7FCC-E167-4DEF-8139-BB97A7C2EAD7"){};
TQ_INTERFACE(IvxwEBase4, IvxwEBase3, "1C365AB5-A452-4CFE-8002-0DA2A1C1EE0F"){};
TQ_INTERFACE(IvxwEBase5, IvxwEBase4, "C4C849C1-D305-413B-BE6C-4EAEFDD1396F"){};

TQ_INTERFACE(IvxwDebugInfo, IUnknown, "7E4B5706-CA42-4449-92DE-954DEAD44B0A")
{
    // 3: the class's type name ("Block", "Data", "Style", ...) as a new BSTR.
    STDMETHOD(GetTypeName)(BSTR* name) PURE;
    // 4: further details; S_OK and nothing written by every element class.
    STDMETHOD(GetDebugDetails)(BSTR* details) PURE;
};
