// Dragging blocks, data and caller records out of a task, and the drop of blocks onto a task: a
// copy through the block stream, or a move inside the task together with the blocks the dragged
// one controls as a loop.
//
// The drop data carries the address of the drag object. It is used only when it is one of this
// process's live drag objects (Task/Model/DragSources.h), so a storage in the block format that
// another program offers never reaches memory through a value it wrote. Whatever fails during a
// drop answers effect 0: the source deletes a moved block only when the target really took it.
#include <Task/Model/Task.h>

#include <memory>
#include <vector>

#include <ole2.h>
#include <tq/hresult.h>
#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>
#include <tqtransfer/tqtransfer.h>
#include <Task/Core/Language.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/DropData.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Styles/EStyle.h>
#include <Utility/vxwDiagnostics.h>

using vxwTaskDetail::kLockNotObtained;

namespace {

constexpr DWORD kAllEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
constexpr UINT kDropTransactionText = 554;
constexpr DWORD kBlockStreamFlags = 0x12;
constexpr DWORD kExitReasons = 4;
constexpr DWORD kStructureChanged = 0x400;

// The drag and drop entry: 250 ms, validated, the error state reset, waiting for the engine,
// re-entrant, keyboard input let through.
bool EnterDragLock(CvxwTask& task)
{
    return task.DoModifyEnter(true, true, 250, false, true, true, 0, true);
}

// Leaves the task lock when the scope ends.
class LockExit {
public:
    LockExit(CvxwTask& task, DWORD hostFlags) : m_Task(task), m_HostFlags(hostFlags) {}
    ~LockExit() { m_Task.DoModifyExit(kExitReasons, m_HostFlags, true); }
    LockExit(const LockExit&) = delete;
    LockExit& operator=(const LockExit&) = delete;

private:
    CvxwTask& m_Task;
    DWORD m_HostFlags;
};

// The task's dragging flag, taken when free and cleared on every way out; a drag that finds it
// taken is refused.
class DraggingFlag {
public:
    explicit DraggingFlag(CvxwTask& task) : m_Task(task)
    {
        bool expected = false;
        m_Taken = m_Task.m_Dragging.compare_exchange_strong(expected, true);
    }
    ~DraggingFlag()
    {
        if (m_Taken)
            m_Task.m_Dragging.store(false);
    }
    DraggingFlag(const DraggingFlag&) = delete;
    DraggingFlag& operator=(const DraggingFlag&) = delete;
    bool Taken() const { return m_Taken; }

private:
    CvxwTask& m_Task;
    bool m_Taken = false;
};

// Empties the drag object (which also ends its life as a live drag object) on every way out.
struct ClearedAfterDrag {
    CvxwDropData* data;
    ~ClearedAfterDrag() { data->ClearLists(); }
};

// Steps 3 to 5 of every drag: the drag object made and filled, the drag loop run with the task as
// source and all three effects, the object emptied and released. The effect the drag ended with.
template <class Fill>
DWORD RunDragLoop(CvxwTask& task, Fill&& fill)
{
    CtqComPtr<CTQComObject<CvxwDropData>> data;
    data.Attach(tqCreateObject<CvxwDropData>());
    ClearedAfterDrag cleared{data.get()};
    fill(*data);
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT hr =
        DoDragDrop(static_cast<IDataObject*>(data.get()), static_cast<IDropSource*>(&task), kAllEffects, &effect);
    return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

// Runs a drag body; what it throws becomes the result.
template <class Body>
HRESULT GuardedDrag(Body&& body, DWORD* effect) noexcept
{
    try {
        return body();
    } catch (HRESULT hr) {
        if (effect)
            *effect = DROPEFFECT_NONE;
        return FAILED(hr) ? hr : E_FAIL;
    } catch (...) {
        if (effect)
            *effect = DROPEFFECT_NONE;
        return E_FAIL;
    }
}

// The drag object whose address the data object's storage carries, when it is a live drag object
// of this process; null for anything else (no storage, a short stream, an unknown address).
CtqComPtr<CvxwDropData> ReadDragRecord(CvxwTask& task, IUnknown* object)
{
    CtqComPtr<CvxwDropData> record;
    CtqComPtr<IDataObject> data;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(&data))) || !data)
        return record;
    const CtqComPtr<CvxwEStyle> style = task.GetActiveStyle();
    if (!style)
        return record;
    const std::vector<CvxwEStyle::ClipboardFormat> formats = style->GetClipboardFormats();
    if (formats.empty())
        return record;
    FORMATETC format = {static_cast<CLIPFORMAT>(formats[0].format), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
    STGMEDIUM medium = {};
    const HRESULT got = data->GetData(&format, &medium);
    VXW_ASSERT(SUCCEEDED(got), u"Failed to get data from data object.");
    if (FAILED(got))
        return record;
    if (medium.tymed != TYMED_ISTORAGE || !medium.pstg) {
        ReleaseStgMedium(&medium);
        return record;
    }
    IStorage* storage = medium.pstg;
    storage->AddRef();
    ReleaseStgMedium(&medium);
    CtqHGlobalStorage held(storage);
    IStream* contents = held.GetContentsStream();
    uint64_t address = 0;
    ULONG read = 0;
    if (!contents || FAILED(contents->Read(&address, sizeof address, &read)) || read != sizeof address || !address)
        return record;
    // Looked up before anything is read through it; the registry hands out a reference.
    const CtqComPtr<IvxwDragSource> live =
        vxwFindDragSource(reinterpret_cast<const void*>(static_cast<uintptr_t>(address)));
    if (live)
        record = CvxwDropData::FromUnknown(live.get());
    return record;
}

}  // namespace

// ---- drags

HRESULT CvxwTask::DragBlock(CvxwEBlock* block, DWORD* effect)
{
    if (effect)
        *effect = DROPEFFECT_NONE;
    if (!block)
        return E_POINTER;
    DraggingFlag flag(*this);
    if (!flag.Taken())
        return S_FALSE;
    if (!m_AllowModificationWhileExecuting) {
        IvxwBlockEngine* engine = GetActiveExecutionEngine();
        if ((engine && (engine->IsTaskReserved() || engine->IsExecuting())) || InCommand())
            return S_FALSE;
    }
    return GuardedDrag(
        [&] {
            const DWORD done = RunDragLoop(*this, [&](CvxwDropData& data) { data.InitForBlock(this, block); });
            if (effect)
                *effect = done;
            return S_OK;
        },
        effect);
}

HRESULT CvxwTask::DragBlock2(CvxwEBlock* given, DWORD* effect)
{
    if (effect)
        *effect = DROPEFFECT_NONE;
    if (!given)
        return E_POINTER;
    DraggingFlag flag(*this);
    if (!flag.Taken() || !IsIdle(true))
        return S_FALSE;
    // The drag starts only when no command holds the task at this moment.
    if (!EnterDragLock(*this))
        return kLockNotObtained;
    DoModifyExit(kExitReasons, 0, true);
    const CtqComPtr<CvxwEBlock> block(given);
    return GuardedDrag(
        [&] {
            const DWORD done = RunDragLoop(*this, [&](CvxwDropData& data) { data.InitForMoveBlock(this, block.get()); });
            if (effect)
                *effect = done;
            if ((done & DROPEFFECT_MOVE) && EnterDragLock(*this)) {
                LockExit exit(*this, kStructureChanged);
                CvxwBlockList* list = GetCurrentBlockList();
                if (list && list->ContainsBlock(block.get())) {
                    VXW_TRACE(u"Drag block was moved to another task, deleting block.");
                    DoDeleteBlock(block.get());
                }
            }
            return S_OK;
        },
        effect);
}

HRESULT CvxwTask::DragData(IUnknown* data, DWORD* effect)
{
    if (effect)
        *effect = DROPEFFECT_NONE;
    if (!data)
        return E_POINTER;
    DraggingFlag flag(*this);
    if (!flag.Taken() || !IsIdle(true))
        return S_FALSE;
    return GuardedDrag(
        [&] {
            IUnknown* const items[] = {data};
            const DWORD done = RunDragLoop(*this, [&](CvxwDropData& object) { object.InitForItems(this, items, 1); });
            if (effect)
                *effect = done;
            return S_OK;
        },
        effect);
}

HRESULT CvxwTask::DragRecord(const BYTE* record, DWORD* effect)
{
    if (effect)
        *effect = DROPEFFECT_NONE;
    if (!record)
        return E_POINTER;
    DraggingFlag flag(*this);
    if (!flag.Taken() || !IsIdle(true))
        return S_FALSE;
    return GuardedDrag(
        [&] {
            const DWORD done = RunDragLoop(*this, [&](CvxwDropData& data) { data.InitForRecord(this, record); });
            if (effect)
                *effect = done;
            return S_OK;
        },
        effect);
}

// ---- IDropSource

STDMETHODIMP CvxwTask::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    if (escapePressed)
        return DRAGDROP_S_CANCEL;
    if (!(keyState & (MK_LBUTTON | MK_RBUTTON)))
        return DRAGDROP_S_DROP;
    return S_OK;
}

STDMETHODIMP CvxwTask::GiveFeedback(DWORD)
{
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

// ---- drops

HRESULT CvxwTask::FinishDragDropDrop(IUnknown* object, CvxwEBlock* target, DWORD* effect)
{
    if (!effect)
        return E_POINTER;
    if (m_OfflineDataManager) {
        CtqComPtr<IDataObject> data;
        if (object && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(&data))) && data) {
            ULONG dropped = 0;
            if (m_OfflineDataManager->FinishDragDropDrop(data.get(), 0, &dropped) == S_OK)
                return S_OK;
        }
    }
    return FinishDragDropDrop2(object, nullptr, target, effect);
}

HRESULT CvxwTask::FinishDragDropDrop2(IUnknown* object, CvxwEBlock* loopController, CvxwEBlock* target, DWORD* effect)
{
    if (!effect)
        return E_POINTER;
    const DWORD asked = *effect;
    // Until the drop has taken the block, the source must not delete it.
    *effect = DROPEFFECT_NONE;
    if (!EnterDragLock(*this))
        return kLockNotObtained;
    LockExit exit(*this, kStructureChanged);
    try {
        const CtqComPtr<CvxwDropData> record = ReadDragRecord(*this, object);
        if (!record || !record->m_MoveBlock)
            return S_FALSE;
        const CtqComPtr<CvxwEBlock> dragged = record->m_MoveBlock;
        const CtqComPtr<CvxwTask> source = record->m_SourceTask;
        const bool sameTask = source.get() == this;
        CvxwActionTransaction transaction(this, vxwLoadResourceString(kDropTransactionText));
        if (!sameTask || !(asked & DROPEFFECT_MOVE)) {
            if (!source)
                return S_FALSE;
            // A copy through the block stream: the source's GUID, the block's type, the block.
            CtqComPtr<CtqMemoryStream> stream;
            source->WriteBlockClipboardStream(stream, dragged.get(), kBlockStreamFlags);
            CtqStreamBase::RewindAll(stream.get());
            CvxwEBlock* const after = target;
            CvxwEBlock* made = nullptr;
            HRESULT inserted = S_OK;
            DoInsertBlock(nullptr, nullptr, stream.get(), 0, &after, true, &made, &inserted);
            CtqComPtr<CvxwEBlock> copy;
            copy.Attach(made);
            if (!copy) {
                transaction.Close();
                return S_FALSE;
            }
            // Recorded inside the drop's undo entry.
            if (loopController)
                DoSetLoopController(copy.get(), loopController);
            *effect = asked;
        } else {
            CvxwBlockList* list = GetCurrentBlockList();
            // A block of another work area, or a target outside the list, is nothing to move here.
            if (!list || !list->ContainsBlock(dragged.get()) || (target && !list->ContainsBlock(target)))
                return S_FALSE;
            CvxwTransactionBlockLock draggedLock(this, dragged.get());
            CvxwEBlock* const predecessor = list->GetPreviousBlock(dragged.get());
            const bool stays = target == dragged.get() || predecessor == target ||
                               (target && target->IsLoopControlledBy(dragged.get()));
            if (!stays) {
                // The group in list order, from a copy of the list taken under its lock.
                std::vector<CtqComPtr<CvxwEBlock>> group;
                std::vector<CvxwEBlock*> order;
                {
                    CtqSingleLock lock(*list);
                    for (const auto& block : list->m_Blocks) {
                        order.push_back(block.get());
                        if (block.get() == dragged.get() || block->IsLoopControlledBy(dragged.get()))
                            group.push_back(block);
                    }
                }
                const auto indexOf = [&](CvxwEBlock* block) {
                    for (size_t i = 0; i < order.size(); ++i)
                        if (order[i] == block)
                            return i;
                    return order.size();
                };
                const bool forward = !target ? false : (!predecessor || indexOf(target) >= indexOf(predecessor));
                std::vector<std::unique_ptr<CvxwTransactionBlockLock>> locks;
                for (const auto& block : group)
                    locks.push_back(std::make_unique<CvxwTransactionBlockLock>(this, block.get()));
                if (forward) {
                    // Each to the target position; taken from the last, so they keep their order.
                    for (auto it = group.rbegin(); it != group.rend(); ++it)
                        DoMoveBlock(it->get(), target);
                } else {
                    CvxwEBlock* place = target;
                    for (const auto& block : group) {
                        DoMoveBlock(block.get(), place);
                        place = block.get();
                    }
                }
            }
            // As for a copy: recorded inside the drop's undo entry.
            if (dragged->m_LoopController != loopController)
                DoSetLoopController(dragged.get(), loopController);
        }
        // A move inside the task is done here; the source must not delete anything.
        if (sameTask)
            *effect = DROPEFFECT_NONE;
        transaction.Close();
        return S_OK;
    } catch (...) {
        VXW_FAILURE(u"Crash while dropping block.");
        *effect = DROPEFFECT_NONE;
        return E_FAIL;
    }
}
