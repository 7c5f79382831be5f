// The ordered blocks of one work area: the order of the steps the user sees, and the order in
// which blocks are numbered in streams and references. The list is itself its lock; it holds one
// reference per block and never a null entry or a block twice. It is read and written as part of
// the work area's stream and passes the post-load and post-commit passes on to its blocks.
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>

class CvxwTask;
class CvxwWorkArea;
class CvxwEBlock;
class CvxwInStream;
class CvxwOutStream;
struct ItqStream;

// The block-type GUIDs whose creation failure has a code of its own.
constexpr GUID kvxwBlockTypeWithCode8004011C = {0x9AA300C6, 0x590C, 0x4D22, {0xAB, 0x71, 0x31, 0xD6, 0xDC, 0x15, 0x4C, 0x71}};
constexpr GUID kvxwBlockTypeWithCode8004011B = {0x7FE7D13F, 0x39AA, 0x489F, {0xB2, 0x57, 0x04, 0x7C, 0x06, 0x22, 0xCC, 0xC5}};
constexpr GUID kvxwBlockTypeWithCode8004011A = {0x5A8AC960, 0xE583, 0x4618, {0x86, 0xAB, 0x49, 0x66, 0x31, 0x1C, 0x5D, 0x71}};

class VXW_INTERNAL CvxwBlockList : public Bramble::CtqCS {
public:
    using Blocks = std::list<CtqComPtr<CvxwEBlock>>;

    CvxwBlockList(CvxwTask* task, CvxwWorkArea* workArea) : m_Task(task), m_WorkArea(workArea) {}
    ~CvxwBlockList() override;
    CvxwBlockList(const CvxwBlockList&) = delete;
    CvxwBlockList& operator=(const CvxwBlockList&) = delete;

    // The list itself, for callers that iterate it under the task lock (asserted when asked).
    Blocks& AccessList(bool check);
    // The blocks in list order, each referenced, copied under the list's lock (which is not held
    // afterwards, so the blocks may be called).
    std::vector<CtqComPtr<CvxwEBlock>> Snapshot();
    // After `after` (listed), else at the front. A null block and a block already listed are
    // reported and refused, leaving the list as it was.
    void Insert(CvxwEBlock* after, CvxwEBlock* block);
    void Erase(CvxwEBlock* block);
    // Empties the list; without its lock, each block is cleaned up (when the list has a task)
    // and released, in order.
    void Clear();
    Blocks::iterator Find(CvxwEBlock* block);
    bool ContainsBlock(CvxwEBlock* block);
    // The 0-based position; the count for a null block; 0 for a block not listed (reported).
    // Writers of stored indexes check membership first.
    uint32_t GetBlockIndex(CvxwEBlock* block);
    // No reference added; null when out of range (reported).
    CvxwEBlock* GetBlockFromIndex(uint32_t index);
    CvxwEBlock* GetNextBlock(CvxwEBlock* block);
    CvxwEBlock* GetPreviousBlock(CvxwEBlock* block);
    // True at once while the task is loaded or saved; else whether first comes before second.
    bool IsBefore(CvxwEBlock* first, CvxwEBlock* second);
    void GetBlocksInListOrder(const std::set<CvxwEBlock*>& blocks, std::vector<CvxwEBlock*>& out);
    CvxwEBlock* FindBlockById(REFGUID id);
    void AssignList(Blocks& list);
    CvxwEBlock* GetLastBlock();
    size_t GetCount();

    // The list's stream: i32 count, then per block its type GUID and its data, in the child
    // "vxwBlock:<position>" or, in inline mode, right after the GUID.
    HRESULT DoRead(CvxwInStream& in);
    HRESULT DoWrite(CvxwOutStream& out);
    HRESULT PostLoadFromStorage(ULONG pass, ItqStream* stream, ULONG flags);
    HRESULT PostCommitToStorage(ULONG pass, ItqStream* stream, ULONG flags);

    CvxwTask* m_Task;
    CvxwWorkArea* m_WorkArea;
    // The position of the block being read or written; -1 outside DoRead and DoWrite.
    int32_t m_CurrentIndex = -1;
    Blocks m_Blocks;
};
