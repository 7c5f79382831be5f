// The data element: the framework's wrapper of one typed data item. A plug-in supplies the
// value-carrying object of each data type, made aggregated inside the element; the element adds
// identity, names and label, the producing and owning block, its symbol table, the data converted
// from it, its grouped data, its subclass objects, its consumers and bindings, and the flags that
// are saved with it. Every operation of the plug-in data chains (IvxwBase, IvxwData, IvxwData2 to
// IvxwData6, IvxwBase2) is offered to the subclass objects in entry order and then to the plug-in
// object; kvxwDataNotHandled passes it on (ForwardOperation with the chain table vxwDataChain).
//
// Blocks are reached through their element base only (the owner and the creator are plain
// pointers that the block clears with ForgetBlock at its end), and through IvxwDataOwnerLinks
// and IvxwDataOwnerBlock on their identities.
//
// The names, related and upstream data, the log copy and the owned view copies, the two
// operations offered to the subclass objects first and the offline data event are in
// Task/Data/EDataNames.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwBaseInterfaces.h>
#include <PluginInterface/vxwDataInterfaces.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <Task/Elements/EBase.h>
#include <Task/Elements/OwnedData.h>
#include <Task/Elements/ParameterBinding.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/ConversionPath.h>
#include <vxProvider/vxItemUISimple.h>

class CvxwEBlock;
class CvxwEData;
class CvxwEDataInfo;
class CvxwSymbolTable;
class CvxwInUseInfoList;
class CvxwWorkArea;
class IvxwCodeGenerationSink;

// One subclass object of a data: the object's own unknown (counted) and its interfaces (not
// counted; null where it lacks them).
struct CvxwDataSubclass {
    CtqComPtr<IUnknown> object;
    IvxwBase2* base2 = nullptr;
    IvxwData* data = nullptr;
    IvxwData2* data2 = nullptr;
    IvxwData3* data3 = nullptr;
    IvxwData4* data4 = nullptr;
    IvxwData5* data5 = nullptr;
    IvxwData6* data6 = nullptr;
};

// The output structure of a block saved before a change and replayed after it: every output and,
// depth first after each, its grouped data; and the ordered children of each data (the block's
// own outputs under the null key).
struct vxwOutputDataTree {
    std::vector<CtqComPtr<CvxwEData>> allData;
    std::map<CvxwEData*, std::vector<CtqComPtr<CvxwEData>>> children;
};

// Pairs of a data and one of its copies, a reference each.
using vxwPendingViewDataPairs = std::vector<std::pair<CtqComPtr<CvxwEData>, CtqComPtr<CvxwEData>>>;

// A programmatic parameter bound to the data: the owner element's identity and the parameter's
// name. The owner is counted, as entries outlive an unbind; the data lets its entries go at its
// Cleanup, and a block's cleanup takes its parameters' entries out of the data they are bound to.
struct CvxwBoundParameter {
    tq::wstring name;
    CtqComPtr<IUnknown> owner;
};

class VXW_INTERNAL CvxwEData : public CvxwEBase,
                               public IvxwBase4,
                               public IvxwEData8,
                               public IvxwData6,
                               public CvxItemUISimple,
                               public IvxwParameterBinding,
                               public IvxwDataOwnerLinks {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEData)
        TQ_INTERFACE_ENTRY(IvxwBase)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase2, IvxwBase4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase3, IvxwBase4)
        TQ_INTERFACE_ENTRY(IvxwBase4)
        TQ_INTERFACE_ENTRY(IvxwData)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwData2, IvxwData6)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwData3, IvxwData6)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwData4, IvxwData6)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwData5, IvxwData6)
        TQ_INTERFACE_ENTRY(IvxwData6)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEData, IvxwEData8)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEData2, IvxwEData8)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEData3, IvxwEData8)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEData4, IvxwEData8)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEData5, IvxwEData8)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEData6, IvxwEData8)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEData7, IvxwEData8)
        TQ_INTERFACE_ENTRY(IvxwEData8)
        TQ_INTERFACE_ENTRY_FUNC(kSelfIid, 0, AnswerSelf)
        TQ_INTERFACE_ENTRY(IvxwParameterBinding)
        TQ_INTERFACE_ENTRY(IvxwDataOwnerLinks)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBase)
        TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)
        TQ_INTERFACE_ENTRY_FUNC_BLIND(0, QueryInnerObjects)
    TQ_END_INTERFACE_MAP()

    CvxwEData();
    ~CvxwEData() override;

    IUnknown* GetElementIdentity() noexcept override { return GetUnknown(); }
    // The framework data behind an interface pointer (asked through a query of the framework's
    // own), referenced; null for any other object.
    static CtqComPtr<CvxwEData> FromUnknown(IUnknown* object) noexcept;

    // ---- the explorer item glue: commands and items go to the plug-in object
    VX_PLUGIN_ITEM_GLUE

    // ---- life cycle ------------------------------------------------------------------------
    // Binds the data to its plug-in object (the inner unknown of the object aggregated in it),
    // owner, type, symbol table, name and group; files it and makes its subclass objects.
    // Failures are thrown as their codes: no symbol table or no plug-in object 0x80004005, a
    // plug-in object without IvxwData the query's code.
    void Init(IUnknown* pluginObject, CvxwEBlock* owner, CvxwEDataInfo* info, CvxwSymbolTable* symbolTable,
              const tq::wstring& name, CvxwEData* dataGroup);
    void InitSubclasses();
    void AddToSymbolTable();
    void OnLastRelease() noexcept override;
    void FinalRelease();

    // ---- owner, deletion, replacement ------------------------------------------------------
    void SetOwner(CvxwEBlock* owner, bool keepDeletedState);
    void SetIsDeleted(bool deleted, bool force);
    // Clears owner and creator where they are that block, here and in the converted and grouped
    // data: the block calls it at its end, as consumers may keep the data longer.
    void ForgetBlock(CvxwEBlock* block);
    CvxwEBlock* GetOwner();
    // The producing block of the top parent, no reference.
    CvxwEBlock* GetCreator();
    // The owner of the top parent (through the conversion source, else the view source).
    static CvxwEBlock* GetTopLevelOwner(CvxwEData* data);
    CvxwEData* GetTopParent();

    // ---- names, upstream data, offline events (Task/Data/EDataNames.cpp) -------------------
    // The alternative name when set, else the element name.
    tq::wstring GetDisplayName();
    // Appends each non-null input of the block and, after it, the inputs of its owner block, depth
    // first. A block's inputs are walked once (visited): a data reached twice is listed twice, but
    // inputs that lead back to a block already walked end there.
    static void CollectUpstreamData(CvxwEBlock* block, std::vector<CtqComPtr<CvxwEData>>& out,
                                    std::set<CvxwEBlock*>& visited);
    // A change of the data's offline group: announced at once while its engine is idle, else left
    // to the data's post-execution.
    void PollOfflineDataEvent();
    // The interface asked of each subclass object in order; E_NOINTERFACE with null when none has it.
    HRESULT QueryInterfaceFromSubclasses(REFIID iid, void** out);
    // Lets the view owner of an owned view copy go (its removal and its Cleanup call it).
    void ReleaseViewOwner() noexcept;

    // ---- converted data --------------------------------------------------------------------
    CvxwEData* GetTypeAliasedData(std::set<GUID> wanted, bool create);
    CvxwEData* FindTypeAliasedData(const GUID& type, bool create);
    CvxwEData* CreateTypeAliasedData(const GUID& type);
    CvxwEData* InstanceTypeConversion(std::deque<ConversionInfo>& path);
    void PropagateToTypeAliasedData();
    bool HasConsumers(bool recurse);
    // Whether a block consumes the data (of that work area; any block when null), or, with
    // recurse, one of its grouped data, or one of its converted data (Task/Data/EDataConversion.cpp).
    bool HasConsumers(CvxwWorkArea* workArea, bool recurse);
    // Whether the data, or with recurse a member, or a converted data has additional view copies.
    bool HasViewCopies(bool recurse);
    // The conversion steps to every converted data that somebody consumes, with the steps beyond.
    void AddToCodeGeneration(IvxwCodeGenerationSink* target);
    // An item for each grouped data that is used (consumed or accumulated), depth first.
    void AddReferencesToCodeGeneration(IvxwCodeGenerationSink* target);
    // The consumers in the data's work area of the data and of its converted data (and, with
    // recurse, of its grouped data) (Task/Data/EDataConsumers.cpp). The multiset holds a consumer
    // once for every item on which it was found, the sets once. Each item is walked at most once,
    // so that a circle of converted or grouped data read from a stream ends.
    void DoGetConsumers(std::multiset<IUnknown*>& result, bool recurse);
    void DoGetConsumers(std::set<IUnknown*>& result, bool recurse);
    void DoGetConsumerInterfaces(std::set<CtqComPtr<IUnknown>, vxwComPtrLess>& result, bool recurse);
    // The walk behind the three: visit is called for every consumer found on an item not visited yet.
    void WalkConsumers(bool recurse, const std::function<void(IUnknown*)>& visit, std::set<CvxwEData*>& visited);
    // The consumers of the top parent: the result is emptied first.
    void GetConsumers(std::set<IUnknown*>& result, bool recurse);

    // ---- running data index ----------------------------------------------------------------
    bool FindDataIndex(CvxwEData* target, uint32_t& index);
    CvxwEData* GetDataAtIndex(uint32_t& index);

    // ---- stream form (Task/Data/EDataStream.cpp) -------------------------------------------
    // The chunks of the converted and the grouped data, given the element stream's writer or
    // reader; failures are thrown (stream exceptions, result codes).
    void WriteTypeAliasedData(CvxwOutStream& out);
    void ReadTypeAliasedData(CvxwInStream& in);
    void WriteGroupedData(CvxwOutStream& out);
    void ReadGroupedData(CvxwInStream& in);

    // ---- offline data ----------------------------------------------------------------------
    void SetOfflineDataGroup(IUnknown* group, CvxwEData* original, bool copyValues, bool syncView);
    IUnknown* GetOfflineDataGroup();
    CvxwEData* FindByOriginalId(const GUID& id);
    // (Task/Data/EDataOffline.cpp) A new data of this data's type and name for the offline group
    // (its identity), filed in the table, under parentCopy when given, bound to the group with this
    // data as its source; with recurse the grouped data that are not user data groups are copied
    // under it the same way. Referenced; failures are thrown as their codes.
    CtqComPtr<CvxwEData> CreateOfflineCopy(IUnknown* group, CvxwSymbolTable* table, CvxwEData* parentCopy,
                                           bool copyValues, bool syncView, bool recurse);
    // This data when its source id is the id, else the first match among the grouped data, depth
    // first; null when none. No reference.
    CvxwEData* FindBySourceId(const GUID& id);
    // The value a logged group orders its data by (0.0 for none), asked of the group root.
    double GetLoggedDataValue();

    // ---- change counts, marks, consumers ---------------------------------------------------
    uint32_t GetRootChangeCount();
    void ResetChangeCounts();
    void ClearMarkRecursive();
    void SetMarkRecursive(bool recurse);
    // Consumers register with the data; the last one of a data marked to go when unused deletes
    // it through the task.
    void AddConsumer(IUnknown* consumer);
    void EraseEntryLocked(IUnknown* consumer);
    bool ContainsGroupedData(CvxwEData* data);
    GUID GetTypeGuid();

    // ---- what blocks ask of their outputs ------------------------------------------------
    // Whether the top parent's name was set by the user.
    bool GetTopParentFlag();
    // The data (and its converted and grouped data) recorded as added to, or removed from, the
    // hint; a user data group is removed alone, its members belong to other owners.
    void NotifyDataAdded(CvxwUpdateHint* hint, bool keepScope);
    void NotifyDataRemoved(CvxwUpdateHint* hint, bool keepScope);
    // The output data of every block that consumes this data, each block's outputs followed by
    // those of its own consumers. Blocks already in the visited set are not walked again: a
    // stored task may make the flow cyclic.
    void GetConsumersWithParents(std::vector<CtqComPtr<CvxwEData>>& list, std::set<CvxwEBlock*>& visited);
    void GetConsumersWithParents(std::vector<CtqComPtr<CvxwEData>>& list);
    // Dropped at the end of an in-use update when no call kept it: the owner removes it.
    void UpdateInUseData();
    // Whether the data's table tracks invalid data for its task (only then are users recorded).
    bool TracksInvalidData() const;
    // The blocks that accumulate over this data (the owners of its users' top parents) are made
    // to look at their inputs again: recorded with the task as users of invalid data. Users that
    // are deleted data, or whose block is deleted, are left out when asked.
    void RecordAccumulateUsers(bool skipDeletedUsers, bool skipDeletedBlocks);

    // ---- data groups (Task/Data/EDataGroups.cpp)
    // The undo records of the group edits; each action holds one for doing and one for undoing.
    struct ActionChangeGroupedDataInfo {
        CtqComPtr<IvxwEData> member;
        std::vector<CtqComPtr<CvxwEData>> savedList;
        bool notify = true;
        bool add = true;
    };
    struct ActionSetDataGroupInfo {
        CtqComPtr<IvxwEData> group;
        int32_t index = -1;
        bool notify = true;
    };
    struct ActionCreateDeleteSubGroupInfo {
        CtqComPtr<IvxwEData> subGroup;
        std::vector<CtqComPtr<CvxwEData>> savedList;
        bool create = true;
    };
    // The unrecorded edits. An index of -1, any other negative value or the size or more appends.
    // A member that would make the group contain itself is refused: S_FALSE, nothing changes.
    HRESULT DoAddGroupedData(CvxwEData* member, bool notify, int32_t index);
    void DoRemoveGroupedData(CvxwEData* member, bool notify);
    // S_FALSE when refused (the data itself, or a group that the data already holds).
    HRESULT DoSetDataGroup(CvxwEData* group, bool notify, int32_t index);
    void AddContainingGroup(CvxwEData* group);
    // AddGroupedData and RemoveGroupedData: recorded for undo on a user data group.
    HRESULT ChangeGroupedData(IvxwEData* member, bool add);
    void ActionChangeGroupedData(ActionChangeGroupedDataInfo& info);
    void ActionSetDataGroup(ActionSetDataGroupInfo& info);
    void ActionCreateDeleteSubGroup(ActionCreateDeleteSubGroupInfo& info);
    CtqComPtr<CvxwEData> DoCreateSubGroup();
    void DoDeleteSubGroup(CvxwEData* subGroup);
    // Whether taking the data in as a member would make this data contain itself.
    bool WouldContainItself(CvxwEData* member);
    void CollectGroupedData(bool recurse, bool includeGroups, bool includeHidden,
                            std::vector<CtqComPtr<CvxwEData>>& out);
    // The visible grouped data, recursively (group nodes included), that are not yet listed.
    void CollectGroupedData(std::vector<CtqComPtr<CvxwEData>>& list);
    void CountGroupedData(bool recurse, uint32_t& count);
    // The members that answer the request (a default one without conversion when null).
    void AppendGroupedDataOfType(std::vector<CtqComPtr<CvxwEData>>& out, const struct vxwDataQuery* request);
    // Block data creation names the members of a group in the order it makes them.
    void AddReferencingObject(CvxwEData* member);
    // True when the grouped data changed their order.
    bool ReorderGroupedData();
    // Turns the member ids read for a user data group into members, here and below.
    void FixUpUserGroups();
    // Appends the "<Signal>" element of the data and its members to the text.
    void DescribeXml(tq::wstring& xml);
    // Saves the data and its grouped data into the tree, and re-homes them under the block as
    // the tree describes.
    void AddToBlockSet(vxwOutputDataTree& tree);
    void MoveToBlock(vxwOutputDataTree& tree, CvxwEBlock* owner, CvxwUpdateHint* hint);

    // The data of the source, each converted to the type unless it is GUID_NULL (converted data
    // are made when missing), appended in order; data that cannot be converted are left out.
    static void AppendConverted(const std::vector<CtqComPtr<CvxwEData>>& source, const GUID& type,
                                std::vector<CvxwEData*>& out);
    // The data as IvxwEData interfaces (a reference each) in an array of the COM task allocator;
    // null and 0 for none. E_OUTOFMEMORY when the array cannot be had.
    static HRESULT ToInterfaceArray(const std::vector<CvxwEData*>& data, IvxwEData*** array, ULONG* count);

    // The framework data whose IvxwData interface has exactly that address, with a reference;
    // null for any other value. The value is only compared, never followed.
    static CtqComPtr<IvxwData> FromLiveDataAddress(uint64_t address) noexcept;

    // ---- keys, names, bindings -------------------------------------------------------------
    tq::wstring GetKey();
    void SetKey(const tq::wstring& key);
    // This data when its key is exactly that one, else the first match among the grouped data,
    // depth first; null when none. No reference.
    CvxwEData* FindByKey(const tq::wstring& key);
    tq::wstring GetNamePrefix();
    tq::wstring GetQualifiedName();
    void UnBindProgrammaticParameters();
    void ReBindProgrammaticParameters();
    std::vector<CvxwBoundParameter> BindingEntriesCopy();
    // The entries of that owner go, remembered ones included (the owner's cleanup).
    void DropBindingsOf(IUnknown* owner);

    // ---- element base ----------------------------------------------------------------------
    STDMETHOD(GetTaskInterface)(IvxwTask** task) override;
    STDMETHOD(SetName)(BSTR name) override;
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(SetUserName)(LPCWSTR name) override;
    STDMETHOD(SetNameRaw)(LPCWSTR name) override;
    STDMETHOD(SendChangedHint)() override;
    STDMETHOD(SendDataChangedHint)() override;
    STDMETHOD(IncrementChangeCount)() override;
    STDMETHOD(GetListCopy)(IvxwEProgrammaticParameter*** parameters, ULONG* count) override;
    STDMETHOD(GetWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    STDMETHOD(GetOwnWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    STDMETHOD(Read)(CvxwInStream& in) override;
    STDMETHOD(Write)(CvxwOutStream& out) override;
    STDMETHOD(GetPluginDataChunkName)(tq::wstring& name, bool inlineMode) override;
    STDMETHOD(GetTypeName)(BSTR* name) override;
    // The data's own virtual operations: 26 to 29 are called by nobody; 30 the in-use package.
    virtual HRESULT DataOnlyOperation26() { return S_OK; }
    virtual HRESULT DataOnlyOperation27() { return S_FALSE; }
    virtual HRESULT DataOnlyOperation28() { return S_OK; }
    virtual HRESULT DataOnlyOperation29() { return S_FALSE; }
    virtual void AddInUseInfo(CvxwInUseInfoList& list);

    // ---- IvxwBase2 .. IvxwBase4 ------------------------------------------------------------
    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream* stream, ULONG flags) override;
    STDMETHOD(PostCommitToStorage)(void* storage, ULONG value) override;
    STDMETHOD(NotifyPluginBase3)() override;
    STDMETHOD(GetPluginXml)(BSTR* xml) override;
    STDMETHOD(PassToPluginXml)(ULONG_PTR value, ULONG second) override;

    // ---- IvxwBase, IvxwData: forwarded -----------------------------------------------------
    STDMETHOD(SetContainer)(IvxwContainer* container) override;
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override;
    STDMETHOD(PostLoadFromStorage)(ItqStream* stream) override;
    STDMETHOD(PostCommitToStorage)(void* storage) override;
    STDMETHOD(InitNew)() override;
    STDMETHOD(Cleanup)() override;
    STDMETHOD(DataOperation7)(ULONGLONG value, void** result) override;
    STDMETHOD(DataOperation8)(void* first, void* second) override;
    STDMETHOD(DataOperation9)(const GUID* type, ULONGLONG value) override;
    STDMETHOD(DataOperation10)(ULONGLONG value, ULONG first, ULONG second, LONG third, LONG fourth) override;
    STDMETHOD(DataOperation11)(const GUID* type, const vxwDataRecord* record) override;
    STDMETHOD(DataOperation12)() override;
    STDMETHOD(DataOperation13)(ULONG value) override;
    STDMETHOD(DataOperation14)() override;

    // ---- IvxwEData ... IvxwEData8 ----------------------------------------------------------
    STDMETHOD(GetTypeID)(GUID* type) override;
    STDMETHOD(GetDataId)(GUID* id) override;
    STDMETHOD(GetPackageID)(GUID* package) override;
    STDMETHOD(GetOwnerInterface)(IvxwEBlock** owner) override;
    STDMETHOD(IsValidInputAnyVisibility)(IvxwEBlock* block) override;
    STDMETHOD(GetLargeIcon)(HICON* icon) override;
    STDMETHOD(GetSmallIcon)(HICON* icon) override;
    STDMETHOD(IsEnabled)() override;
    STDMETHOD(SetEnabled)(BOOL enabled) override;
    STDMETHOD(IsVisible)() override;
    STDMETHOD(SetVisible)(BOOL visible) override;
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) override;
    STDMETHOD(GetChangeCount)(ULONG* count) override;
    STDMETHOD(IsOfType)(const GUID* type) override;
    // Through the task's undoable action; 0x80040101 when the task lock cannot be had.
    STDMETHOD(SetAccumulateDataUndoable)(IvxwEData* domain, IvxwEData* range) override;
    // S_OK when a range is set, else S_FALSE; null where a link is not set.
    STDMETHOD(GetAccumulateData)(IvxwEData** domain, IvxwEData** range) override;
    STDMETHOD(GetCreatorInterface)(IvxwEBlock** creator) override;
    STDMETHOD(GetConsumerBlocks)(IvxwEBlock*** blocks, ULONG* count) override;
    STDMETHOD(GetAccumulateDomainUserArray)(IvxwEData*** users, ULONG* count) override;
    STDMETHOD(GetAccumulateRangeUserArray)(IvxwEData*** users, ULONG* count) override;
    STDMETHOD(AddSubType)(const GUID* type) override;
    STDMETHOD(RemoveSubType)(const GUID* type) override;
    STDMETHOD(HasSubType)(const GUID* type) override;
    STDMETHOD(HasAnySubType)(const GUID* types, ULONG count, ULONG* index) override;
    STDMETHOD(GetSubTypes)(GUID** types, ULONG* count) override;
    STDMETHOD(GetLabel)(BSTR* label) override;
    STDMETHOD(SetLabel)(LPCWSTR label) override;
    STDMETHOD(IsExternalInput)() override;
    STDMETHOD(GetReplacementData)(IvxwEData** replacement) override;
    STDMETHOD(IsDerivedFrom)(IvxwEData* other) override;
    STDMETHOD(GetTypeAliasRoot)(IvxwEData** root) override;
    STDMETHOD(GetTypeAliasedDataOfType)(const GUID* type, ULONG create, IvxwEData** data) override;
    STDMETHOD(GetBoundProgrammaticParameters)(IvxwEProgrammaticParameter*** parameters, ULONG* count) override;
    STDMETHOD(IsViewData)() override;
    STDMETHOD(GetViewDataOrSelf)(IvxwEData** data) override;
    STDMETHOD(GetViewDataSourceOrSelf)(IvxwEData** data) override;
    // An additional view copy of the data (of its source when it is a view copy itself), members
    // and all (Task/Data/EDataViewConfig.cpp).
    STDMETHOD(CreateViewDataCopy)(IvxwEData** copy) override;
    STDMETHOD(RemoveViewDataCopy)(IvxwEData* copy) override;
    STDMETHOD(CustomViewDataConfigurationChanged)(ULONG waitMilliseconds) override;
    STDMETHOD(IsValidInput)(IvxwEBlock* block, ULONG anyVisibility) override;
    STDMETHOD(SetDeleteWhenUnused)() override;
    STDMETHOD(GetOfflineSource)(IUnknown** group, GUID* originalId) override;
    STDMETHOD(GetTopParentName)(BSTR* name) override;
    STDMETHOD(GetNamePath)(BSTR** names, ULONG* count) override;
    STDMETHOD(Reserved64)() override { return E_NOTIMPL; }
    STDMETHOD(AddValuePair)(ULONGLONG first, ULONGLONG second) override;
    STDMETHOD(RemoveValuePair)(ULONGLONG first, ULONGLONG second) override;
    // Both arrays in pair order, one count for both.
    STDMETHOD(GetValuePairs)(ULONGLONG** first, ULONGLONG** second, ULONG* count) override;
    STDMETHOD(IsGroupData)(LONG userGroupsOnly) override;
    STDMETHOD(GetDataGroup)(LONG root, IvxwEData** group) override;
    STDMETHOD(GetContainingGroups)(IvxwEData*** groups, ULONG* count) override;
    STDMETHOD(GetGroupedData)(ULONG childrenOnly, ULONG recurse, ULONG includeGroups, IvxwEData*** data,
                              ULONG* count) override;
    STDMETHOD(GetGroupedDataCount)(LONG childrenOnly, ULONG recurse, ULONG* count) override;
    STDMETHOD(SetDataGroup)(IvxwEData* group) override;
    STDMETHOD(AddGroupedData)(IvxwEData* member) override;
    STDMETHOD(RemoveGroupedData)(IvxwEData* member) override;
    STDMETHOD(CreateSubGroup)(IvxwEData** subGroup) override;
    STDMETHOD(DeleteSubGroup)(IvxwEData* subGroup) override;
    STDMETHOD(SetIsUserDataGroup)(ULONG flag) override;
    // ---- names, related and upstream data, log copy, owned view copies (Task/Data/EDataNames.cpp)
    // Entries that are not framework data are kept as null places; nulls are handed out as null.
    STDMETHOD(SetRelatedData)(IvxwEData** data, ULONG count) override;
    STDMETHOD(GetRelatedData)(IvxwEData*** data, ULONG* count) override;
    // S_OK when related, S_FALSE when not. The lists are copied under each data's lock and walked
    // without it; each data is looked into once, so lists that refer back to each other end.
    STDMETHOD(IsRelatedData)(ULONG recursive, IvxwEData* data) override;
    STDMETHOD_(bool, IsNotDeleted)() override;
    STDMETHOD(SetAlternativeName)(BSTR name) override;
    STDMETHOD(GetAlternativeName)(BSTR* name) override;
    STDMETHOD(Reserved85)() override { return E_FAIL; }
    STDMETHOD(GetPendingViewDataPairs)(vxwViewDataPair** pairs, ULONG* count) override;
    STDMETHOD(GetViewDataCopies)(IvxwEData** view, IvxwEData*** copies, ULONG* count) override;
    // S_OK with the inputs of the owner block and, depth first after each, those of its producer's
    // block; S_FALSE when there are none.
    STDMETHOD(GetUpstreamData)(ULONG unused, IvxwEData*** data, ULONG* count) override;
    STDMETHOD(GetLogCopy)(IvxwEData** copy) override;
    STDMETHOD_(bool, IsNameDefault)() override;
    // The copies refreshed root by root; null entries are skipped, a null array with a count is
    // E_POINTER.
    STDMETHOD(MultiCustomViewDataConfigurationChanged)(IvxwEData** data, ULONG count, ULONG waitMilliseconds) override;
    STDMETHOD(GetGroupedDataEx)(ULONG childrenOnly, ULONG recurse, ULONG includeGroups, ULONG includeHidden,
                                IvxwEData*** data, ULONG* count) override;
    // The copy holds its owner counted until it is removed or cleaned up (ReleaseViewOwner).
    STDMETHOD(CreateOwnedViewData)(IUnknown* owner, IvxwEData** copy) override;
    STDMETHOD(GetViewDataOwner)(IUnknown** owner) override;
    STDMETHOD(GetGroupedDataEnumerator)(ULONG childrenOnly, ULONG recurse, ULONG includeGroups, ULONG includeHidden,
                                        ULONG includeSelf, IvxwEnumData** enumerator) override;
    STDMETHOD(SetReplacement)(IvxwEData* replacement, ULONG notify) override;

    // ---- IvxwData2 ... IvxwData6 -----------------------------------------------------------
    STDMETHOD(Data2Operation1)() override { return E_FAIL; }
    STDMETHOD(Reset)() override;
    STDMETHOD(Accumulate)(IvxwData* domain, IvxwData* range, ULONG flags) override;
    STDMETHOD(Data2Operation4)() override;
    STDMETHOD(CopyFrom)(IvxwData* source) override;
    STDMETHOD(CopyAsViewDataFrom)(IvxwEData* source) override;
    STDMETHOD(ConvertTo)(IvxwData* target) override;
    STDMETHOD(ConvertFrom)(IvxwData* source) override;
    STDMETHOD(Data3Operation5)(ULONGLONG first, ULONGLONG second, ULONGLONG third) override;
    STDMETHOD(Data3Operation6)(ULONGLONG first, ULONGLONG second, ULONGLONG third) override;
    STDMETHOD(Data3Operation7)(ULONGLONG first, ULONGLONG second, ULONGLONG third) override;
    STDMETHOD(Data4Operation1)(const GUID* type, ULONGLONG value, void** result) override;
    // Once per iteration each however many blocks call them: the subclasses, then the plug-in (0
    // without its IvxwData4), then the pending log's copy; logged data advance at PreExecute.
    STDMETHOD(PreExecute)(ULONG flags) override;
    STDMETHOD(PostExecute)(ULONG flags) override;
    // The end of a pass for an item that no block executes (an offline group's unconsumed data):
    // its post-execution, without which its next pre-execution would find it still pre-executed
    // and do nothing.
    HRESULT ExecutePass(ULONG flags) { return PostExecute(flags); }
    // Whether a playback step was taken; only logged data play back.
    bool AdvancePlayback(ULONG flags);
    // ---- accumulation, iteration and playback (Task/Data/EDataRun.cpp)
    // The links are not counted: a data that ends clears the links of its users at its Cleanup.
    // The user sets change only under the lock of the data that owns them.
    void SetAccumulateData(CvxwEData* domain, CvxwEData* range);
    std::set<CvxwEData*> GetAccumulateRangeUsers();
    std::set<CvxwEData*> GetAccumulateDomainUsers();
    void AddAccumulateDomainUser(CvxwEData* user);
    void AddAccumulateRangeUser(CvxwEData* user);
    void RemoveAccumulateDomainUser(CvxwEData* user);
    void RemoveAccumulateRangeUser(CvxwEData* user);
    // The playback state lives on the group root; only logged data take a position.
    void SetNextPlaybackPosition(double time);
    bool DidUserSetPlaybackPosition();
    bool IsOutOfData();
    double GetNextIterationTime();
    double GetPrevIterationTime();
    double GetMaxPlaybackTime();
    // The wall time (seconds) at which the engine last let the data that nobody consumes take its
    // next playback step; 0.0 before the first.
    double GetLastPlaybackWallTime();
    void SetLastPlaybackWallTime(double seconds);
    // Brings a data skipped in this iteration up to date; takes the task lock itself.
    void CatchUpIteration();
    // The copy of this data in the work area's pending log, referenced; null when none.
    CtqComPtr<CvxwEData> FindLogCopy();
    // Whether the data's work area records into and plays back from logged data.
    bool WorkAreaProcessesLoggedData();
    // The plug-in object's IvxwBase2, no reference (it lives as long as the data); null when none.
    IvxwBase2* PluginBase2();
    // ---- view copies and cluster completion
    // Completion modes: 0 copies nothing, 1 the view copy and the additional view copies, 2 the
    // additional view copies only. A copy is current when its change count is the group root's
    // change count of the data it mirrors.
    //
    // The view copy (made when asked and the task's style wants view copies); null when none.
    CtqComPtr<CvxwEData> GetViewData(bool create);
    // The view copies of the data and of its grouped data.
    void CreateViewDataTree();
    // The end of a cluster iteration, in two passes: pass 1 runs on the group root once until pass
    // 2 has run; advance moves the data on to its next iteration.
    void ClusterExecutionCompletePass1(bool advance, uint32_t mode);
    void ClusterExecutionCompletePass2(bool advance, uint32_t mode);
    // Whether the views of the data lag behind.
    bool UpdateViewData();
    // Marks the copies current without copying (a subclass filled them itself).
    void ResetViewData(uint32_t mode);
    // Copies the data into every copy that is not current, here and in the grouped data; create
    // makes the missing view copies first. The parent view copy is the group's.
    void SynchronizeViewData(uint32_t mode, CvxwEData* parentView, bool create);
    void SynchronizeRootViewData(uint32_t mode, CvxwEData* parentView, bool create);
    // The (data, copy) pairs that are not current, here and in the grouped data.
    void CollectPendingViewDataPairs(uint32_t mode, vxwPendingViewDataPairs& list);
    // Brings exactly these view copies up to date through the passes (mode 2, no advance).
    void ForceViewDataUpdate(const std::vector<CtqComPtr<CvxwEData>>& views);
    // The refresh of this view copy after a custom view configuration changed, with the copies of
    // the same group root refreshed together (list); waits up to that many milliseconds for the
    // producing block's execution (0xFFFFFFFF: none). Locks: task, view data, then the second lock,
    // which is never held while the task lock is awaited or the wait runs. S_OK refreshed,
    // 0x40206 left to the next execution, E_FAIL for a data that is no view copy.
    HRESULT DoCustomViewDataConfigurationChanged(const std::vector<CtqComPtr<CvxwEData>>& list,
                                                 ULONG waitMilliseconds, bool taskLocked);
    // An additional view copy given up, with the copies of its members: out of the symbol table,
    // cleaned up, and no longer pointing at its source.
    static void DropViewCopyTree(CvxwEData* copy) noexcept;
    // The topmost data reached through the data groups (the data itself without one).
    CvxwEData* GetGroupRoot();
    // Whether the data, or its group root, belongs to a logged offline data group.
    bool IsInLoggedDataGroup();
    STDMETHOD(AdvanceData)(ULONG flags, ULONG mode, double time, ULONG value, double* current, double* next,
                           LONG* isLast) override;
    STDMETHOD(Data4Operation5)(void* value) override;
    // The subclasses, then the plug-in object; then every grouped data unless this is a user data
    // group (its members belong to other owners).
    STDMETHOD(ForwardCodeToSubclasses)(ULONG code) override;
    STDMETHOD(Data4Operation7)(ULONG value, ULONGLONG first, ULONGLONG second) override;
    // Completion goes through the two passes: this slot is refused.
    STDMETHOD(ClusterExecutionComplete)(BOOL advance, ULONG mode) override;
    STDMETHOD(MatchGroupStructure)(IvxwEData8* other) override;
    // S_FALSE when a subclass handled it; else the plug-in object's answer, S_FALSE without its
    // IvxwData5.
    STDMETHOD(TrimData)() override;
    STDMETHOD(AdvanceData2)(ULONG flags, ULONG mode, double time, ULONG value, double* current, double* next,
                            double* previous, LONG* isLast) override;
    STDMETHOD(Data6Operation2)() override;

    // ---- item glue -------------------------------------------------------------------------
    STDMETHOD(MenuAddItems)(uint32_t flags, IUnknown* sink) override;
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown* sink) override;
    STDMETHOD(ToolbarAddItems)(uint32_t flags, IUnknown* sink) override;
    STDMETHOD(Execute)(vxwCommandKey key) override;
    STDMETHOD(UpdateState)(vxCommandState* state) override;

    // ---- IvxwParameterBinding, IvxwDataOwnerLinks ------------------------------------------
    STDMETHOD(GetBindingDataId)(GUID* id) override;
    STDMETHOD(AddBindingParameter)(IvxwEProgrammaticParameter* parameter) override;
    STDMETHOD(RemoveBindingParameter)(IvxwEProgrammaticParameter* parameter) override;
    STDMETHOD(ForgetBlock)(IUnknown* block) override;

    // ---- fields ----------------------------------------------------------------------------
    CvxwSymbolTable* m_SymbolTable = nullptr;
    CvxwEBlock* m_Creator = nullptr;
    CvxwEBlock* m_Owner = nullptr;
    // The identities of owner and creator, kept with them: ForgetBlock compares these, so that a
    // block is never read to be told apart.
    IUnknown* m_OwnerIdentity = nullptr;
    IUnknown* m_CreatorIdentity = nullptr;
    tq::wstring m_Key;
    IvxwData* m_PluginData = nullptr;
    IvxwData2* m_PluginData2 = nullptr;
    IvxwData3* m_PluginData3 = nullptr;
    IvxwData4* m_PluginData4 = nullptr;
    IvxwData5* m_PluginData5 = nullptr;
    IvxwData6* m_PluginData6 = nullptr;
    std::vector<CvxwDataSubclass> m_Subclasses;
    CvxwEData* m_AccumulateDataDomain = nullptr;
    CvxwEData* m_AccumulateDataRange = nullptr;
    CvxwEData* m_ViewDataSource = nullptr;
    // The data this one was converted from; cleared when that data ends.
    CvxwEData* m_TypeAliasSource = nullptr;
    CvxwEData* m_DataGroup = nullptr;
    // On a copy made by CreateOwnedViewData: the object that asked for it (counted; ReleaseViewOwner).
    CtqComPtr<IUnknown> m_ViewOwner;
    // The offline group of an offline copy (its identity; not counted).
    IUnknown* m_OfflineDataGroup = nullptr;
    Bramble::CtqCS m_DataLock;
    Bramble::CtqCS m_SecondLock;
    GUID m_Id = GUID_NULL;
    GUID m_OriginalDataId = GUID_NULL;
    // The consumer blocks' identities, not counted (each consumer leaves before it ends).
    std::set<IUnknown*> m_Consumers;
    int32_t m_AccumulateReferences[4] = {-1, -1, -1, -1};
    std::set<CvxwEData*> m_AccumulateRangeUsers;
    std::set<CvxwEData*> m_AccumulateDomainUsers;
    std::set<GUID> m_SubTypes;
    tq::wstring m_Label;
    CtqComPtr<CvxwEData> m_ReplacementData;
    std::map<GUID, CtqComPtr<CvxwEData>> m_ConvertToData;
    std::map<GUID, CtqComPtr<CvxwEData>> m_ConvertFromData;
    std::vector<CvxwBoundParameter> m_BoundProgrammaticParameters;
    std::set<CtqComPtr<CvxwEData>, vxwComPtrLess> m_AdditionalViewCopies;
    uint32_t m_SynchronizedCount = 0;
    // Set by every copy into this view copy while somebody waits for it; the waiters share it and
    // the last one closes it (all under m_SecondLock).
    HANDLE m_UpdateEvent = INVALID_HANDLE_VALUE;
    uint32_t m_UpdateWaiters = 0;
    CtqComPtr<CvxwEData> m_ViewData;
    // The view-configuration values, kept in pairs.
    std::set<std::pair<uint64_t, uint64_t>> m_ViewValuePairs;
    std::vector<CtqComPtr<CvxwEData>> m_GroupedData;
    std::vector<CtqComPtr<CvxwEData>> m_RelatedData;
    std::vector<CvxwEData*> m_ContainingGroups;
    std::vector<CtqComPtr<IUnknown>> m_PopupContributors;
    bool m_DeleteWhenUnused = false;
    bool m_NameSetByUser = false;
    bool m_Enabled = true;
    bool m_Visible = true;
    std::atomic<bool> m_CleanupDone{false};
    bool m_IsUserDataGroup = false;
    bool m_IsDeleted = false;
    bool m_InUseMark = false;
    bool m_PreExecuted = false;
    bool m_PostExecuted = true;
    bool m_HasExecuted = false;
    bool m_UserSetPlayback = false;
    // Advanced while blocks consume it; cleared by a reset and by a pass that advances.
    bool m_AdvancedForConsumers = false;
    // A catch-up iteration runs; the offline data event fired and waits for the next PostExecute.
    bool m_InCatchUp = false;
    bool m_OfflineDataChanged = false;
    CtqComPtr<CvxwEData> m_LogCopy;
    double m_CurrentStartTime = 0.0;
    double m_NextStartTime = 0.0;
    double m_PrevStartTime = 0.0;
    double m_LastPlaybackWallTime = 0.0;
    int32_t m_IsLastData = 0;
    tq::wstring m_AlternativeName;
    // On a group: the next number of the unique-name rule per base name.
    std::map<tq::wstring, uint32_t> m_UniqueNameMap;
    bool m_Pass1Complete = false;
    bool m_Pass2Complete = false;
    uint32_t m_CompletionMode = 0;
    std::vector<CtqComPtr<CvxwEData>> m_PendingGroupOrder;
    std::vector<GUID> m_UserGroupMemberIds;
    bool m_InSymbolTable = false;
    std::vector<CtqComPtr<CvxwEData>> m_ForcedViews;
    std::map<std::pair<GUID, uint32_t>, uint32_t> m_CommandInfoMap;
    bool m_CommandInfoFilled = false;

private:
    // Chains of converted data, groups and sources are short; the bound keeps a corrupt link from
    // walking for ever.
    static constexpr int kMaxDepth = 256;
    static const IID kSelfIid;
    static HRESULT AnswerSelf(void* self, REFIID iid, void** out, DWORD_PTR);
    // Unknown identities go to the plug-in object and then to the subclass objects, each through
    // its own unknown (QueryInterfaceFromSubclasses); a query that comes back to the same data on
    // the same thread is refused.
    static HRESULT QueryInnerObjects(void* self, REFIID iid, void** out, DWORD_PTR);

    template <class I, class Call>
    HRESULT Forward(I* CvxwDataSubclass::*member, I* plugin, HRESULT missing, Call call);
    // The forwarding rule for one operation of the plug-in chains, named by its member: the chain
    // table (vxwDataChain, below) tells where the subclass entries and the data hold that
    // interface; `missing` answers when the plug-in object lacks it.
    template <class Declaring, class... Parameters, class... Arguments>
    HRESULT ForwardOperation(HRESULT missing, HRESULT (Declaring::*operation)(Parameters...),
                             Arguments&&... arguments);
    void ForgetBlockRecursive(IUnknown* block, int depth);
    void ForwardCodeIn(ULONG code, std::set<CvxwEData*>& visited);
    void CleanupOnce() noexcept;
    // The converted data (to and from other types), appended with a reference each; the caller
    // holds the data lock.
    void AppendConvertedLocked(std::vector<CtqComPtr<CvxwEData>>& out);
    void ClearAliasLinksOfConverted() noexcept;
    // One converted entry of the chunk: its type, a new data of it and its child's stream.
    void ReadConvertedData(CvxwInStream& chunk, size_t n, bool convertTo);
    // A converted data given up: out of the symbol table, unlinked from here and cleaned up.
    static void DropConvertedData(CvxwEData* data) noexcept;
    tq::wstring UniqueNameFor(const tq::wstring& wanted);
    // The name stored through the symbol table (made unique when asked and the style wants it).
    void StoreName(const tq::wstring& wanted, bool unique);
    std::vector<CtqComPtr<CvxwEData>> RelatedForHints();
    bool ThisThreadHoldsTaskLock();
    HRESULT ForwardCopy(HRESULT (IvxwData3::*operation)(IvxwData*), IvxwData* other, const char16_t* failure);
    // A stored group or conversion may close a cycle: the walks over members and conversions visit
    // each data once, the walks up the groups stop at kMaxDepth.
    CtqComPtr<CvxwEData> GetViewDataAt(bool create, int depth);
    void ClusterExecutionCompletePass2At(bool advance, uint32_t mode, int depth);
    void CreateViewDataTreeIn(std::set<CvxwEData*>& visited);
    bool UpdateViewDataIn(std::set<CvxwEData*>& visited);
    void ResetViewDataIn(uint32_t mode, std::set<CvxwEData*>& visited);
    void SynchronizeViewDataIn(uint32_t mode, CvxwEData* parentView, bool create, std::set<CvxwEData*>& visited);
    void CollectPendingViewDataPairsIn(uint32_t mode, vxwPendingViewDataPairs& list, std::set<CvxwEData*>& visited);
    // Copies this data into the copy; only a copy that succeeded is marked current.
    bool SynchronizeCopy(CvxwEData* copy);
    bool IsCurrentCopy(CvxwEData* copy);
    std::vector<CtqComPtr<CvxwEData>> AdditionalViewCopies();
    std::vector<CtqComPtr<CvxwEData>> GroupedDataCopy();
    // The converted data, each direction in type order, taken under the data lock for walks
    // without it (entries without a data are left out).
    void ConvertedDataCopy(std::vector<CtqComPtr<CvxwEData>>& to, std::vector<CtqComPtr<CvxwEData>>& from);
    // Whether the task's active style wants view copies; a data without task goes on as if it did.
    bool StyleWantsViewData();
};

// Holds the change count of a data still while it lives (nothing for null); the count is given
// back on every way out, also when a subclass or the plug-in throws.
class vxwChangeFreeze {
public:
    explicit vxwChangeFreeze(CvxwEData* data) : m_Data(data)
    {
        if (m_Data)
            m_Data->m_ChangeFreezeCount.fetch_add(1, std::memory_order_relaxed);
    }
    ~vxwChangeFreeze()
    {
        if (m_Data)
            m_Data->m_ChangeFreezeCount.fetch_sub(1, std::memory_order_relaxed);
    }
    vxwChangeFreeze(const vxwChangeFreeze&) = delete;
    vxwChangeFreeze& operator=(const vxwChangeFreeze&) = delete;

private:
    CvxwEData* m_Data;
};

// The forwarding rule: the subclass objects that have the interface, in entry order, until one
// answers other than kvxwDataNotHandled; then the plug-in object, or `missing` without its interface.
template <class I, class Call>
HRESULT CvxwEData::Forward(I* CvxwDataSubclass::*member, I* plugin, HRESULT missing, Call call)
{
    for (const CvxwDataSubclass& entry : m_Subclasses) {
        I* target = entry.*member;
        if (!target)
            continue;
        const HRESULT hr = call(target);
        if (hr != kvxwDataNotHandled)
            return hr;
    }
    return plugin ? call(plugin) : missing;
}

// The chain table of the forwarding rule: for each interface that declares forwarded operations,
// the interface a subclass entry and the data hold for it, where the entry keeps it, and the data's
// plug-in object's one (IvxwBase2 is asked of the plug-in object when needed, the others were
// taken at Init).
template <class Declaring>
struct vxwDataChain;

#define VXW_DATA_CHAIN_ROW(declaring, held, entryMember, pluginExpression)                           \
    template <>                                                                                      \
    struct vxwDataChain<declaring> {                                                                 \
        using Held = held;                                                                           \
        static constexpr Held* CvxwDataSubclass::*kEntry = &CvxwDataSubclass::entryMember;           \
        static Held* Plugin(CvxwEData& data) { return pluginExpression; }                            \
    };

VXW_DATA_CHAIN_ROW(IvxwBase, IvxwData, data, data.m_PluginData)
VXW_DATA_CHAIN_ROW(IvxwData, IvxwData, data, data.m_PluginData)
VXW_DATA_CHAIN_ROW(IvxwData2, IvxwData2, data2, data.m_PluginData2)
VXW_DATA_CHAIN_ROW(IvxwData3, IvxwData3, data3, data.m_PluginData3)
VXW_DATA_CHAIN_ROW(IvxwData4, IvxwData4, data4, data.m_PluginData4)
VXW_DATA_CHAIN_ROW(IvxwData5, IvxwData5, data5, data.m_PluginData5)
VXW_DATA_CHAIN_ROW(IvxwData6, IvxwData6, data6, data.m_PluginData6)
VXW_DATA_CHAIN_ROW(IvxwBase2, IvxwBase2, base2, data.PluginBase2())
#undef VXW_DATA_CHAIN_ROW

template <class Declaring, class... Parameters, class... Arguments>
HRESULT CvxwEData::ForwardOperation(HRESULT missing, HRESULT (Declaring::*operation)(Parameters...),
                                    Arguments&&... arguments)
{
    using Row = vxwDataChain<Declaring>;
    return Forward(Row::kEntry, Row::Plugin(*this), missing,
                   [&](typename Row::Held* target) { return (target->*operation)(arguments...); });
}
