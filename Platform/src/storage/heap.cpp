// The process heap and global memory.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <windows.h>

#include "../core/handletable.h"

namespace {

using tqplat::HandleKind;
using tqplat::HandleObject;

// ---------------------------------------------------------------------------------------------
// The process heap: C heap blocks framed by a header (exact size, room, a check word) and a guard
// after the caller's bytes. The heap keeps the set of its live blocks, so that a foreign or freed
// pointer is told apart without reading memory around it, and HeapValidate can walk them all.

constexpr uint32_t kLiveMagic = 0x48515154;  // "TQQH"
constexpr size_t kGuardBytes = 16;
constexpr unsigned char kGuardByte = 0xFD;

struct alignas(16) BlockHeader {
    uint64_t size;      // what the caller asked for
    uint64_t capacity;  // what the allocation holds before the guard's furthest place
    uint32_t magic;
    uint32_t check;     // binds the other fields to this block: a stray write shows
    uint64_t reserved;
};
static_assert(sizeof(BlockHeader) == 32, "keeps the blocks 16-byte aligned");

constexpr SIZE_T kMaxBlock = SIZE_MAX - sizeof(BlockHeader) - kGuardBytes - 16;

// The live set holds each block's address inverted, so that the leak checker does not take the
// set for a reference and still reports a block that nobody frees.
uintptr_t Key(const void* mem)
{
    return ~reinterpret_cast<uintptr_t>(mem);
}
const void* FromKey(uintptr_t key)
{
    return reinterpret_cast<const void*>(~key);
}

struct HeapState {
    std::mutex lock;
    std::unordered_set<uintptr_t> live;  // Key() of the caller's address of every live block
};

HeapState& Heap()
{
    static HeapState* state = new HeapState;  // outlives static destructors that free blocks
    return *state;
}

uint32_t CheckWord(const BlockHeader* h)
{
    uint64_t x = h->size * 0x9E3779B97F4A7C15ull ^ h->capacity * 0xC2B2AE3D27D4EB4Full ^
                 (h->reserved + reinterpret_cast<uintptr_t>(h)) * 0x165667B19E3779F9ull ^ h->magic;
    x ^= x >> 29;
    return static_cast<uint32_t>(x ^ (x >> 32));
}

unsigned char* UserOf(BlockHeader* h)
{
    return reinterpret_cast<unsigned char*>(h + 1);
}

BlockHeader* HeaderAt(LPCVOID mem)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(mem))) - 1;
}

// Sets the size, the guard right after it and the check word.
void Frame(BlockHeader* h, uint64_t size)
{
    h->size = size;
    h->magic = kLiveMagic;
    h->check = CheckWord(h);
    std::memset(UserOf(h) + size, kGuardByte, kGuardBytes);
}

// Only a header that passed its check is trusted for where the guard lies.
bool Intact(const BlockHeader* h)
{
    if (h->magic != kLiveMagic || h->size > h->capacity || h->check != CheckWord(h))
        return false;
    const unsigned char* guard = reinterpret_cast<const unsigned char*>(h + 1) + h->size;
    for (size_t i = 0; i < kGuardBytes; ++i) {
        if (guard[i] != kGuardByte)
            return false;
    }
    return true;
}

// The header of a live block of the heap, or null; the caller holds the heap's lock.
BlockHeader* LiveHeader(LPCVOID mem)
{
    if (!mem || !Heap().live.count(Key(mem)))
        return nullptr;
    return HeaderAt(mem);
}

HANDLE TheHeapHandle();

bool IsTheHeap(HANDLE heap)
{
    if (heap && heap == TheHeapHandle())
        return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

void* AllocateBlock(SIZE_T bytes, bool zero)
{
    if (bytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const size_t total = sizeof(BlockHeader) + bytes + kGuardBytes;
    void* raw = zero ? std::calloc(1, total) : std::malloc(total);
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(raw);
    header->capacity = bytes;
    header->reserved = 0;
    Frame(header, bytes);
    HeapState& heap = Heap();
    try {
        std::lock_guard<std::mutex> guard(heap.lock);
        heap.live.insert(Key(UserOf(header)));
    } catch (...) {
        std::free(raw);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return UserOf(header);
}

bool FreeBlock(LPVOID mem)
{
    HeapState& heap = Heap();
    BlockHeader* header;
    {
        std::lock_guard<std::mutex> guard(heap.lock);
        header = LiveHeader(mem);
        if (!header)
            return false;
        heap.live.erase(Key(mem));
    }
    header->magic = 0;
    std::free(header);
    return true;
}

// In place when the block has the room (or when it must stay put); otherwise the C heap may move
// it. Null, with the last error, when it cannot be had; the old block is then untouched.
void* ResizeBlock(LPVOID mem, SIZE_T bytes, bool zero, bool inPlaceOnly)
{
    HeapState& heap = Heap();
    std::lock_guard<std::mutex> guard(heap.lock);
    BlockHeader* header = LiveHeader(mem);
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const uint64_t old = header->size;
    const uint64_t room = header->capacity;
    // A block that shrinks a lot and may move gives its room back.
    if (bytes <= room && (inPlaceOnly || bytes >= room / 2 || room <= 4096)) {
        if (zero && bytes > old)
            std::memset(UserOf(header) + old, 0, bytes - old);
        Frame(header, bytes);
        return mem;
    }
    if ((inPlaceOnly && bytes > room) || bytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Reserved up front so that nothing can fail once the block has moved.
    try {
        heap.live.reserve(heap.live.size() + 1);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* grown = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + bytes + kGuardBytes));
    if (!grown) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    heap.live.erase(Key(mem));
    heap.live.insert(Key(UserOf(grown)));
    grown->capacity = bytes;
    if (zero && bytes > old)
        std::memset(UserOf(grown) + old, 0, bytes - old);
    Frame(grown, bytes);
    return UserOf(grown);
}

SIZE_T BlockSize(LPCVOID mem)
{
    HeapState& heap = Heap();
    std::lock_guard<std::mutex> guard(heap.lock);
    BlockHeader* header = LiveHeader(mem);
    return header ? static_cast<SIZE_T>(header->size) : static_cast<SIZE_T>(-1);
}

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

// ---------------------------------------------------------------------------------------------
// Global memory. Its bytes are blocks of the process heap. A fixed block's handle is its address,
// as on the platform; a movable block has a handle from the handle table (a small value, never a
// heap address) and is reached through it.

class GlobalBlock : public HandleObject {
public:
    GlobalBlock() : HandleObject(HandleKind::GlobalMemory) {}
    ~GlobalBlock() override { FreeBlock(data); }

    void* data = nullptr;  // a heap block; null while discarded
    UINT flags = 0;        // GMEM_MOVEABLE, GMEM_DISCARDABLE as allocated
    UINT locks = 0;
    uint32_t handle = 0;
};

struct GlobalState {
    std::mutex lock;  // guards every block's fields, the fixed set and the address map
    std::unordered_set<uintptr_t> fixed;  // Key() of each fixed block, as the heap keeps them
    std::unordered_map<const void*, uint32_t> byAddress;  // a movable block's bytes to its handle
};

GlobalState& Globals()
{
    static GlobalState* state = new GlobalState;  // outlives static destructors that free blocks
    return *state;
}

// What an HGLOBAL names; the caller holds the global lock. A value that is not a fixed block's
// address is a handle only if it fits in 32 bits, so no address is ever cut down to one.
struct Resolved {
    bool fixed = false;
    std::shared_ptr<GlobalBlock> movable;
    explicit operator bool() const { return fixed || movable; }
};

Resolved Resolve(HGLOBAL h)
{
    Resolved r;
    if (h && Globals().fixed.count(Key(h))) {
        r.fixed = true;
    } else if (reinterpret_cast<uintptr_t>(h) <= 0xFFFFFFFFu) {
        r.movable = std::dynamic_pointer_cast<GlobalBlock>(tqplat::LookupHandle(tqplat::HandleValue(h)));
    }
    if (!r)
        SetLastError(ERROR_INVALID_HANDLE);
    return r;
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
    return ResizeBlock(lpMem, dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0, (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) != 0);
}

BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem)
{
    if (!IsTheHeap(hHeap))
        return FALSE;
    if (!lpMem)
        return TRUE;
    if (!FreeBlock(lpMem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

SIZE_T HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem)
{
    if (!IsTheHeap(hHeap))
        return static_cast<SIZE_T>(-1);
    const SIZE_T size = BlockSize(lpMem);
    if (size == static_cast<SIZE_T>(-1))
        SetLastError(ERROR_INVALID_PARAMETER);
    return size;
}

BOOL HeapValidate(HANDLE hHeap, DWORD, LPCVOID lpMem)
{
    if (!IsTheHeap(hHeap))
        return FALSE;
    HeapState& heap = Heap();
    std::lock_guard<std::mutex> guard(heap.lock);
    if (lpMem) {
        BlockHeader* header = LiveHeader(lpMem);
        return header && Intact(header) ? TRUE : FALSE;
    }
    for (uintptr_t key : heap.live) {
        if (!Intact(HeaderAt(FromKey(key))))
            return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    const bool zero = (uFlags & GMEM_ZEROINIT) != 0;
    GlobalState& g = Globals();
    if (!(uFlags & GMEM_MOVEABLE)) {
        void* p = AllocateBlock(dwBytes, zero);
        if (!p)
            return nullptr;
        try {
            std::lock_guard<std::mutex> guard(g.lock);
            g.fixed.insert(Key(p));
        } catch (...) {
            FreeBlock(p);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return p;
    }
    auto block = std::make_shared<GlobalBlock>();
    block->flags = uFlags & (GMEM_MOVEABLE | GMEM_DISCARDABLE);
    if (dwBytes) {
        block->data = AllocateBlock(dwBytes, zero);
        if (!block->data)
            return nullptr;
    }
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
    GlobalState& g = Globals();
    std::lock_guard<std::mutex> guard(g.lock);
    Resolved r = Resolve(hMem);
    if (!r)
        return nullptr;
    const bool zero = (uFlags & GMEM_ZEROINIT) != 0;
    const bool mayMove = (uFlags & GMEM_MOVEABLE) != 0;

    if (r.fixed) {
        if (uFlags & GMEM_MODIFY) {
            if (!mayMove)
                return hMem;
            // Made movable: the same bytes behind a new handle.
            auto block = std::make_shared<GlobalBlock>();
            block->flags = GMEM_MOVEABLE | (uFlags & GMEM_DISCARDABLE);
            block->handle = tqplat::InsertHandle(block);
            if (!block->handle) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            block->data = hMem;
            g.fixed.erase(Key(hMem));
            g.byAddress[hMem] = block->handle;
            return tqplat::ToHandle<HGLOBAL>(block->handle);
        }
        // A fixed block's address is its handle: it moves only when allowed, and the caller then
        // has a new handle.
        void* p = ResizeBlock(hMem, dwBytes, zero, !mayMove);
        if (!p)
            return nullptr;
        if (p != hMem) {
            g.fixed.erase(Key(hMem));
            g.fixed.insert(Key(p));
        }
        return p;
    }

    GlobalBlock& b = *r.movable;
    if (uFlags & GMEM_MODIFY) {
        b.flags = (b.flags & ~static_cast<UINT>(GMEM_DISCARDABLE)) | (uFlags & GMEM_DISCARDABLE);
        return hMem;
    }
    if (dwBytes == 0) {
        if (b.locks) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (b.data) {
            g.byAddress.erase(b.data);
            FreeBlock(b.data);
            b.data = nullptr;
        }
        return hMem;
    }
    if (!b.data) {
        b.data = AllocateBlock(dwBytes, zero);
        if (!b.data)
            return nullptr;
        g.byAddress[b.data] = b.handle;
        return hMem;
    }
    // A locked block stays where its users hold it, unless the caller allows the move.
    void* p = ResizeBlock(b.data, dwBytes, zero, b.locks > 0 && !mayMove);
    if (!p)
        return nullptr;
    if (p != b.data) {
        g.byAddress.erase(b.data);
        g.byAddress[p] = b.handle;
        b.data = p;
    }
    return hMem;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (!hMem)
        return nullptr;
    GlobalState& g = Globals();
    std::lock_guard<std::mutex> guard(g.lock);
    Resolved r = Resolve(hMem);
    if (r.fixed) {
        g.fixed.erase(Key(hMem));
        FreeBlock(hMem);
        return nullptr;
    }
    if (!r || !tqplat::RemoveHandle(r.movable->handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    GlobalBlock& b = *r.movable;
    if (b.data) {
        g.byAddress.erase(b.data);
        FreeBlock(b.data);
        b.data = nullptr;
    }
    return nullptr;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    std::lock_guard<std::mutex> guard(Globals().lock);
    Resolved r = Resolve(hMem);
    if (r.fixed)
        return hMem;
    if (!r)
        return nullptr;
    GlobalBlock& b = *r.movable;
    if (!b.data) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    if (b.locks < GMEM_LOCKCOUNT)
        ++b.locks;
    return b.data;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    std::lock_guard<std::mutex> guard(Globals().lock);
    Resolved r = Resolve(hMem);
    if (r.fixed)
        return TRUE;
    if (!r)
        return FALSE;
    GlobalBlock& b = *r.movable;
    if (b.locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--b.locks == 0) {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    return TRUE;
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    std::lock_guard<std::mutex> guard(Globals().lock);
    Resolved r = Resolve(hMem);
    if (!r)
        return 0;
    void* data = r.fixed ? hMem : r.movable->data;
    return data ? BlockSize(data) : 0;
}

HGLOBAL GlobalHandle(LPCVOID pMem)
{
    GlobalState& g = Globals();
    std::lock_guard<std::mutex> guard(g.lock);
    if (pMem && g.fixed.count(Key(pMem)))
        return const_cast<LPVOID>(pMem);
    auto it = pMem ? g.byAddress.find(pMem) : g.byAddress.end();
    if (it == g.byAddress.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return tqplat::ToHandle<HGLOBAL>(it->second);
}

UINT GlobalFlags(HGLOBAL hMem)
{
    std::lock_guard<std::mutex> guard(Globals().lock);
    Resolved r = Resolve(hMem);
    if (r.fixed)
        return 0;
    if (!r)
        return GMEM_INVALID_HANDLE;
    const GlobalBlock& b = *r.movable;
    UINT flags = b.locks;
    if (!b.data)
        flags |= GMEM_DISCARDED;
    if (b.flags & GMEM_DISCARDABLE)
        flags |= GMEM_DISCARDABLE;
    return flags;
}
