// The process heap and global memory.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <windows.h>

#include "../core/handletable.h"

namespace {

using tqplat::HandleKind;
using tqplat::HandleObject;

// ---------------------------------------------------------------------------------------------
// The process heap: the C heap with a header that records the exact size and marks the block as
// the heap's, so that HeapSize and HeapFree can tell a foreign or freed block.

constexpr uint32_t kLiveMagic = 0x48515154;  // "TQQH"
constexpr uint32_t kDeadMagic = 0x44515154;

struct alignas(16) BlockHeader {
    uint64_t size;
    uint32_t magic;
    uint32_t reserved;
};
static_assert(sizeof(BlockHeader) == 16, "keeps the blocks 16-byte aligned");

// The heap's handle lives in the one handle table under the global-memory kind, which
// CloseHandle refuses; the object itself only says "this is the process heap".
class ProcessHeapObject : public HandleObject {
public:
    ProcessHeapObject() : HandleObject(HandleKind::GlobalMemory) {}
};

HANDLE TheHeapHandle()
{
    static const HANDLE handle = [] {
        const uint32_t value = tqplat::InsertHandle(std::make_shared<ProcessHeapObject>());
        return tqplat::ToHandle(value);
    }();
    return handle;
}

bool IsTheHeap(HANDLE heap)
{
    if (heap && heap == TheHeapHandle())
        return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

BlockHeader* HeaderOf(LPCVOID mem)
{
    if (!mem)
        return nullptr;
    auto* header = reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(mem))) - 1;
    return header->magic == kLiveMagic ? header : nullptr;
}

void* AllocateBlock(SIZE_T bytes, bool zero)
{
    if (bytes > SIZE_MAX - sizeof(BlockHeader) - 16) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* raw = zero ? std::calloc(1, sizeof(BlockHeader) + bytes) : std::malloc(sizeof(BlockHeader) + bytes);
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = bytes;
    header->magic = kLiveMagic;
    header->reserved = 0;
    return header + 1;
}

// ---------------------------------------------------------------------------------------------
// Global memory.

class GlobalBlock : public HandleObject {
public:
    GlobalBlock() : HandleObject(HandleKind::GlobalMemory) {}
    ~GlobalBlock() override { std::free(data); }

    char* data = nullptr;  // null while discarded
    SIZE_T size = 0;
    SIZE_T capacity = 0;
    UINT flags = 0;  // GMEM_MOVEABLE, GMEM_DISCARDABLE as allocated
    UINT locks = 0;
    uint32_t handle = 0;
};

struct GlobalState {
    std::mutex lock;  // guards every block's fields and the address map
    std::unordered_map<const void*, uint32_t> byAddress;
};

GlobalState& Globals()
{
    static GlobalState* state = new GlobalState;  // outlives static destructors that free blocks
    return *state;
}

std::shared_ptr<GlobalBlock> BlockOf(HGLOBAL h)
{
    std::shared_ptr<HandleObject> object = tqplat::LookupHandle(tqplat::HandleValue(h));
    auto block = std::dynamic_pointer_cast<GlobalBlock>(object);
    if (!block)
        SetLastError(ERROR_INVALID_HANDLE);
    return block;
}

bool Moveable(const GlobalBlock& b)
{
    return (b.flags & GMEM_MOVEABLE) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

HANDLE GetProcessHeap(void)
{
    return TheHeapHandle();
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes)
{
    if (!IsTheHeap(hHeap))
        return nullptr;
    return AllocateBlock(dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0);
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes)
{
    if (!IsTheHeap(hHeap))
        return nullptr;
    BlockHeader* header = HeaderOf(lpMem);
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const uint64_t old = header->size;
    if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) {
        if (dwBytes > old) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        header->size = dwBytes;
        return lpMem;
    }
    if (dwBytes > SIZE_MAX - sizeof(BlockHeader) - 16) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* grown = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + dwBytes));
    if (!grown) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    grown->size = dwBytes;
    if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > old)
        std::memset(reinterpret_cast<char*>(grown + 1) + old, 0, dwBytes - old);
    return grown + 1;
}

BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem)
{
    if (!IsTheHeap(hHeap))
        return FALSE;
    if (!lpMem)
        return TRUE;
    BlockHeader* header = HeaderOf(lpMem);
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    header->magic = kDeadMagic;
    std::free(header);
    return TRUE;
}

SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem)
{
    if (!IsTheHeap(hHeap))
        return static_cast<SIZE_T>(-1);
    BlockHeader* header = HeaderOf(lpMem);
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<SIZE_T>(-1);
    }
    return static_cast<SIZE_T>(header->size);
}

// ---------------------------------------------------------------------------------------------

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    auto block = std::make_shared<GlobalBlock>();
    block->flags = uFlags & (GMEM_MOVEABLE | GMEM_DISCARDABLE);
    if (!(Moveable(*block) && dwBytes == 0)) {
        block->data = static_cast<char*>((uFlags & GMEM_ZEROINIT) ? std::calloc(1, dwBytes ? dwBytes : 1)
                                                                  : std::malloc(dwBytes ? dwBytes : 1));
        if (!block->data) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        block->size = dwBytes;
        block->capacity = dwBytes;
    }
    GlobalState& g = Globals();
    std::lock_guard<std::mutex> guard(g.lock);
    block->handle = tqplat::InsertHandle(block);
    if (!block->handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (block->data)
        g.byAddress[block->data] = block->handle;
    return tqplat::ToHandle<HGLOBAL>(block->handle);
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    std::shared_ptr<GlobalBlock> b = BlockOf(hMem);
    if (!b)
        return nullptr;
    GlobalState& g = Globals();
    std::lock_guard<std::mutex> guard(g.lock);
    if (uFlags & GMEM_MODIFY) {
        if (uFlags & GMEM_MOVEABLE)
            b->flags |= GMEM_MOVEABLE;
        b->flags = (b->flags & ~static_cast<UINT>(GMEM_DISCARDABLE)) | (uFlags & GMEM_DISCARDABLE);
        return hMem;
    }
    if (dwBytes == 0 && Moveable(*b)) {
        if (b->locks) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (b->data)
            g.byAddress.erase(b->data);
        std::free(b->data);
        b->data = nullptr;
        b->size = b->capacity = 0;
        return hMem;
    }
    const SIZE_T old = b->data ? b->size : 0;
    if (b->data && dwBytes <= b->capacity) {
        if ((uFlags & GMEM_ZEROINIT) && dwBytes > old)
            std::memset(b->data + old, 0, dwBytes - old);
        b->size = dwBytes;
        return hMem;
    }
    const bool inPlaceOnly = (!Moveable(*b) || b->locks > 0) && !(uFlags & GMEM_MOVEABLE);
    if (inPlaceOnly && b->data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    char* grown = static_cast<char*>(std::realloc(b->data, dwBytes ? dwBytes : 1));
    if (!grown) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (b->data)
        g.byAddress.erase(b->data);
    b->data = grown;
    g.byAddress[grown] = b->handle;
    if ((uFlags & GMEM_ZEROINIT) && dwBytes > old)
        std::memset(grown + old, 0, dwBytes - old);
    b->size = b->capacity = dwBytes;
    return hMem;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (!hMem)
        return nullptr;
    std::shared_ptr<GlobalBlock> b = BlockOf(hMem);
    if (!b)
        return hMem;
    GlobalState& g = Globals();
    std::lock_guard<std::mutex> guard(g.lock);
    if (!tqplat::RemoveHandle(b->handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    if (b->data)
        g.byAddress.erase(b->data);
    std::free(b->data);
    b->data = nullptr;
    b->size = b->capacity = 0;
    return nullptr;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    std::shared_ptr<GlobalBlock> b = BlockOf(hMem);
    if (!b)
        return nullptr;
    std::lock_guard<std::mutex> guard(Globals().lock);
    if (!b->data) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    if (Moveable(*b) && b->locks < GMEM_LOCKCOUNT)
        ++b->locks;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    std::shared_ptr<GlobalBlock> b = BlockOf(hMem);
    if (!b)
        return FALSE;
    std::lock_guard<std::mutex> guard(Globals().lock);
    if (!Moveable(*b))
        return TRUE;
    if (b->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--b->locks == 0) {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    return TRUE;
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    std::shared_ptr<GlobalBlock> b = BlockOf(hMem);
    if (!b)
        return 0;
    std::lock_guard<std::mutex> guard(Globals().lock);
    return b->data ? b->size : 0;
}

HGLOBAL GlobalHandle(LPCVOID pMem)
{
    GlobalState& g = Globals();
    std::lock_guard<std::mutex> guard(g.lock);
    auto it = g.byAddress.find(pMem);
    if (!pMem || it == g.byAddress.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return tqplat::ToHandle<HGLOBAL>(it->second);
}

UINT GlobalFlags(HGLOBAL hMem)
{
    std::shared_ptr<GlobalBlock> b = BlockOf(hMem);
    if (!b)
        return GMEM_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(Globals().lock);
    UINT flags = b->locks;
    if (!b->data)
        flags |= GMEM_DISCARDED;
    if (b->flags & GMEM_DISCARDABLE)
        flags |= GMEM_DISCARDABLE;
    return flags;
}
