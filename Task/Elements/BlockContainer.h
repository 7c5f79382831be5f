// The block container: what a plug-in's block object is handed (IvxwBase::SetContainer) to reach
// the framework: the common container slots, the block container chain (slots 19 to 58) and
// IvxwContainer9, all for its block.
#pragma once

#include <Task/Elements/ElementContainer.h>

class VXW_INTERNAL CvxwBlockContainer : public CvxwContainerSlots<IvxwBlockContainer7>, public IvxwContainer9 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwBlockContainer)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockContainer7, IvxwBlockContainer7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwContainer, IvxwBlockContainer7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockContainer, IvxwBlockContainer7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockContainer2, IvxwBlockContainer7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockContainer3, IvxwBlockContainer7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockContainer4, IvxwBlockContainer7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockContainer5, IvxwBlockContainer7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockContainer6, IvxwBlockContainer7)
        VXW_CONTAINER_COMMON_ENTRIES()
        TQ_INTERFACE_ENTRY(IvxwContainer9)
    TQ_END_INTERFACE_MAP()

    CvxwBlockContainer() : CvxwContainerSlots(Kind::Block) {}
    IUnknown* ContainerIdentity() noexcept override { return GetUnknown(); }
    CtqComPtr<CvxwEBlock> GetBlock(const Owner& owner) override;

    // The block's own data reference form (block and blocklet containers).
    STDMETHOD(SerializeData)(IvxwData** data, ItqStream* stream, ULONG flags) override;

    STDMETHOD(InsertBlockBefore)(const GUID* type, ULONG_PTR value, int flag, IvxwEBlock** block) override;
    STDMETHOD(InsertBlockAfter)(const GUID* type, ULONG_PTR value, int flag, IvxwEBlock** block) override;
    STDMETHOD(CreateData)(const GUID* type, BSTR name, void* ignored, IvxwData** data) override;
    STDMETHOD(RemoveData)(IvxwData* data) override;
    STDMETHOD(Reserved23)() override { return S_OK; }
    STDMETHOD(CopyData)(IvxwData* source, IvxwData** copy) override;
    STDMETHOD(SetDataName)(IvxwData* data, BSTR name) override;
    STDMETHOD(Reserved26)() override { return S_OK; }
    STDMETHOD(SendStatusText)(BSTR text) override;
    STDMETHOD(SendViewMessage)(ULONG message, LONGLONG parameter) override;
    STDMETHOD(SetBlockValue)(int index, ULONGLONG value) override;
    STDMETHOD(ReorderOutputData)(IvxwData** array, ULONG count) override;
    STDMETHOD(AsyncExecuteComplete)(int result) override;
    STDMETHOD(Reserved32)() override { return S_OK; }
    STDMETHOD(RequestLoopComplete)() override;
    STDMETHOD(AddLoopParameters)(const CvxwLoopParameters* parameters) override;
    STDMETHOD(SetStatus)(const vxwMsgInfo* status) override;
    STDMETHOD(SignalBlockEvent)(ULONG flags, IvxwEBlock** blocks, ULONG count) override;
    STDMETHOD(AddInUseData)(IvxwData* data) override;
    STDMETHOD(SetProgrammaticParameters)(IUnknown** parameters, ULONG count) override;
    STDMETHOD(WatchData)(IvxwData* data, ULONG iteration, IUnknown* callback) override;
    STDMETHOD(UnwatchData)(IUnknown* callback) override;
    STDMETHOD(RequestCommitDevices)(int flag) override;
    STDMETHOD(RequestInitiateDevices)(int flag) override;
    STDMETHOD(ResetStatus)(const vxwMsgInfo* status) override;
    STDMETHOD(ReportBlockMessage)(const vxwMsgInfo* message, ULONG code) override;
    STDMETHOD(ClearBlockMessage)() override;
    STDMETHOD(NoteBlockChange)() override;
    STDMETHOD(AsyncExecutionStageComplete)() override;
    STDMETHOD(CreateData2)(const GUID* type, BSTR name, void* ignored, ULONG option, IvxwData** data) override;
    STDMETHOD(MovingDataToGroup)(IvxwData* data) override;
    STDMETHOD(RemovingGroup)(IvxwData* data) override;
    STDMETHOD(SetLoopComplete)(int value) override;
    STDMETHOD(ClusterIterationIsLate)() override;
    STDMETHOD(ClearFirstRunFlag)() override;
    STDMETHOD(SetIterationValue)(ULONG value) override;
    STDMETHOD(CreateData3)(const GUID* type, BSTR name, void* keyArgument, ULONG option, BSTR key,
                           IvxwData** data) override;
    STDMETHOD(GetDataByKey)(BSTR key, BSTR tip, const GUID* type, const GUID* list, ULONG count, ULONG queryFlag,
                            ULONG recordAlways, IvxwData** data) override;
    STDMETHOD(SetStatus2)(const GUID* source, ULONG code, const vxwMsgInfo* status) override;
    STDMETHOD(GetDataByKey2)(BSTR key, BSTR tip, const GUID* type, const GUID* list, ULONG count, ULONG queryFlag,
                             ULONG recordAlways, int index, IvxwData** data) override;
    // IvxwContainer9
    STDMETHOD(GetData5)(IvxwData** data, BSTR tip, const GUID* type, const GUID* list, ULONG count, ULONG queryFlag,
                        ULONG recordAlways, ULONG includeHidden, int ignoresGroups, int index) override;

    // The create operations shared with the blocklet container.
    HRESULT CreateDataFor(CvxwEBlock* block, const GUID* type, BSTR name, const tq::wstring& key, ULONG option,
                          IvxwData** data);

private:
    HRESULT InsertNextTo(bool before, const GUID* type, ULONG_PTR value, int flag, IvxwEBlock** block);
};
