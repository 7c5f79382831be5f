// The container family a plug-in object reaches the framework through. IvxwContainer (slots 3 to
// 18, PluginInterface/vxwElementInterfaces.h) heads each kind's chain; IvxwContainer2 to
// IvxwContainer9 are separate interfaces beside it. Slot numbers are given beside the methods.
// A type list is the address of an array of GUIDs with its count beside it.
#pragma once

#include <PluginInterface/vxwElementInterfaces.h>

// Only pointers to these types appear below, so forward declarations are enough; code that calls
// through such a pointer needs the full definition.
struct IvxwEData;
struct IvxwEBlock;
struct IvxwEProgrammaticParameter;
struct CvxwLoopParameters;

// Derives from IUnknown and not from IvxwContainer, so an IvxwContainer pointer cannot be cast to
// it: the caller gets it with QueryInterface, and its slots start again at 3. The method order is
// the binary contract. A method inserted in the middle would shift the ones after it for plug-ins
// already built, so additions need a new interface with its own GUID.
TQ_INTERFACE(IvxwContainer2, IUnknown, "2192434F-7D26-47CD-9EBE-11DD40B2AF01")
{
    // queryFlag and recordAlways are both ULONG, so swapping them still compiles. The later
    // versions keep this order.
    STDMETHOD(GetData2)(IvxwData** data, const GUID* type, const GUID* typeList, ULONG typeCount, ULONG queryFlag,
                        ULONG recordAlways) PURE;                                              // 3
    // There is no out parameter, so the answer can only be the HRESULT. SUCCEEDED accepts S_FALSE
    // as well as S_OK and cannot tell these two apart.
    STDMETHOD(IsNotPersisting)() PURE;                                                         // 4
    // The value is unsigned 32-bit in both directions: a preference of -1 travels as 0xFFFFFFFF
    // and has to be cast back to a signed type by the reader.
    STDMETHOD(GetUserPreferenceInt)(BSTR name, ULONG defaultValue, ULONG* value) PURE;         // 5
    STDMETHOD(GetUserPreferenceDouble)(BSTR name, double defaultValue, double* value) PURE;    // 6
    // By the COM convention a BSTR handed out belongs to the caller, who frees it with
    // SysFreeString. The name and default are BSTRs too, so a plain wide literal, which has no
    // length prefix, is no substitute.
    STDMETHOD(GetUserPreferenceString)(BSTR name, BSTR defaultValue, BSTR* value) PURE;        // 7
    STDMETHOD(SetUserPreferenceInt)(BSTR name, ULONG value) PURE;                              // 8
    STDMETHOD(SetUserPreferenceDouble)(BSTR name, double value) PURE;                          // 9
    STDMETHOD(SetUserPreferenceString)(BSTR name, BSTR value) PURE;                            // 10
    STDMETHOD(IsNotSavingCopy)() PURE;                                                         // 11
};

TQ_INTERFACE(IvxwContainer3, IUnknown, "8376C165-6324-4A8B-BE5B-8CB509F77DA9")
{
    // Not GetData2 with arguments appended: the tip text and an ignored ULONG come before the
    // type, and includeHidden goes at the end. The ignored argument still has to be passed to keep
    // the others in position.
    STDMETHOD(GetData3)(IvxwData** data, BSTR tipDescription, ULONG ignored, const GUID* type, const GUID* typeList,
                        ULONG typeCount, ULONG queryFlag, ULONG recordAlways, ULONG includeHidden) PURE;  // 3
    // Hands out the framework's interface, not IvxwData as the GetData methods do; IvxwEData
    // continues IvxwData, so the result serves as either.
    STDMETHOD(FindDataById)(const GUID* id, IvxwEData** data) PURE;                                       // 4
};

TQ_INTERFACE(IvxwContainer4, IUnknown, "7939CE55-7508-4C47-B0CC-FF168761F576")
{
    STDMETHOD(IsNotInUndoRedo)() PURE;                     // 3
    STDMETHOD(AddInvalidDataUser)(IUnknown* element) PURE;  // 4
    STDMETHOD(GetExecuteReasons)(ULONG* reasons) PURE;     // 5
    STDMETHOD(AddTaskGuid)(const GUID* guid) PURE;         // 6
};

TQ_INTERFACE(IvxwContainer5, IUnknown, "EB96F301-AB1E-47CA-9302-2856C464A139")
{
    // This and the next two methods take the object by address, so a call can store an object
    // there as well as read the one present. Initialise the variable before the call, to null when
    // there is no object.
    STDMETHOD(SerializeSessionItem)(IUnknown** item, ItqStream* stream, ULONG flags) PURE;        // 3
    STDMETHOD(SerializeTool)(IUnknown** tool, ItqStream* stream, ULONG flags) PURE;               // 4
    STDMETHOD(SerializeOfflineDataGroup)(IUnknown** group, ItqStream* stream, ULONG flags) PURE;  // 5
    // An execution event of the task for the element's work area: a caller value (not read), its
    // name and second text, its id, and the event's IvxwExecutionEvent.
    STDMETHOD(CreateExecutionEvent)(ULONG_PTR value, LPCWSTR name, LPCWSTR text, const GUID* id,
                                    IUnknown** event) PURE;                                       // 6
    STDMETHOD(SendDataChangedHint)() PURE;                                                        // 7
};

TQ_INTERFACE(IvxwContainer6, IUnknown, "677A8318-1356-4875-A83A-967C5AE97F5B")
{
    // Drops the ignored ULONG of GetData3, so the type follows the tip text directly, and adds
    // ignoresDataGroups at the end.
    STDMETHOD(GetData4)(IvxwData** data, BSTR tipDescription, const GUID* type, const GUID* typeList, ULONG typeCount,
                        ULONG queryFlag, ULONG recordAlways, ULONG includeHidden, int ignoresDataGroups) PURE;  // 3
};

TQ_INTERFACE(IvxwContainer7, IUnknown, "856094E2-1891-4BE8-9B30-64DECB212974")
{
    STDMETHOD(BeginProgrammaticParameterUpdate)() PURE;  // 3
    // The name is an LPCWSTR here, so a literal will do, unlike the BSTR names of the preference
    // methods. parent and group have the same type and stand side by side, so swapping them
    // compiles.
    STDMETHOD(LookupProgrammaticParameter)(LPCWSTR name, IvxwEProgrammaticParameter* parent,
                                           IvxwEProgrammaticParameter* group, BOOL keep,
                                           IvxwEProgrammaticParameter** parameter) PURE;  // 4
    // Takes no name, unlike the lookup: the new parameter is described by the contained object
    // alone.
    STDMETHOD(CreateProgrammaticParameter)(IUnknown* contained, IvxwEProgrammaticParameter* parent,
                                           IvxwEProgrammaticParameter* group,
                                           IvxwEProgrammaticParameter** parameter) PURE;  // 5
    STDMETHOD(EndProgrammaticParameterUpdate)() PURE;    // 6
};

TQ_INTERFACE(IvxwContainer8, IUnknown, "9B30C837-1BB0-4FC3-999B-45145165AD99")
{
    STDMETHOD(SetUserPreferenceObject)(BSTR name, IUnknown* object) PURE;   // 3
    // Unlike the typed getters of IvxwContainer2 there is no default argument, so the caller
    // supplies its own fallback. By the COM rules an object handed out carries a reference the
    // caller releases.
    STDMETHOD(GetUserPreferenceObject)(BSTR name, IUnknown** object) PURE;  // 4
};

TQ_INTERFACE(IvxwContainer9, IUnknown, "C77C9AEA-AE8D-498D-BB02-4138C0E12C03")
{
    // GetData4's arguments in the same order with an index added last.
    STDMETHOD(GetData5)(IvxwData** data, BSTR tipDescription, const GUID* type, const GUID* typeList, ULONG typeCount,
                        ULONG queryFlag, ULONG recordAlways, ULONG includeHidden, int ignoresDataGroups,
                        int index) PURE;  // 3
};

// ---- The block container: slots 19 to 58 after IvxwContainer ---------------------------------

TQ_INTERFACE(IvxwBlockContainer, IvxwContainer, "4BEE4DF8-5354-4A59-B8C6-46B7EA443A2E")
{
    STDMETHOD(InsertBlockBefore)(const GUID* type, ULONG_PTR value, int flag, IvxwEBlock** block) PURE;  // 19
    STDMETHOD(InsertBlockAfter)(const GUID* type, ULONG_PTR value, int flag, IvxwEBlock** block) PURE;   // 20
    STDMETHOD(CreateData)(const GUID* type, BSTR name, void* ignored, IvxwData** data) PURE;  // 21
    STDMETHOD(RemoveData)(IvxwData* data) PURE;                                               // 22
    // Holds its place in the table: without it CopyData would move from slot 24 to 23, and a
    // plug-in built against this layout would call the wrong method.
    STDMETHOD(Reserved23)() PURE;                                                             // 23
    STDMETHOD(CopyData)(IvxwData* source, IvxwData** copy) PURE;                              // 24
    STDMETHOD(SetDataName)(IvxwData* data, BSTR name) PURE;                                   // 25
    STDMETHOD(Reserved26)() PURE;                                                             // 26
    STDMETHOD(SendStatusText)(BSTR text) PURE;                                                // 27
    STDMETHOD(SendViewMessage)(ULONG message, LONGLONG parameter) PURE;                       // 28
    STDMETHOD(SetBlockValue)(int index, ULONGLONG value) PURE;                                // 29
    // count is the number of pointers in the array, not its size in bytes.
    STDMETHOD(ReorderOutputData)(IvxwData** array, ULONG count) PURE;                         // 30
    STDMETHOD(AsyncExecuteComplete)(int result) PURE;                                         // 31
    STDMETHOD(Reserved32)() PURE;                                                             // 32
    STDMETHOD(RequestLoopComplete)() PURE;                                                    // 33
    STDMETHOD(AddLoopParameters)(const CvxwLoopParameters* parameters) PURE;                  // 34
    STDMETHOD(SetStatus)(const vxwMsgInfo* status) PURE;                                      // 35
    // 36: the block asks to be reconfigured while a continuous run goes on, with the flags and
    // further blocks to reconfigure after it (may be null); the run applies it between blocks.
    STDMETHOD(SignalBlockEvent)(ULONG flags, IvxwEBlock** blocks, ULONG count) PURE;
};

// From here to IvxwBlockContainer7 each version derives from the one before, unlike IvxwContainer2
// to IvxwContainer9. A pointer to a later version therefore also serves as an earlier one, and the
// slot numbers run on without a restart.
TQ_INTERFACE(IvxwBlockContainer2, IvxwBlockContainer, "ACAB9C65-82D5-435B-BF53-1587CF9DB44A")
{
    STDMETHOD(AddInUseData)(IvxwData* data) PURE;                                          // 37
    STDMETHOD(SetProgrammaticParameters)(IUnknown** parameters, ULONG count) PURE;         // 38
    STDMETHOD(WatchData)(IvxwData* data, ULONG iteration, IUnknown* callback) PURE;        // 39
    // The callback is the only argument, so it alone identifies the watch. Keep the pointer given
    // to WatchData and pass the same one here.
    STDMETHOD(UnwatchData)(IUnknown* callback) PURE;                                       // 40
};

TQ_INTERFACE(IvxwBlockContainer3, IvxwBlockContainer2, "BDE29DA9-2ACC-4C5D-BEDB-D96D639A2C9A")
{
    STDMETHOD(RequestCommitDevices)(int flag) PURE;                        // 41
    STDMETHOD(RequestInitiateDevices)(int flag) PURE;                      // 42
    STDMETHOD(ResetStatus)(const vxwMsgInfo* status) PURE;                 // 43
    STDMETHOD(ReportBlockMessage)(const vxwMsgInfo* message, ULONG code) PURE;  // 44
    // Takes no code, so the caller cannot pick out one message reported through slot 44.
    STDMETHOD(ClearBlockMessage)() PURE;                                   // 45
};

TQ_INTERFACE(IvxwBlockContainer4, IvxwBlockContainer3, "898CC08F-9D51-418C-9A51-E39AD4BB5C75")
{
    STDMETHOD(NoteBlockChange)() PURE;              // 46
    STDMETHOD(AsyncExecutionStageComplete)() PURE;  // 47
};

TQ_INTERFACE(IvxwBlockContainer5, IvxwBlockContainer4, "AF354CE3-DAA5-47EC-B72F-317FADEFBE8F")
{
    // CreateData with an option inserted before the out pointer, which stays last.
    STDMETHOD(CreateData2)(const GUID* type, BSTR name, void* ignored, ULONG option, IvxwData** data) PURE;  // 48
    STDMETHOD(MovingDataToGroup)(IvxwData* data) PURE;  // 49
    // The group is passed as an IvxwData: a group is itself a data.
    STDMETHOD(RemovingGroup)(IvxwData* data) PURE;      // 50
};

TQ_INTERFACE(IvxwBlockContainer6, IvxwBlockContainer5, "DEB68150-445B-40CB-A4B8-8838C7F2FBE6")
{
    STDMETHOD(SetLoopComplete)(int value) PURE;       // 51
    STDMETHOD(ClusterIterationIsLate)() PURE;         // 52
    STDMETHOD(ClearFirstRunFlag)() PURE;              // 53
    STDMETHOD(SetIterationValue)(ULONG value) PURE;   // 54
};

TQ_INTERFACE(IvxwBlockContainer7, IvxwBlockContainer6, "FE3D3CC0-0EAA-446C-802A-94F906D9ACFD")
{
    // The third argument, ignored by name in CreateData and CreateData2, is keyArgument here, and
    // the key itself follows the option.
    STDMETHOD(CreateData3)(const GUID* type, BSTR name, void* keyArgument, ULONG option, BSTR key,
                           IvxwData** data) PURE;  // 55
    // The out pointer comes last, whereas the GetData methods put it first. There is no
    // includeHidden or ignoresDataGroups argument to pass.
    STDMETHOD(GetDataByKey)(BSTR key, BSTR tipDescription, const GUID* type, const GUID* typeList, ULONG typeCount,
                            ULONG queryFlag, ULONG recordAlways, IvxwData** data) PURE;  // 56
    STDMETHOD(SetStatus2)(const GUID* source, ULONG code, const vxwMsgInfo* status) PURE;  // 57
    // GetDataByKey with an index inserted before the out pointer.
    STDMETHOD(GetDataByKey2)(BSTR key, BSTR tipDescription, const GUID* type, const GUID* typeList, ULONG typeCount,
                             ULONG queryFlag, ULONG recordAlways, int index, IvxwData** data) PURE;  // 58
};

// ---- The other kinds ---------------------------------------------------------------------------

TQ_INTERFACE(IvxwBlockletContainer, IvxwContainer, "C7441F95-8218-4AD7-B6C7-0990669753D5")
{
    // These operations share names with IvxwBlockContainer but sit in other slots, as both branch
    // off after slot 18. CreateData is 19 here and 21 there, while 21 here is a reserved slot; a
    // pointer of one kind must never be cast to the other.
    STDMETHOD(CreateData)(const GUID* type, BSTR name, void* ignored, IvxwData** data) PURE;  // 19
    STDMETHOD(RemoveData)(IvxwData* data) PURE;                                               // 20
    STDMETHOD(Reserved21)() PURE;                                                             // 21
    STDMETHOD(CopyData)(IvxwData* source, IvxwData** copy) PURE;                              // 22
    STDMETHOD(SetDataName)(IvxwData* data, BSTR name) PURE;                                   // 23
    STDMETHOD(SendStatusText)(BSTR text) PURE;                                                // 24
};

// A third branch after slot 18: slot 19 polls here, creates a data in the blocklet container and
// inserts a block in the block container, so the slot number means nothing without the kind.
TQ_INTERFACE(IvxwDataContainer, IvxwContainer, "2E6153EF-30B6-4D7A-A113-B6AFEE0B4AC8")
{
    STDMETHOD(PollOfflineDataEvent)() PURE;  // 19
};

TQ_INTERFACE(IvxwDataContainer2, IvxwDataContainer, "6C9AB15D-87B7-4DD9-9CFB-477B795B3EAD")
{
    STDMETHOD(NotifyOfflineGroup)() PURE;  // 20
};

// This and the next interface add no methods, so their tables are laid out exactly as
// IvxwContainer's. What sets them apart is the GUID, through which QueryInterface can ask for the
// kind. A first operation of their own would be slot 19.
TQ_INTERFACE(IvxwToolContainer, IvxwContainer, "DFB64FAB-7EF1-4FDE-992A-AAE3AE8D4962"){};
TQ_INTERFACE(IvxwSessionItemContainer, IvxwContainer, "CB66A7A9-E162-45F8-BBC4-0D819CAB5A3D"){};
