// The plug-in block interfaces: the block object a plug-in makes from a registered block type
// implements IvxwBase and IvxwBlock (required, one chain) and, optionally, the later versions
// IvxwBlock2 to IvxwBlock5 (a second chain from IUnknown). The framework block (CvxwEBlock)
// implements the same interfaces and forwards them to the plug-in's; it begins its own
// chain IvxwEBlock to IvxwEBlock10 (PluginInterface/vxwEBlockInterfaces.h) with IvxwBlock. Also
// here: the execution-event callback chain a block registers with stage events, and the IID of
// the block container.
//
// Slot numbers count the three IUnknown slots (slot 3 is the first operation); they are given
// beside the methods. The slots that the framework block only forwards (the "PluginSlot" ones)
// have no argument list of the framework's (their meaning is the plug-in's); they take two
// pointer-sized values, which the forwarder passes on unchanged.
#pragma once

#include <oleauto.h>
#include <tq/interface.h>

#include <PluginInterface/vxwBaseInterfaces.h>
#include <PluginInterface/vxwElementInterfaces.h>

// The block container a block is handed through IvxwBase::SetContainer (it answers IvxwContainer
// as well). Its slots come with the containers; here only its identity, which the
// block queries its container for.
#include <PluginInterface/vxwContainerInterfaces.h>

// ---- The plug-in block chain: IvxwBlock after IvxwBase (slots 3 to 6) ----------------------

TQ_INTERFACE(IvxwBlock, IvxwBase, "204900F3-CC29-11D2-805C-006008CA11BF")
{
    // 7, 8: the view factory: the plug-in's view for a views object (its container and
    // identity), by default or of a view type. The framework block answers
    // E_NOTIMPL: it is no view factory itself.
    STDMETHOD(CreateView)(IUnknown* container, IUnknown* viewsIdentity, IUnknown** view) PURE;  // 7
    STDMETHOD(CreateViewOfType)(const GUID* viewType, IUnknown* views, IUnknown* viewsIdentity,
                                IUnknown** view) PURE;  // 8
    // 9: re-declare the inputs and the data in use; 0x40205 or 0.
    STDMETHOD(UpdateInUseData)() PURE;
    // 10: no operation of the plug-in; the framework block answers E_FAIL.
    STDMETHOD(Reserved10)() PURE;
    // 11: forwarded unchanged; the plug-in's operation (arguments chosen here).
    STDMETHOD(PluginSlot11)(ULONG_PTR value1, ULONG_PTR value2) PURE;
    // 12: called once after creation, when the block has its container; a negative result fails
    // the block's creation. The framework block then hands its blocklets the plug-in block.
    // Named as the register names the framework's operation.
    STDMETHOD(ForwardPluginBlock)() PURE;
    // 13 to 16: the stages of a run: PreExecute fills the iteration count and a
    // second value; Execute gets the iteration number and a third value (the framework block's
    // second argument is ignored and replaced by the iteration); Cleanup once at the end.
    STDMETHOD(PreExecute)(ULONG reasons, ULONG* iterationCount, ULONG* second) PURE;  // 13
    STDMETHOD(Execute)(ULONG reasons, ULONG iteration, ULONG third) PURE;             // 14
    STDMETHOD(PostExecute)(ULONG reasons) PURE;                                       // 15
    STDMETHOD(Cleanup)() PURE;                                                        // 16
    // 17, 18: forwarded unchanged; the plug-in's operations (arguments chosen here).
    STDMETHOD(PluginSlot17)(ULONG_PTR value1, ULONG_PTR value2) PURE;  // 17
    STDMETHOD(PluginSlot18)(ULONG_PTR value1, ULONG_PTR value2) PURE;  // 18
    // 19: the block's execution completed (the event object and a value passed through); the
    // framework block first tells slot 23 and its blocklets.
    STDMETHOD(CallPluginSlot19)(IUnknown* event, ULONG_PTR value) PURE;
    // 20: forwarded unchanged; the plug-in's operation (arguments chosen here).
    STDMETHOD(PluginSlot20)(ULONG_PTR value1, ULONG_PTR value2) PURE;
    // 21, 22: after the blocklets' pre-execution and post-execution, with the run's reasons.
    STDMETHOD(BlockletsPreExecuted)(ULONG reasons) PURE;   // 21
    STDMETHOD(BlockletsPostExecuted)(ULONG reasons) PURE;  // 22
    // 23: the execution completed, told before the blocklets when the block has blocklets (the
    // event object and the value of slot 19).
    STDMETHOD(BlockletsExecutionComplete)(IUnknown* event, ULONG_PTR value) PURE;
    // 24: whether blocklets of the type may be offered in the block's blocklet menu (S_OK yes).
    STDMETHOD(QueryBlocklet)(const GUID* package, const GUID* blocklet) PURE;
    // 25: forwarded unchanged; the plug-in's operation (arguments chosen here).
    STDMETHOD(PluginSlot25)(ULONG_PTR value1, ULONG_PTR value2) PURE;
    // 26, 27: a blocklet object was attached to / is being removed from the block.
    STDMETHOD(AddBlocklet)(IUnknown* blocklet) PURE;     // 26
    STDMETHOD(RemoveBlocklet)(IUnknown* blocklet) PURE;  // 27
    // 28: the change notification of plug-ins without IvxwBlock2: the kind only (0 added,
    // 1 removed, 2 provided data invalid). The framework block's own slot 28 refuses it
    // (E_NOTIMPL) and expects IvxwBlock2::NotifyBlockChanged2.
    STDMETHOD(NotifyBlockChanged)(ULONG kind) PURE;
};

// ---- The optional plug-in chain IvxwBlock2 to IvxwBlock5 (slots 3 to 24) ---------------------
// Which version holds which slot: 3 to 9 IvxwBlock2, 10 to 13
// IvxwBlock3, 14 to 20 IvxwBlock4, 21 to 24 IvxwBlock5.

TQ_INTERFACE(IvxwBlock2, IUnknown, "B89B0FC8-A827-483C-9710-9EA305B9A94E")
{
    // 3 to 5: the flag words of sequencing: how the block waits (7 without the
    // interface), what it asks of its producers (0), and its execution behaviour (1).
    STDMETHOD(GetSequencingFlags)(ULONG* flags) PURE;          // 3
    STDMETHOD(GetRequiredProducerFlags)(ULONG* flags) PURE;    // 4
    STDMETHOD(GetExecutionBehaviorFlags)(ULONG* flags) PURE;   // 5
    // 6: parameters changed while a run goes on: a kind, out flags and two values passed to the
    // plug-in.
    STDMETHOD(Reconfigure)(ULONG kind, ULONG* flags, ULONG_PTR value1, ULONG_PTR value2) PURE;
    // 7: drop the registered wait callbacks; the number of failed waits so far.
    STDMETHOD(CancelPendingWaits)(ULONG failedWaits) PURE;
    // 8: forwarded unchanged; 1 without the plug-in's IvxwBlock2 (arguments chosen here).
    STDMETHOD(PluginSlot8)(ULONG_PTR value1, ULONG_PTR value2) PURE;
    // 9: the block was added (0), removed (1), or its provided data became invalid (2); a value
    // and a third argument that the framework ignores.
    STDMETHOD(NotifyBlockChanged2)(ULONG kind, ULONG value, ULONG_PTR reserved) PURE;
};

TQ_INTERFACE(IvxwBlock3, IvxwBlock2, "288DD173-F18C-4018-8BDC-012407B5C85C")
{
    // 10: an execution event concerns the block (kind 2 executed, 4, 19 committed, 20 initiated),
    // the event object and a value passed through.
    STDMETHOD(NotifyExecutionEvent)(ULONG kind, IUnknown* event, ULONG_PTR value) PURE;
    // 11: 0x10000 pre-structure, 0x20000 post-structure loop controller.
    STDMETHOD(GetLoopControllerFlags)(ULONG* flags) PURE;
    // 12: called by the engine after one of the block's stages reached the plug-in; 0 without
    // the interface (it takes no arguments).
    STDMETHOD(StageReachedPlugin)() PURE;
    // 13: forwarded; clears its out value first; 0 without the interface (meaning the plug-in's;
    // one out u32 chosen here).
    STDMETHOD(PluginSlot13)(ULONG* value) PURE;
};

TQ_INTERFACE(IvxwBlock4, IvxwBlock3, "0F17F1EB-A982-4471-9960-0C1D158167B3")
{
    // 14 to 16: the device stages of a run, with its reasons; 0x40209 from the
    // plug-in means it completes asynchronously.
    STDMETHOD(ExportSharedResources)(ULONG reasons) PURE;  // 14
    STDMETHOD(CommitDevices)(ULONG reasons) PURE;          // 15
    STDMETHOD(InitiateDevices)(ULONG reasons) PURE;        // 16
    // 17: the end of an in-use update with the block's two marks (inputs added or dropped,
    // outputs added or removed); 0x40205 asks for more.
    STDMETHOD(InUseDataUpdated)(BOOL inUseChanged, BOOL outputsChanged) PURE;
    // 18: the execution context word (0x80 scope barrier; 0x1, 0x2 offline data use).
    STDMETHOD(GetExecutionContext)(ULONG* context) PURE;
    // 19: forwarded; 1 without the interface (meaning the plug-in's; arguments chosen here).
    STDMETHOD(PluginSlot19)(ULONG_PTR value1, ULONG_PTR value2) PURE;
    // 20: whether the plug-in skips a stage (asked with 2 before InitiateDevices; non-zero
    // skips it); 0 without the interface.
    STDMETHOD(QuerySkipStage)(ULONG stage) PURE;
};

TQ_INTERFACE(IvxwBlock5, IvxwBlock4, "496F42B9-3152-4D50-8B41-A63584F1CB01")
{
    // 21 to 24: the cycle and run brackets: reasons for the first two; slots 23 and
    // 24 take whatever value the engine passes.
    STDMETHOD(StartExecutionCycle)(ULONG reasons) PURE;  // 21
    STDMETHOD(ResetForRun)(ULONG reasons) PURE;          // 22
    STDMETHOD(FinishRun)(ULONG value) PURE;              // 23
    STDMETHOD(EndExecutionCycle)(ULONG value) PURE;      // 24
};

// ---- Code generation --------------------------------------------------------------------------
// A block that takes part in code generation offers this optional interface on its plug-in object.
// A block without it has no code path and adds nothing, but its stages are still scheduled.
TQ_INTERFACE(IvxwBlockCodeGeneration, IUnknown, "09294914-5DF0-4BB1-8FCD-1A072E6DDC9B")
{
    // 3: the block's code path for a code-generation engine (reserved: 0), relative to the folder
    // of the block's module or absolute; *path may stay null.
    STDMETHOD(GetCodePath)(const GUID* engine, ULONG reserved, BSTR* path) PURE;
    // 4: the block's part of a code-generation phase; the target is the run's
    // IvxwGenerateCodeTarget. A failure ends the run with it.
    STDMETHOD(GenerateCode)(ULONG phase, const GUID* engine, IUnknown* target) PURE;
};

// ---- Execution-event callbacks ------------------------------------------------
// An execution event calls each listener's IvxwExecutionEventCallback2 slot 4 with itself and the
// flags when the listener answers it, else its IvxwExecutionEventCallback slot 3 with the flags.

TQ_INTERFACE(IvxwExecutionEventCallback, IUnknown, "31ED8DCF-FB00-4E95-BAB9-ADE7FFDFC8F7")
{
    // 3: the event was signalled (flags only). A block does nothing here (S_OK).
    STDMETHOD(OnEvent)(ULONG flags) PURE;
};

TQ_INTERFACE(IvxwExecutionEventCallback2, IvxwExecutionEventCallback, "04F28BD2-FCC2-4A72-AE49-51634F10057F")
{
    // 4: the event was signalled: the event object (IvxwExecutionEvent) and the flags.
    STDMETHOD(OnExecutionEvent)(IUnknown* event, ULONG flags) PURE;
};
