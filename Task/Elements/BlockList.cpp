// The block list: its order, its lookups and its stream.
#include <Task/Elements/BlockList.h>

#include <algorithm>
#include <string>

#include <tq/hresult.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Core/Language.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/PackageInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

// The error source of the task's own reports.
constexpr GUID kTaskErrorSource = {0xA679E785, 0xF482, 0x4EE5, {0xB6, 0xD3, 0x4C, 0xE6, 0x09, 0xED, 0x5B, 0x68}};

// The least a stored block takes in the list's stream: its type GUID.
constexpr ULONGLONG kMinStoredBlock = 16;

// The stream flag that asks for no progress hints while reading.
constexpr DWORD kNoProgressHints = 0x40;

tq::wstring ChildName(int32_t index)
{
    const std::string digits = std::to_string(index);
    return tq::wstring(u"vxwBlock:") + tq::wstring(digits.begin(), digits.end());
}

tq::wstring TypeName(CvxwEBlockInfo* info)
{
    return info ? info->GetDisplayName() : tq::wstring();
}

void ReportToTask(CvxwTask* task, HRESULT code, UINT resource, const tq::wstring& first, const tq::wstring& second = {})
{
    if (!task)
        return;
    tq::wstring message = tqFormatResourceString(g_ResourceModule.load(), resource, first.c_str(), second.c_str());
    tq::wstring caption;
    task->ReportError(&kTaskErrorSource, code, 5, message, 0, caption, 1, true);
}

}  // namespace

CvxwBlockList::~CvxwBlockList()
{
    Clear();
}

std::vector<CtqComPtr<CvxwEBlock>> CvxwBlockList::Snapshot()
{
    CtqSingleLock lock(*this);
    return std::vector<CtqComPtr<CvxwEBlock>>(m_Blocks.begin(), m_Blocks.end());
}

CvxwBlockList::Blocks& CvxwBlockList::AccessList(bool check)
{
    if (check && m_Task && vxwCheckAssertLevel(1) == 0) {
        uint32_t self = 0;
        vxwGetCurrentThreadID(&self);
        uint32_t owner = 0;
        {
            CtqSingleLock guard(m_Task->m_LockGuard);
            owner = m_Task->m_CurrentCommandThread;
        }
        VXW_ASSERT_EXPR(u"IsTaskLocked()", owner == self, u"Cannot access list when task is not locked.");
    }
    return m_Blocks;
}

void CvxwBlockList::Insert(CvxwEBlock* after, CvxwEBlock* block)
{
    CtqSingleLock lock(*this);
    VXW_ASSERT_EXPR(u"insert", block != nullptr, u"Cannot insert NULL block");
    if (!block)
        return;
    // A second entry would stay listed after an erase and be written twice.
    const bool listed = std::any_of(m_Blocks.begin(), m_Blocks.end(),
                                    [&](const CtqComPtr<CvxwEBlock>& entry) { return entry.get() == block; });
    VXW_ASSERT_EXPR(u"FindListEntry(insert) == m_Blocks.end()", !listed, u"Block already inserted");
    if (listed)
        return;
    Blocks::iterator at = m_Blocks.begin();
    if (after) {
        const auto found = std::find_if(m_Blocks.begin(), m_Blocks.end(),
                                        [&](const CtqComPtr<CvxwEBlock>& entry) { return entry.get() == after; });
        if (found != m_Blocks.end())
            at = std::next(found);
        else
            VXW_FAILURE(u"Insert After block not found in list");
    }
    m_Blocks.insert(at, CtqComPtr<CvxwEBlock>(block));
}

void CvxwBlockList::Erase(CvxwEBlock* block)
{
    CtqComPtr<CvxwEBlock> removed;
    CtqSingleLock lock(*this);
    const auto it = Find(block);
    VXW_ASSERT_EXPR(u"it != m_Blocks.end()", it != m_Blocks.end(), u"Block not found");
    if (it == m_Blocks.end())
        return;
    removed = *it;
    m_Blocks.erase(it);
}

void CvxwBlockList::Clear()
{
    Blocks taken;
    {
        CtqSingleLock lock(*this);
        taken.swap(m_Blocks);
    }
    for (auto& block : taken) {
        if (m_Task)
            block->Cleanup();
        block = nullptr;
    }
}

CvxwBlockList::Blocks::iterator CvxwBlockList::Find(CvxwEBlock* block)
{
    CtqSingleLock lock(*this);
    return std::find_if(m_Blocks.begin(), m_Blocks.end(),
                        [&](const CtqComPtr<CvxwEBlock>& entry) { return entry.get() == block; });
}

bool CvxwBlockList::ContainsBlock(CvxwEBlock* block)
{
    CtqSingleLock lock(*this);
    return Find(block) != m_Blocks.end();
}

uint32_t CvxwBlockList::GetBlockIndex(CvxwEBlock* block)
{
    CtqSingleLock lock(*this);
    if (!block)
        return static_cast<uint32_t>(m_Blocks.size());
    uint32_t index = 0;
    for (const auto& entry : m_Blocks) {
        if (entry.get() == block)
            return index;
        ++index;
    }
    VXW_FAILURE(u"Could not find block in list.");
    return 0;
}

CvxwEBlock* CvxwBlockList::GetBlockFromIndex(uint32_t index)
{
    CtqSingleLock lock(*this);
    VXW_ASSERT_EXPR_FMT(u"index < m_Blocks.size()", index < m_Blocks.size(), u"Invalid Block Index: %d.",
                        static_cast<int>(index));
    if (index >= m_Blocks.size())
        return nullptr;
    auto it = m_Blocks.begin();
    std::advance(it, index);
    return *it;
}

CvxwEBlock* CvxwBlockList::GetNextBlock(CvxwEBlock* block)
{
    if (!block)
        return nullptr;
    CtqSingleLock lock(*this);
    auto it = Find(block);
    if (it == m_Blocks.end()) {
        VXW_FAILURE(u"Block not in block list");
        return nullptr;
    }
    ++it;
    return it == m_Blocks.end() ? nullptr : it->get();
}

CvxwEBlock* CvxwBlockList::GetPreviousBlock(CvxwEBlock* block)
{
    if (!block)
        return nullptr;
    CtqSingleLock lock(*this);
    auto it = Find(block);
    if (it == m_Blocks.end() || it == m_Blocks.begin())
        return nullptr;
    --it;
    return *it;
}

bool CvxwBlockList::IsBefore(CvxwEBlock* first, CvxwEBlock* second)
{
    if (m_Task && m_Task->IsNotPersisting() == 0)
        return true;
    CtqSingleLock lock(*this);
    for (const auto& entry : m_Blocks) {
        if (entry.get() == second)
            return false;
        if (entry.get() == first)
            return true;
    }
    return false;
}

void CvxwBlockList::GetBlocksInListOrder(const std::set<CvxwEBlock*>& blocks, std::vector<CvxwEBlock*>& out)
{
    CtqSingleLock lock(*this);
    for (const auto& entry : m_Blocks)
        if (blocks.count(entry.get()))
            out.push_back(entry.get());
}

CvxwEBlock* CvxwBlockList::FindBlockById(REFGUID id)
{
    CtqSingleLock lock(*this);
    for (const auto& entry : m_Blocks)
        if (IsEqualGUID(entry->m_BlockID, id))
            return entry;
    return nullptr;
}

void CvxwBlockList::AssignList(Blocks& list)
{
    if (&list == &m_Blocks)
        return;
    CtqSingleLock lock(*this);
    list = m_Blocks;
}

CvxwEBlock* CvxwBlockList::GetLastBlock()
{
    CtqSingleLock lock(*this);
    return m_Blocks.empty() ? nullptr : m_Blocks.back().get();
}

size_t CvxwBlockList::GetCount()
{
    CtqSingleLock lock(*this);
    return m_Blocks.size();
}

HRESULT CvxwBlockList::DoRead(CvxwInStream& in)
{
    if (!m_Task)
        return E_FAIL;
    try {
        int32_t count = 0;
        in >> count;
        // Stored data: a count the remaining bytes cannot hold makes no block at all.
        if (count < 0 || static_cast<ULONGLONG>(count) > in.Remaining() / kMinStoredBlock) {
            VXW_FAILURE_FMT(u"Failure reading block list, currentBlock=%d", 0);
            return E_FAIL;
        }
        m_CurrentIndex = 0;
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
        for (int32_t i = 0; i < count; ++i) {
            GUID type = GUID_NULL;
            in >> type;
            CvxwEBlockInfo* info = manager ? dynamic_cast<CvxwEBlockInfo*>(manager->GetInfoByType(type, false, true)) : nullptr;
            if (!info) {
                VXW_FAILURE_FMT(u"Unknown type reading block list, currentBlock=%d", i);
                m_CurrentIndex = -1;
                return 0x80040104;
            }
            CtqComPtr<CTQComObject<CvxwEBlock>> block = vxwRunCreateBlockJob(info, m_WorkArea);
            if (!block) {
                ReportToTask(m_Task, 0x80040119, 281, TypeName(info));
                VXW_FAILURE_FMT(u"Creation failed reading block list, currentBlock=%d", i);
                m_CurrentIndex = -1;
                if (IsEqualGUID(type, kvxwBlockTypeWithCode8004011C))
                    return 0x8004011C;
                if (IsEqualGUID(type, kvxwBlockTypeWithCode8004011B))
                    return 0x8004011B;
                if (IsEqualGUID(type, kvxwBlockTypeWithCode8004011A))
                    return 0x8004011A;
                return 0x80040119;
            }
            block->NotifyBlockChanged2(0, 1, 0);

            HRESULT read = S_OK;
            if (in.GetFlags() & kvxwStreamInline) {
                read = block->Read(in);
            } else {
                CtqComPtr<ItqStream> child;
                child.Attach(in.OpenSubStream(ChildName(m_CurrentIndex).c_str()));
                if (!child) {
                    ReportToTask(m_Task, E_FAIL, 282, TypeName(info));
                    m_CurrentIndex = -1;
                    return E_FAIL;
                }
                CvxwInStream blockIn(child, nullptr, in.GetFlags());
                read = block->Read(blockIn);
            }
            if (FAILED(read)) {
                VXW_FAILURE_FMT(u"Block read failed reading block list, currentBlock=%d", i);
                block = nullptr;
                CvxwPackageInfo* package = info->GetPackage();
                ReportToTask(m_Task, E_FAIL, 283, TypeName(info), package ? package->Name : tq::wstring());
                m_CurrentIndex = -1;
                return read;
            }
            {
                CtqSingleLock lock(*this);
                m_Blocks.emplace_back(block.get());
            }
            ++m_CurrentIndex;
            if (!(in.GetFlags() & kNoProgressHints)) {
                CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
                hint->m_ForAllWorkAreas = true;
                // From just above 10 to 90, truncated towards zero.
                hint->SetProgress(static_cast<uint32_t>(
                    static_cast<int32_t>(static_cast<double>(m_CurrentIndex) * 80.0 / static_cast<double>(count)) + 10));
                m_Task->DispatchUpdateHint(hint);
            }
        }
        m_CurrentIndex = -1;
        return S_OK;
    } catch (...) {
        VXW_FAILURE_FMT(u"Failure reading block list, currentBlock=%d", m_CurrentIndex);
        m_CurrentIndex = -1;
        return E_FAIL;
    }
}

HRESULT CvxwBlockList::DoWrite(CvxwOutStream& out)
{
    try {
        Blocks blocks;
        AssignList(blocks);
        out << static_cast<int32_t>(blocks.size());
        m_CurrentIndex = 0;
        for (const auto& block : blocks) {
            GUID type = GUID_NULL;
            block->GetTypeID(&type);
            out << type;
            HRESULT written = S_OK;
            if (out.GetFlags() & kvxwStreamInline) {
                written = block->Write(out);
            } else {
                CtqComPtr<ItqStream> child;
                child.Attach(out.CreateSubStream(ChildName(m_CurrentIndex).c_str()));
                if (!child) {
                    m_CurrentIndex = -1;
                    return E_FAIL;
                }
                CvxwOutStream blockOut(child, nullptr, out.GetFlags());
                written = block->Write(blockOut);
            }
            if (FAILED(written))
                tq::ThrowHr(written);
            ++m_CurrentIndex;
        }
        m_CurrentIndex = -1;
        return S_OK;
    } catch (HRESULT) {
        m_CurrentIndex = -1;
        return E_FAIL;
    } catch (...) {
        VXW_FAILURE(u"Crash streaming to storage.");
        m_CurrentIndex = -1;
        return E_FAIL;
    }
}

HRESULT CvxwBlockList::PostLoadFromStorage(ULONG pass, ItqStream* stream, ULONG flags)
{
    try {
        Blocks blocks;
        AssignList(blocks);
        bool again = false;
        for (const auto& block : blocks) {
            const HRESULT hr = block->PostLoadFromStorage2(pass, stream, flags);
            if (FAILED(hr))
                return hr;
            again = again || hr == 0x40210;
        }
        return again ? 0x40210 : S_OK;
    } catch (...) {
        VXW_FAILURE(u"Crash performing post load.");
        return E_FAIL;
    }
}

HRESULT CvxwBlockList::PostCommitToStorage(ULONG pass, ItqStream* stream, ULONG flags)
{
    try {
        Blocks blocks;
        AssignList(blocks);
        bool again = false;
        for (const auto& block : blocks) {
            // The block's own pass takes the storage and the pass number.
            (void)flags;
            const HRESULT hr = block->PostCommitToStorage(static_cast<void*>(stream), pass);
            if (FAILED(hr))
                return hr;
            again = again || hr == 0x40210;
        }
        return again ? 0x40210 : S_OK;
    } catch (...) {
        VXW_FAILURE(u"Crash performing post commit.");
        return E_FAIL;
    }
}
