// Editing a task's blocks: inserting a block of a registered type (from its type, a user's own
// step or a stored block), putting it into the active block list and making a block current.
// The insertion is not undoable yet: it puts the block straight into the list; its undo action
// comes with the task's editing commands.
#include <Task/Model/Task.h>

#include <memory>

#include <tq/hresult.h>
#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Core/Language.h>
#include <Task/Data/EData.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/EBlockletInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Plugins/UserDefinedBlockInfo.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr GUID kInsertErrorSource = {0xA679E785, 0xF482, 0x4EE5, {0xB6, 0xD3, 0x4C, 0xE6, 0x09, 0xED, 0x5B, 0x68}};
constexpr UINT kInsertTransactionText = 544;
constexpr UINT kInsertFailureText = 76;
constexpr HRESULT kInsertCrash = static_cast<HRESULT>(0x80040103);
// The reader's flags for a stored block: reading, as a new copy; from another task its ids are
// made anew too.
constexpr DWORD kInsertReadFlags = kvxwStreamReading | kvxwStreamNewCopy;
constexpr DWORD kInsertFromAnotherTask = 0x20;

}  // namespace

bool CvxwTask::DoInsertBlock(const uint32_t* typeIndex, const GUID* type, ItqStream* stream, ULONG_PTR context,
                             CvxwEBlock* const* predecessor, bool makeCurrent, CvxwEBlock** block, HRESULT* result)
{
    (void)context;
    if (block)
        *block = nullptr;
    if (result)
        *result = S_OK;
    CvxwActionTransaction transaction(this, vxwLoadResourceString(kInsertTransactionText));
    // The block being inserted is forgotten on every way out, before the transaction is closed.
    struct ForgetInserted {
        CvxwTask* task;
        ~ForgetInserted() { task->m_BlockBeingInserted = nullptr; }
    } forget{this};
    try {
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
        if (!manager)
            throw E_FAIL;
        CvxwEBaseInfo* info = nullptr;
        if (typeIndex)
            info = manager->GetInfo(*typeIndex);
        else if (type && !IsEqualGUID(*type, GUID_NULL))
            info = manager->GetInfoByType(*type, false, false);

        CtqComPtr<ItqStream> stored(stream);
        tq::wstring storedName;
        bool named = false;
        if (auto* step = dynamic_cast<CvxwUserDefinedBlockInfo*>(info)) {
            step->LoadMyStepData();
            stored = step->CurrentData();
            BSTR name = nullptr;
            if (SUCCEEDED(step->GetName(&name)) && name)
                storedName = name;
            SysFreeString(name);
            named = true;
            if (!stored)
                throw E_FAIL;
            CtqStreamBase::RewindAll(stored.get());
            info = nullptr;  // the stored block names its own type
        } else if (dynamic_cast<CvxwEBlockletInfo*>(info)) {
            // A blocklet is no block: it is attached to one (AddBlocklet), never inserted.
            throw E_INVALIDARG;
        }

        // A stored block begins with the task it was copied from and its type.
        std::unique_ptr<CvxwInStream> in;
        if (stored) {
            GUID sourceTask = GUID_NULL;
            GUID storedType = GUID_NULL;
            in.reset(new CvxwInStream(stored.get(), nullptr, kInsertReadFlags));
            *in >> sourceTask >> storedType;
            CvxwEBaseInfo* found = manager->GetInfoByType(storedType, false, false);
            if (!found)
                return false;  // a type no plug-in registered ends the insertion quietly
            if (dynamic_cast<CvxwEBlockletInfo*>(found))
                throw E_NOTIMPL;
            if (!info)
                info = found;
            if (!IsEqualGUID(sourceTask, m_TaskGuid))
                in->SetFlags(kInsertReadFlags | kInsertFromAnotherTask);
            if (predecessor && *predecessor)
                in->SetInsertionPoint((*predecessor)->GetElementIdentity());
        }
        auto* blockType = dynamic_cast<CvxwEBlockInfo*>(info);
        if (!blockType)
            throw E_FAIL;

        const CtqComPtr<CTQComObject<CvxwWorkArea>> area = m_WorkAreaManager->GetActiveWorkArea();
        if (!area)
            throw E_FAIL;
        const CtqComPtr<CTQComObject<CvxwEBlock>> made = vxwRunCreateBlockJob(blockType, area.get());
        if (!made)
            throw E_FAIL;
        m_BlockBeingInserted = made.get();
        if (in) {
            const HRESULT read = made->Read(*in);
            if (FAILED(read))
                throw read;
        }
        if (named)
            made->SetNameRaw(storedName.c_str());

        CvxwEBlock* after = nullptr;
        if (predecessor) {
            after = *predecessor;
        } else {
            CtqSingleLock lock(m_WorkAreaManager->m_Lock);
            after = area->m_ActiveBlock;
        }
        AddBlock(made.get(), after, false);
        if (makeCurrent)
            InternalMakeCurrentBlock(made.get());
        if (block) {
            *block = made.get();
            made->AddRef();
        }
        return true;
    } catch (HRESULT code) {
        if (result)
            *result = code;
        if (code < 0) {
            tq::wstring message = vxwLoadResourceString(kInsertFailureText);
            tq::wstring caption;
            ReportError(&kInsertErrorSource, code, 5, message, 0, caption, 1, true);
        }
    } catch (const CtqStreamException&) {
        if (result)
            *result = kInsertCrash;
        VXW_TRACE(u"Failure creating block/blocklet.");
        tq::wstring message = vxwLoadResourceString(kInsertFailureText);
        tq::wstring caption;
        ReportError(&kInsertErrorSource, kInsertCrash, 5, message, 0, caption, 1, true);
    }
    return false;
}

void CvxwTask::AddBlock(CvxwEBlock* block, CvxwEBlock* predecessor, bool reAdd)
{
    VXW_ASSERT(InCommand(), u"Can't add a block without being in a command.");
    VXW_ASSERT_EXPR(u"block", block != nullptr, u"Attempting to add NULL block.");
    CvxwWorkArea* area = GetActiveWorkAreaObject();
    if (!block || !area)
        return;
    area->m_BlockList->Insert(predecessor, block);
    block->NotifyBlockChanged2(0, reAdd ? 2 : 0, 0);
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    for (const CtqComPtr<CvxwEData>& output : block->CopyOutputs())
        output->NotifyDataAdded(hint.get(), false);
    SendUpdateHint(hint.get());
}

bool CvxwTask::InternalMakeCurrentBlock(CvxwEBlock* block)
{
    const CtqComPtr<CTQComObject<CvxwWorkArea>> area = m_WorkAreaManager->GetActiveWorkArea();
    if (!area)
        return block != nullptr;
    {
        CtqSingleLock lock(m_WorkAreaManager->m_Lock);
        if (area->m_ActiveBlock == block)
            return false;
    }
    VXW_ASSERT_EXPR(u"!block || block->m_WorkArea == *activeWorkArea", !block || block->m_WorkArea == area.get(),
                    u"Trying to make block current that is not in this work area.");
    const bool listed = !block || area->m_BlockList->ContainsBlock(block);
    VXW_ASSERT_EXPR(u"!block || GetCurrentBlockList()->ContainsBlock(block)", listed,
                    u"Current block not found in block list.");
    if (!listed)
        return true;
    {
        CtqSingleLock lock(m_WorkAreaManager->m_Lock);
        area->SetActiveBlock(block);
    }
    NotifyHostChanged(0x400);
    return true;
}

HRESULT CvxwTask::InsertBlock(const GUID* type, ULONG_PTR context, IvxwEBlock* predecessor, int makeCurrent,
                              IvxwEBlock** block)
{
    if (block)
        *block = nullptr;
    if (!DoModifyEnter(true, true, 250, false, true, true, 0, true))
        return 0x80040101;
    const CtqComPtr<CvxwEBlock> after = CvxwEBlock::FromUnknown(predecessor);
    CvxwEBlock* const afterBlock = after.get();
    CvxwEBlock* made = nullptr;
    HRESULT created = S_OK;
    const bool inserted =
        DoInsertBlock(nullptr, type, nullptr, context, &afterBlock, makeCurrent != 0, &made, &created);
    DoModifyExit(4, 1024, true);
    if (!inserted)
        return S_FALSE;
    if (block && made)
        *block = static_cast<IvxwEBlock*>(made);
    else if (made)
        static_cast<IvxwEBlock*>(made)->Release();
    return created;
}
