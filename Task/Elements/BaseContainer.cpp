// The containers' common algorithms: binding and detaching, finding an input's data, the
// references kept in plug-in streams, message reports and preferences.
#include <Task/Plugins/BaseContainer.h>

#include <cstring>

#include <objbase.h>
#include <tq/hresult.h>
#include <tqstream/tqtypedstream.h>

#include <PluginInterface/vxwContainerInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Data/DataList.h>
#include <Task/Data/EData.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBase.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/ESessionItemInfo.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/ESessionItemCompare.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// The framework's own preference group.
constexpr GUID kFrameworkPreferences = {0x47C113E0, 0x7FF0, 0x4EE6, {0x8E, 0x9B, 0x9F, 0x6F, 0xDA, 0x3C, 0x5D, 0x8A}};
// The session item and tool interfaces handed to plug-ins, and the framework's own ones.
constexpr GUID kSessionItemPlugin = {0xC04F7F13, 0x06E8, 0x11D3, {0x80, 0x9E, 0x00, 0x60, 0x08, 0xCA, 0x11, 0xBF}};
// Writing a tool reference asks for this interface, because the instance GUID is read through it.
constexpr GUID kToolFramework = {0x52EDBD1C, 0x79CB, 0x4ED9, {0xA5, 0xCE, 0x3C, 0xE7, 0xB0, 0xE3, 0x36, 0xAB}};
// Reading a tool reference hands the caller this interface of the tool that was found.
constexpr GUID kToolPlugin = {0xDD4B3833, 0x1D45, 0x11D3, {0xAA, 0xA2, 0x00, 0xA0, 0x24, 0x43, 0xE6, 0xF8}};

// The result is null both for a null object and for one without the data interface, so callers
// test the pointer and need no HRESULT. A Detach on the result passes its reference on to an out
// parameter.
CtqComPtr<IvxwData> AsData(IUnknown* object)
{
    CtqComPtr<IvxwData> data;
    if (object)
        object->QueryInterface(tq::uuidof<IvxwData>(), reinterpret_cast<void**>(&data));
    return data;
}

// Gives back the reference in a caller's in/out pointer and nulls it, so a later early return
// leaves no dangling pointer and a second call does nothing.
void ReleaseData(IvxwData** data)
{
    if (*data) {
        (*data)->Release();
        *data = nullptr;
    }
}

// The id starts as GUID_NULL, so a read that stores nothing gives the same answer as a stored
// empty reference.
GUID ReadGuidOrNull(CvxwInStream& in)
{
    GUID id = GUID_NULL;
    tqReadGuid(in, id);
    return id;
}

// GUID_NULL comes back for a null object and for one that does not answer the given interface;
// written to a stream, it reads back as no reference.
GUID InstanceGuidOf(IUnknown* object, REFIID framework)
{
    GUID id = GUID_NULL;
    if (!object)
        return id;
    CtqComPtr<IvxwETool> tool;
    // A tool's instance GUID, through the tool element's declaration of it.
    if (SUCCEEDED(object->QueryInterface(framework, reinterpret_cast<void**>(&tool))) && tool)
        tool->GetInstanceGuid(&id);
    return id;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void CvxwBaseContainer::Bind(CvxwEBase* element, CvxwTask* task)
{
    {
        // The three pointers change under one lock, so TakeOwner cannot see the element of one
        // binding beside the task of another.
        CtqSingleLock lock(m_OwnerLock);
        m_ElementBase = element;
        m_Element = element ? element->GetElementIdentity() : nullptr;
        m_Task = task;
    }
    // Called after the lock is released, so the element's own code does not run under m_OwnerLock.
    if (element)
        element->KeepContainer(this);
}

// Once this has run, TakeOwner returns an owner without element and task, and the methods here
// answer with their no-owner result. A call that took its owner earlier goes on with its own copy.
void CvxwBaseContainer::DetachOwner() noexcept
{
    CtqSingleLock lock(m_OwnerLock);
    m_ElementBase = nullptr;
    m_Element = nullptr;
    m_Task = nullptr;
}

// Copies the binding under the lock, so that a method can work on it unlocked. Methods should take
// one Owner and use it throughout, since a second call may already find the container detached.
CvxwBaseContainer::Owner CvxwBaseContainer::TakeOwner()
{
    Owner owner;
    CtqSingleLock lock(m_OwnerLock);
    // The element's final release clears the pointers under this lock while it still holds its
    // count at 1, so a reference taken here keeps it alive for the call.
    if (m_ElementBase) {
        owner.hold = m_Element;
        owner.element = m_ElementBase;
    }
    owner.task = m_Task;
    return owner;
}

// The common answer is no block, whatever the owner holds.
CtqComPtr<CvxwEBlock> CvxwBaseContainer::GetBlock(const Owner&)
{
    return CtqComPtr<CvxwEBlock>();
}

// ---------------------------------------------------------------------------------------------
// GetData5

HRESULT CvxwBaseContainer::GetData5(CvxwEBlock* block, IvxwData** data, BSTR tipDescription, ULONG retryArgument,
                                    const GUID* typeIn, const GUID* typeList, ULONG typeCount, ULONG queryFlag,
                                    ULONG recordAlways, ULONG includeHidden, bool useCache, const tq::wstring& label,
                                    bool ignoresDataGroups, int32_t index)
{
    // The work has three stages: check or replace the data passed in, search the task when there
    // is none, and create one when the active style wants that. On entry *data holds a reference
    // or null; a data that is refused is released before the pointer is reused. The block's input
    // is recorded under the data finally chosen.
    if (!data)
        return E_POINTER;
    const Owner owner = TakeOwner();
    CvxwTask* task = owner.task;
    if (!task) {
        VXW_FAILURE(u"Where is my task.");
        return E_FAIL;
    }
    const GUID type = typeIn ? *typeIn : GUID_NULL;
    const tq::wstring tip = tipDescription ? tq::wstring(tipDescription, SysStringLen(tipDescription)) : tq::wstring();

    bool createMissing = false;
    const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
    if (style)
        createMissing = style->CreatesMissingData() == S_OK;

    // Outside the standalone application a replacement is always looked for. Inside it the
    // preference decides, and its default of 0 means no: a value of 1 gives true, while a missing
    // manager or an unset preference gives false.
    bool autoSelect = true;
    if (task->BelongsToStandaloneApp()) {
        ULONG value = 0;
        GUID application = style ? style->GetApplicationID() : GUID_NULL;
        if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(true)) {
            BSTR name = SysAllocString(u"vxwAutoSelectReplacementData");
            manager->GetPreferenceUInt(&application, &kFrameworkPreferences, name, 0, &value);
            SysFreeString(name);
        }
        autoSelect = value != 0;
    }

    // Does nothing without a block. A null input is a valid argument and records the input's type
    // and options with no data behind it.
    auto record = [&](CvxwEData* input) {
        if (block)
            block->DataIsInput(input, type, ignoresDataGroups, typeCount, typeList, queryFlag != 0, tip, label, index);
    };
    // Refuses the data passed in. The second pass starts with *data null and the cache off, so it
    // goes straight to the search and cannot come back here: the recursion is one level deep. With
    // neither automatic selection nor creation the empty input is recorded, and the answer is S_OK
    // with a null *data.
    auto dropped = [&]() -> HRESULT {
        ReleaseData(data);
        if (autoSelect || createMissing)
            return GetData5(block, data, tipDescription, retryArgument, typeIn, typeList, typeCount, queryFlag,
                            recordAlways, includeHidden, false, tq::wstring(), false, index);
        record(nullptr);
        return S_OK;
    };

    // The counted pointer keeps the data alive after ReleaseData has given back the caller's
    // reference. A data without a task passes this check; one whose task differs is refused.
    CtqComPtr<CvxwEData> given = CvxwEData::FromUnknown(*data);
    if (*data && given && given->m_Task && given->m_Task != task) {
        VXW_ASSERT_EXPR(u"!eData || !eData->GetTask() || eData->GetTask() == m_Task", false,
                        u"Data is from a different task");
        return dropped();
    }
    if (*data && !given) {
        // Not one of the framework's data: nothing a block can take.
        return dropped();
    }

    // The cache may name another data for this block and input. It is consulted on the first pass
    // only, since the pass made by dropped() turns it off. A replacement that is not a framework
    // data is ignored and the given one stays.
    if (useCache && given) {
        const CtqComPtr<IUnknown> replacement =
            task->LookupDataCache(block ? block->GetElementIdentity() : nullptr, given->GetElementIdentity());
        if (replacement) {
            const CtqComPtr<CvxwEData> replaced = CvxwEData::FromUnknown(replacement.get());
            if (replaced) {
                ReleaseData(data);
                *data = AsData(replaced->GetElementIdentity()).Detach();
                given = replaced;
            }
        }
    }

    if (given) {
        // GUID_NULL as the type accepts data of any type. On a mismatch the data's group is asked
        // for a counterpart of the wanted type, so a data outside a group is refused at once.
        if (!IsEqualGUID(type, GUID_NULL) && given->IsOfType(&type) != S_OK) {
            CvxwEData* parent = given->m_DataGroup;
            if (!parent)
                return dropped();
            std::set<GUID> wanted;
            if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(true)) {
                // The manager's lock covers the collection of subclasses only; it is released
                // before the group is searched.
                CtqSingleLock lock(manager->m_Lock);
                manager->CollectSubclasses(type, wanted);
            }
            // The type itself joins its subclasses, so an exact match counts too. If it were
            // already in the set, the insert would change nothing.
            wanted.insert(type);
            CvxwEData* converted = parent->GetTypeAliasedData(wanted, true);
            if (!converted)
                return dropped();
            ReleaseData(data);
            *data = AsData(converted->GetElementIdentity()).Detach();
            given = converted;
        }
        // A replaced or converted data that does not offer the data interface leaves *data null
        // here, although given is set.
        if (!*data)
            return dropped();
        // Without a type there is nothing to validate against, so the data is recorded as it is.
        if (IsEqualGUID(type, GUID_NULL)) {
            record(given.get());
            return S_OK;
        }
        // Validity is judged for a block; without one, the type match above is enough and there is
        // nothing to record.
        if (!block)
            return S_OK;
        CtqComPtr<IvxwEBlock> blockInterface;
        block->GetElementIdentity()->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&blockInterface));
        if (given->IsValidInput(blockInterface.get(), includeHidden) != S_OK)
            return dropped();
        record(given.get());
        return S_OK;
    }

    // No data given: search.
    CtqComPtr<CvxwEData> found;
    // When the block reports missing inputs for this index and automatic selection is off, the
    // search is left out. The creation step below can still supply a data.
    const bool skip = block && block->HasMissingInputs(nullptr, index) && !autoSelect;
    if (!skip) {
        if (IsEqualGUID(type, GUID_NULL))
            VXW_ASSERT_EXPR(u"type != GUID_NULL", false, u"Must have a data type if we do not have a data object");
        // Each flag is set only when the element has an info and its option answers 0. If option A
        // answers 0, includeGroups and includeUserGroups both become 1; if it answers 1, or there
        // is no info, both stay 0.
        uint32_t flagA = 0;
        uint32_t flagB = 0;
        if (owner.element && owner.element->m_Info) {
            flagA = owner.element->m_Info->QueryOptionA() == 0 ? 1 : 0;
            flagB = owner.element->m_Info->QueryOptionB() == 0 ? 1 : 0;
        }
        vxwDataQuery query;
        query.type = type;
        query.subTypes = typeList;
        query.subTypeCount = typeCount;
        query.field36 = 1;
        query.includeHidden = includeHidden;
        query.field48 = 0;
        query.includeGroups = flagA;
        query.recurse = 1;
        query.searchWorkAreaFirst = 1;
        query.field68 = 1;
        query.includeUserGroups = flagA;
        query.requireSubType = queryFlag;
        IvxwEBlock* requester = nullptr;
        // Holds the interface until the search is over, because the query carries a plain pointer
        // to it.
        CtqComPtr<IvxwEBlock> requesterRef;
        if (block && SUCCEEDED(block->GetElementIdentity()->QueryInterface(IID_IvxwEBlock,
                                                                            reinterpret_cast<void**>(&requesterRef))))
            requester = requesterRef.get();
        // The requesting block travels in the reference-data place as the block's interface.
        query.referenceData = reinterpret_cast<IvxwEData*>(requester);
        query.descendUserGroups = 0;
        query.groupsOnly = flagB;
        vxwDataList results;
        results.reserve(10);
        task->FindData(query, results);
        // A copy of the outputs with references of its own, so the loop below does not walk the
        // block's live list.
        std::vector<CtqComPtr<CvxwEData>> outputs;
        if (block)
            outputs = block->CopyOutputs();
        // Takes the first result that is not one of the block's own outputs, so a block does not
        // become its own input. With the results {own output, X, Y}, X is chosen and Y is not
        // looked at. The order FindData gives therefore decides.
        for (const auto& result : results) {
            if (!result)
                continue;
            if (block) {
                bool own = false;
                // A result counts as the block's own when it is an output itself, lies inside an
                // output, or has this block as its top-level owner.
                for (const auto& output : outputs) {
                    uint32_t running = 0;
                    if (output.get() == result.get() || output->FindDataIndex(result.get(), running) ||
                        CvxwEData::GetTopLevelOwner(result.get()) == block) {
                        own = true;
                        break;
                    }
                }
                if (own)
                    continue;
            }
            found = result;
            break;
        }
    }
    // At this point *data is null, because a non-null one was either returned or released above,
    // so the assignment loses no reference.
    if (found)
        *data = AsData(found->GetElementIdentity()).Detach();
    // Creation needs a concrete type, and runs only when the search put nothing into *data.
    if (!*data && createMissing && !IsEqualGUID(type, GUID_NULL)) {
        found = task->DoCreateExternalInputData(type, u"Input");
        if (found)
            *data = AsData(found->GetElementIdentity()).Detach();
    }
    // With recordAlways the input is recorded even when nothing was found; otherwise an empty
    // result leaves the block's inputs alone.
    if (block && (recordAlways || *data))
        record(found.get());
    // Finding nothing is no error: callers must test *data, not the HRESULT.
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// References in plug-in streams

HRESULT CvxwBaseContainer::SerializeData(IvxwData** data, ItqStream* stream, ULONG flags)
{
    if (!data || !stream)
        return E_POINTER;
    const Owner owner = TakeOwner();
    CvxwTask* task = owner.task;
    // Chooses among three stored forms. A style that uses element storage stores an address in
    // snapshots and a GUID elsewhere; any other style, or none, stores a pair of indexes. The
    // forms differ in length, so a stream must be read under the same kind of style and the same
    // snapshot flag as it was written.
    bool identity = false;
    if (task)
        if (const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle())
            identity = style->UsesElementStorage();

    if (identity && (flags & kvxwStreamSnapshot)) {
        if (flags & kvxwStreamReading) {
            CvxwInStream in(stream, nullptr, flags);
            uint64_t address = 0;
            in >> address;
            // The caller's old reference goes before the address is judged, so an address of 0 or
            // a dead one leaves null rather than the former data.
            ReleaseData(data);
            // Only the address of a live framework data is taken; anything else reads as none.
            if (address)
                *data = CvxwEData::FromLiveDataAddress(address).Detach();
        } else {
            // The address is stored in 64 bits whatever the pointer size. No reference goes with
            // it, which is why reading has to check that the data still lives.
            CvxwOutStream out(stream, nullptr, flags);
            out << static_cast<uint64_t>(reinterpret_cast<uintptr_t>(*data));
        }
        return S_OK;
    }
    if (identity) {
        if (flags & kvxwStreamWriting) {
            // Null, or an object that is not a framework data, is written as GUID_NULL, which
            // reads back as no data.
            GUID id = GUID_NULL;
            if (const CtqComPtr<CvxwEData> named = CvxwEData::FromUnknown(*data))
                named->GetDataId(&id);
            CvxwOutStream out(stream, nullptr, flags);
            tqWriteGuid(out, id);
            return S_OK;
        }
        // Released before the version and id checks, so each of the early returns below leaves
        // *data null.
        ReleaseData(data);
        CvxwInStream in(stream, nullptr, flags);
        // For a stream older than 4.8.0 no id is read, and the reference comes back as none.
        if (!in.IsVersionAtLeast(4, 8, 0))
            return S_OK;
        const GUID id = ReadGuidOrNull(in);
        if (IsEqualGUID(id, GUID_NULL) || !task)
            return S_OK;
        // An id that the task no longer knows raises the assertion, yet the call returns S_OK with
        // a null *data, so loading goes on.
        const CtqComPtr<IUnknown> found = task->FindDataById(id);
        VXW_ASSERT_EXPR(u"foundData", found, u"Could not reload data.");
        if (found)
            *data = AsData(found.get()).Detach();
        return S_OK;
    }

    // The list stays null without an active work area; writing then stores -1, -1 and reading
    // yields no data. The list is a plain pointer taken from the area, so area is held until the
    // method ends.
    CvxwBlockList* list = nullptr;
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    if (task && task->GetWorkAreaManager())
        area = task->GetWorkAreaManager()->GetActiveWorkArea();
    if (area)
        list = area->m_BlockList;
    if (flags & kvxwStreamWriting) {
        // The reference is stored as the block's place on the active page and the data's place in
        // that block, both counted from 0: the first data of the third block is written as 2, 0.
        // The pair is valid only while the order of blocks stays the same.
        int32_t blockIndex = -1;
        int32_t dataIndex = -1;
        if (const CtqComPtr<CvxwEData> named = CvxwEData::FromUnknown(*data)) {
            CvxwEBlock* producer = CvxwEData::GetTopLevelOwner(named.get());
            // A producer that is not on the active page has no place to name: none.
            if (producer && list && list->ContainsBlock(producer)) {
                blockIndex = static_cast<int32_t>(list->GetBlockIndex(producer));
                dataIndex = producer->GetDataIndex(named.get());
                // A data the producer does not list turns both numbers into -1, so a half-valid
                // pair is not written.
                if (dataIndex < 0)
                    blockIndex = -1;
            }
            if (blockIndex < 0)
                dataIndex = -1;
        }
        CvxwOutStream out(stream, nullptr, flags);
        out << blockIndex << dataIndex;
        return S_OK;
    }
    ReleaseData(data);
    CvxwInStream in(stream, nullptr, flags);
    int32_t blockIndex = -1;
    int32_t dataIndex = -1;
    in >> blockIndex >> dataIndex;
    // Both numbers have been read by now, so the stream stands behind the pair even when there is
    // no list to look in. Negative values must be turned away before the casts below, which would
    // make huge indexes of them.
    if (blockIndex < 0 || dataIndex < 0 || !list)
        return S_OK;
    // With three blocks the valid indexes are 0 to 2; a stored 3, left from a longer list, gives
    // no data and no error.
    if (static_cast<size_t>(blockIndex) >= list->GetCount())
        return S_OK;
    CvxwEBlock* producer = list->GetBlockFromIndex(static_cast<uint32_t>(blockIndex));
    if (!producer)
        return S_OK;
    if (CvxwEData* found = producer->GetDataFromIndex(static_cast<uint32_t>(dataIndex)))
        *data = AsData(found->GetElementIdentity()).Detach();
    return S_OK;
}

namespace {

// The common step of the element references: writing stores the id; reading lets go of what the
// caller's pointer held and reads the stored id. True when a read id is left to look up.
template <class WriteId>
bool ReferenceStep(IUnknown** object, ItqStream* stream, ULONG flags, WriteId writeId, GUID& id)
{
    // The id is written even when it is GUID_NULL, so reading finds an id to consume in either
    // case. The callback runs only on this path, while *object still holds the caller's object.
    if (flags & kvxwStreamWriting) {
        CvxwOutStream out(stream, nullptr, flags);
        tqWriteGuid(out, writeId());
        return false;
    }
    if (*object) {
        (*object)->Release();
        *object = nullptr;
    }
    CvxwInStream in(stream, nullptr, flags);
    id = ReadGuidOrNull(in);
    // False also means a stored empty reference; the callers then return S_OK with the pointer
    // already null.
    return !IsEqualGUID(id, GUID_NULL);
}

}  // namespace

// Writes a tool as its instance GUID and finds it again through the task's item lookup. A tool
// that cannot be found raises the assertion but still returns S_OK with a null pointer.
HRESULT CvxwBaseContainer::SerializeTool(IUnknown** tool, ItqStream* stream, ULONG flags)
{
    if (!tool || !stream)
        return E_POINTER;
    GUID id = GUID_NULL;
    if (!ReferenceStep(tool, stream, flags, [&] { return InstanceGuidOf(*tool, kToolFramework); }, id))
        return S_OK;
    const Owner owner = TakeOwner();
    CtqComPtr<IUnknown> found;
    if (owner.task)
        if (const CtqComPtr<IvxwTaskItemLookup> lookup = owner.task->GetItemLookup())
            lookup->FindTool(&id, &found);
    VXW_ASSERT_EXPR(u"eTool", found, u"Failed to read in tool.");
    if (found)
        found->QueryInterface(kToolPlugin, reinterpret_cast<void**>(tool));
    return S_OK;
}

// Works like SerializeTool, but the id comes from the task's item lookup and the search is tied to
// a work area. The container's kind is checked before the arguments, so session items and modify
// wizards get E_FAIL even for null pointers.
HRESULT CvxwBaseContainer::SerializeSessionItem(IUnknown** item, ItqStream* stream, ULONG flags)
{
    if (m_Kind == Kind::SessionItem) {
        VXW_FAILURE(u"Session Items cannot serialize other session items.");
        return E_FAIL;
    }
    if (m_Kind == Kind::ModifyWizard) {
        VXW_FAILURE(u"Modify wizards cannot serialize.");
        return E_FAIL;
    }
    if (!item || !stream)
        return E_POINTER;
    GUID id = GUID_NULL;
    // Taken before ReferenceStep, because writing already needs the lookup to translate the item
    // into its instance GUID.
    const Owner owner = TakeOwner();
    const CtqComPtr<IvxwTaskItemLookup> lookup = owner.task ? owner.task->GetItemLookup() : nullptr;
    // The instance GUID is the framework item's own, which only the session items' side knows.
    const auto instanceOf = [&] {
        GUID instance = GUID_NULL;
        if (lookup && *item)
            lookup->GetSessionItemID(*item, &instance);
        return instance;
    };
    if (!ReferenceStep(item, stream, flags, instanceOf, id))
        return S_OK;
    CtqComPtr<IUnknown> found;
    // The item is searched in the work area of the owning element, so a detached container finds
    // none and ends in the assertion below.
    if (owner.task && owner.element) {
        CtqComPtr<IUnknown> workArea;
        owner.element->GetWorkArea(workArea);
        if (lookup)
            lookup->FindSessionItemByID(workArea.get(), &id, &found);
    }
    VXW_ASSERT_EXPR(u"eSessionItem", found, u"Failed to read in session item.");
    if (found)
        found->QueryInterface(kSessionItemPlugin, reinterpret_cast<void**>(item));
    return S_OK;
}

HRESULT CvxwBaseContainer::SerializeOfflineDataGroup(IUnknown** group, ItqStream* stream, ULONG flags)
{
    if (!group || !stream)
        return E_POINTER;
    // The offline groups' ids are read from the group objects once the offline data manager keeps
    // them; no group of this build has one.
    GUID id = GUID_NULL;
    if (ReferenceStep(group, stream, flags, [] { return GUID_NULL; }, id))
        VXW_ASSERT_EXPR(u"*offlineGroup", false, u"Failed to read in offline data group.");
    return S_OK;
}

// ---------------------------------------------------------------------------------------------

HRESULT CvxwBaseContainer::ReportMessage(const GUID* source, ULONG code, const vxwMsgInfo* message)
{
    if (!message)
        return E_POINTER;
    const Owner owner = TakeOwner();
    if (!owner.element)
        return E_UNEXPECTED;
    // Only the fields within the caller's size are taken; the others keep their defaults.
    vxwMsgInfo copy{};
    // The defaults stand for fields a shorter record lacks: a caller whose record ends after the
    // message keeps context 0, a null caption and severity 1.
    copy.cbSize = kvxwFullRecordSize;
    copy.severity = 1;
    const DWORD size = message->cbSize < kvxwFullRecordSize ? message->cbSize : kvxwFullRecordSize;
    // A field is copied only when its last byte lies within the caller's size, so memory behind a
    // short record is not read.
    if (size >= offsetof(vxwMsgInfo, kind) + sizeof(DWORD))
        copy.kind = message->kind;
    if (size >= offsetof(vxwMsgInfo, message) + sizeof(BSTR))
        copy.message = message->message;
    if (size >= offsetof(vxwMsgInfo, context) + sizeof(DWORD))
        copy.context = message->context;
    if (size >= offsetof(vxwMsgInfo, caption) + sizeof(BSTR))
        copy.caption = message->caption;
    if (size >= kvxwFullRecordSize)
        copy.severity = message->severity;
    const bool fullRecord = message->cbSize >= kvxwFullRecordSize;
    CvxwTask* task = owner.task;
    // Leaves before the texts are duplicated, so there is nothing to free on this path.
    if (!task)
        return S_OK;
    // The report completes the texts in the copy; the caller's texts stay the caller's.
    copy.message = copy.message ? SysAllocStringLen(copy.message, SysStringLen(copy.message)) : nullptr;
    copy.caption = copy.caption ? SysAllocStringLen(copy.caption, SysStringLen(copy.caption)) : nullptr;
    // The report sees the caller's own size for a short record and kvxwFullRecordSize for a longer
    // one, so it can tell which fields were really supplied.
    copy.cbSize = fullRecord ? kvxwFullRecordSize : size;
    task->ReportMsgInfo(source, static_cast<HRESULT>(code), &copy);

    CtqComPtr<IUnknown> workArea;
    owner.element->GetWorkArea(workArea);
    // The engine stays null when there is no work area or it does not offer the engine owner
    // interface; that counts as not executing, and the hint may be sent.
    IvxwBlockEngine* engine = nullptr;
    if (workArea) {
        CtqComPtr<IvxwEngineOwner> engineOwner;
        if (SUCCEEDED(workArea->QueryInterface(tq::uuidof<IvxwEngineOwner>(), reinterpret_cast<void**>(&engineOwner))) &&
            engineOwner)
            engine = engineOwner->GetBlockEngine();
    }
    const bool executing = engine && engine->IsExecuting();
    // While blocks execute or the task is persisting, the message is still reported above, but no
    // update hint goes out.
    if (!executing && task->IsNotPersisting()) {
        CtqComPtr<CvxwUpdateHint> hint;
        hint.Attach(tqCreateObject<CvxwUpdateHint>());
        if (hint) {
            // The message change travels in the hint's error-state fields; a hint not marked
            // changed is never delivered.
            hint->m_Changed = true;
            hint->m_ErrorStateChanged = true;
            hint->m_ErrorId = source ? *source : GUID_NULL;
            hint->m_ErrorCode = code;
            // The hint gets text copies of its own, because the ones in copy are freed at the end
            // of this method.
            hint->m_ErrorMessage.cbSize = kvxwFullRecordSize;
            hint->m_ErrorMessage.kind = copy.kind;
            hint->m_ErrorMessage.message = copy.message ? SysAllocString(copy.message) : nullptr;
            hint->m_ErrorMessage.context = copy.context;
            // The caption and severity reach the hint only from a full record. A shorter record
            // that does include a caption passes it to the report above but not to the hint.
            hint->m_ErrorMessage.caption = fullRecord && copy.caption ? SysAllocString(copy.caption) : nullptr;
            hint->m_ErrorMessage.severity = fullRecord ? copy.severity : 1;
            task->DispatchUpdateHint(hint.get());
        }
    }
    // Frees the pointers copy holds now, after the report may have completed them. SysFreeString
    // accepts null, so absent texts need no test.
    SysFreeString(copy.message);
    SysFreeString(copy.caption);
    return S_OK;
}

// Without a task the answer is S_OK with a null array and a count of 0. A null type searches with
// GUID_NULL.
HRESULT CvxwBaseContainer::GetDataOfType(const GUID* type, IvxwData*** data, ULONG* count)
{
    if (!data || !count)
        return E_POINTER;
    *data = nullptr;
    *count = 0;
    const Owner owner = TakeOwner();
    if (!owner.task)
        return S_OK;
    vxwDataQuery query;
    query.type = type ? *type : GUID_NULL;
    vxwDataList results;
    owner.task->FindData(query, results);
    std::vector<CtqComPtr<IvxwData>> out;
    // A null result keeps its place as a null entry, so callers must be ready for null elements in
    // the array.
    for (const auto& result : results)
        out.push_back(result ? AsData(result->GetElementIdentity()) : CtqComPtr<IvxwData>());
    // These are borrowed pointers; out holds the references and must outlive the copy into the
    // array.
    std::vector<IvxwData*> raw;
    for (const auto& entry : out)
        raw.push_back(entry.get());
    CopyToCoTaskMemArray<IvxwData>(raw, data, count);
    return S_OK;
}

// The name pointer is nulled before the other checks, so a failure there leaves no stale string.
// An object that is not a framework data gives E_INVALIDARG, a detached container E_FAIL.
HRESULT CvxwBaseContainer::GetDataName(IvxwData* data, BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    if (!data)
        return E_POINTER;
    const Owner owner = TakeOwner();
    if (!owner.task)
        return E_FAIL;
    const CtqComPtr<CvxwEData> named = CvxwEData::FromUnknown(data);
    if (!named)
        return E_INVALIDARG;
    return named->GetName(name);
}

// The copy is made by sending the data through a stream. A null or foreign source and a failed
// copy both end in E_FAIL with *copy null; on success the final query gives the caller its
// reference.
HRESULT CvxwBaseContainer::CopyData(IvxwData* source, IvxwData** copy)
{
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    const Owner owner = TakeOwner();
    if (!owner.task)
        return E_FAIL;
    const CtqComPtr<CvxwEData> data = CvxwEData::FromUnknown(source);
    const CtqComPtr<CvxwEData> made = data ? owner.task->CopyElementViaStream(data.get()) : CtqComPtr<CvxwEData>();
    if (!made)
        return E_FAIL;
    return made->GetElementIdentity()->QueryInterface(tq::uuidof<IvxwData>(), reinterpret_cast<void**>(copy));
}

HRESULT CvxwBaseContainer::CreateSessionItemCompare(const GUID* type, IUnknown** compare)
{
    if (!compare)
        return E_POINTER;
    *compare = nullptr;
    if (!type)
        return E_FAIL;
    const Owner owner = TakeOwner();
    CTQComObject<CvxwESessionItemCompare>* element = nullptr;
    // Exceptions must not leave this interface method, so the failures thrown below are caught
    // here and turned into E_FAIL after clean-up.
    try {
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
        CvxwESessionItemInfo* info =
            manager ? dynamic_cast<CvxwESessionItemInfo*>(manager->GetInfoByType(*type, false, false)) : nullptr;
        if (!info)
            return E_FAIL;
        HRESULT hr = CTQComObject<CvxwESessionItemCompare>::CreateInstance(&element);
        if (FAILED(hr))
            tq::ThrowHr(hr);
        // This is the method's own reference. The query below adds the caller's, so the Release on
        // success leaves the object with the caller, while the Release after the catch drops the
        // element.
        element->AddRef();
        // Made without the manager's lock: the plug-in's code runs in CreateCompare.
        IUnknown* inner = nullptr;
        hr = info->CreateCompare(element->GetUnknown(), &inner);
        // A failing CreateCompare may still have handed out an object; the element does not own it
        // yet, so it is released here.
        if (FAILED(hr)) {
            if (inner)
                inner->Release();
            tq::ThrowHr(hr);
        }
        // Success without an object is treated as a failure, so Init is not given a null pointer.
        if (!inner)
            tq::ThrowHr(E_NOINTERFACE);
        // The element owns the plug-in object from here on, also when Init refuses it.
        element->Init(inner, info, owner.task);
        hr = element->GetUnknown()->QueryInterface(IID_IvxwSessionItemCompare, reinterpret_cast<void**>(compare));
        if (FAILED(hr) || !*compare)
            tq::ThrowHr(E_NOINTERFACE);
        element->GetUnknown()->Release();
        return S_OK;
    } catch (...) {
        // Every failure on the way answers alike.
    }
    if (*compare) {
        (*compare)->Release();
        *compare = nullptr;
    }
    // Released, not deleted: the plug-in object may hold a reference by now.
    if (element)
        element->GetUnknown()->Release();
    return E_FAIL;
}

// The kind decides how the name is stored: blocks take it raw, tools as a user name, and the
// remaining kinds as a description set through the task. A null name counts as empty in each case.
HRESULT CvxwBaseContainer::SetElementName(BSTR name)
{
    if (m_Kind == Kind::Style || m_Kind == Kind::ModifyWizard)
        return E_NOTIMPL;
    const Owner owner = TakeOwner();
    if (!owner.element)
        return E_UNEXPECTED;
    switch (m_Kind) {
    case Kind::Block:
        owner.element->SetNameRaw(name ? name : u"");
        return S_OK;
    case Kind::Tool:
        owner.element->SetUserName(name ? name : u"");
        return S_OK;
    case Kind::Style:
    case Kind::ModifyWizard:
        return E_NOTIMPL;
    default:
        break;
    }
    // Without a task there is no modification to open, so the name goes straight to the element.
    if (!owner.task)
        return owner.element->SetUserName(name ? name : u"");
    // The description is changed between DoModifyEnter and DoModifyExit. When entering is refused,
    // the method returns before changing anything, and no exit is due.
    if (!owner.task->DoModifyEnter(true, true, INFINITE, false, true, true, 0, true))
        return 0x80040101;
    owner.task->DoSetDescription(static_cast<IvxwTaskElement*>(owner.element),
                                 name ? tq::wstring(name, SysStringLen(name)) : tq::wstring(), true);
    owner.task->DoModifyExit(0, 0, true);
    return S_OK;
}

// Gives the two GUIDs under which preferences are kept: the active style's application and the
// element's registered type. False leaves both arguments untouched. True may still come with
// GUID_NULL in either one, when there is no style or no info.
bool CvxwBaseContainer::PreferenceKeys(GUID& application, GUID& group)
{
    const Owner owner = TakeOwner();
    if (!owner.element)
        return false;
    application = GUID_NULL;
    if (owner.task)
        if (const CtqComPtr<CvxwEStyle> style = owner.task->GetActiveStyle())
            application = style->GetApplicationID();
    group = owner.element->m_Info ? owner.element->m_Info->m_Type : GUID_NULL;
    return true;
}
