// What a test may set on one of the kit's block objects: the name its stage calls are recorded
// under, the results of its stage slots, its execution behaviour flags and the iteration count
// its PreExecute hands out. The object answers it through its own (inner) unknown, the element's
// plug-in object.
#pragma once

#include <windows.h>
#include <tq/interface.h>

TQ_INTERFACE(IvxwKitBlockControl, IUnknown, "5C0E2B7A-91D4-4F3B-A8E6-17B4D2C9F061")
{
    // The object name of the stage records (the type's tag until set).
    STDMETHOD(SetLabel)(const char* label) PURE;
    // The result of a stage slot by its name ("PreExecute", "Execute", "CommitDevices",
    // "InitiateDevices", "QuerySkipStage", ...); S_OK until set.
    STDMETHOD(SetStageResult)(const char* stage, HRESULT result) PURE;
    STDMETHOD(SetBehaviorFlags)(ULONG flags) PURE;
    STDMETHOD(SetIterationCount)(ULONG count) PURE;
    // One of the plug-in's other flag words by name: "Sequencing" (7 until set),
    // "RequiredProducer", "LoopController", "ExecutionContext" and "ExecutionDelay" (the answer of
    // the execution-delay query) (0 until set).
    STDMETHOD(SetFlagWord)(const char* word, ULONG value) PURE;
};

// What a test may have one of the kit's block objects do about its reconfiguration while a run goes
// on: the blocks its Reconfigure hands back (the interfaces of framework blocks; the test keeps
// them alive while they are set), and a request for its reconfiguration through its container, as
// a plug-in thread makes it. Answered through the object's own unknown, as the block control is.
TQ_INTERFACE(IvxwKitReconfigureControl, IUnknown, "0E7B3C51-6A2D-4F90-B1C8-93D4A5E7F206")
{
    // Reconfigure then hands out an array of their IvxwEBlock interfaces in task memory (null
    // entries stay null); count 0 hands out no array.
    STDMETHOD(SetReconfigureBlocks)(IUnknown* const* blocks, ULONG count) PURE;
    // The container's SignalBlockEvent with the flags and the blocks' IvxwEBlock interfaces; the
    // container's answer, E_UNEXPECTED before the block has a container.
    STDMETHOD(RequestReconfigure)(ULONG flags, IUnknown* const* blocks, ULONG count) PURE;
};
