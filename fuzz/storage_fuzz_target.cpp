// Fuzz target: a byte string opened as a structured storage from global memory (read-only and
// transacted for writing), every element enumerated and opened, every stream read, the tree copied
// into a new storage and committed. Nothing may crash, leak or read outside the input; bad bytes
// give failure codes.
#include <cstring>

#include <objbase.h>
#include <objidl.h>
#include <windows.h>

namespace {

// Recurses with the root at depth 0. A storage at depth 63 still opens its children, and one at
// depth 64 reads its streams but enters no further storage, which bounds the recursion on deep or
// cyclic input.
void Walk(IStorage* storage, int depth)
{
    IEnumSTATSTG* elements = nullptr;
    if (FAILED(storage->EnumElements(0, nullptr, 0, &elements)))
        return;
    STATSTG st;
    ULONG fetched = 0;
    // The end of the enumeration and a failure both end the loop, so a broken directory just cuts
    // the walk short.
    while (elements->Next(1, &st, &fetched) == S_OK && fetched == 1) {
        constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
        if (st.type == STGTY_STREAM) {
            IStream* stream = nullptr;
            if (SUCCEEDED(storage->OpenStream(st.pwcsName, nullptr, kRead, 0, &stream))) {
                char buffer[512];
                ULONG got = 0;
                // Reading at the end of a stream can succeed with zero bytes, so the count must
                // also end the loop.
                while (stream->Read(buffer, sizeof buffer, &got) == S_OK && got) {
                }
                stream->Release();
            }
        } else if (st.type == STGTY_STORAGE && depth < 64) {
            IStorage* inner = nullptr;
            if (SUCCEEDED(storage->OpenStorage(st.pwcsName, nullptr, kRead, nullptr, 0, &inner))) {
                Walk(inner, depth + 1);
                inner->Release();
            }
        }
        // Next allocates the name for the caller, so it is freed even when the element was skipped
        // or failed to open.
        CoTaskMemFree(st.pwcsName);
    }
    elements->Release();
}

void OpenAndWalk(HGLOBAL block, DWORD mode)
{
    ILockBytes* bytes = nullptr;
    // FALSE leaves the block with the caller, which opens it twice and frees it itself.
    if (FAILED(CreateILockBytesOnHGlobal(block, FALSE, &bytes)))
        return;
    IStorage* storage = nullptr;
    if (SUCCEEDED(StgOpenStorageOnILockBytes(bytes, nullptr, mode, nullptr, 0, &storage))) {
        Walk(storage, 0);
        ILockBytes* copyBytes = nullptr;
        IStorage* copy = nullptr;
        // TRUE hands the new block to the byte array, which frees it on its final release.
        if (SUCCEEDED(CreateILockBytesOnHGlobal(nullptr, TRUE, &copyBytes)) &&
            SUCCEEDED(StgCreateDocfileOnILockBytes(
                copyBytes, STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &copy))) {
            storage->CopyTo(0, nullptr, nullptr, copy);
            copy->Commit(STGC_DEFAULT);
            copy->Release();
        }
        // Checked apart from the storage, because the byte array may exist when creating the
        // storage on it failed.
        if (copyBytes)
            copyBytes->Release();
        storage->Commit(STGC_DEFAULT);
        storage->Release();
    }
    bytes->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (16u << 20))
        return 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return 0;
    // An empty input has no bytes to lock or copy.
    if (size) {
        std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
    }
    OpenAndWalk(block, STGM_READ | STGM_SHARE_EXCLUSIVE);
    OpenAndWalk(block, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE);
    GlobalFree(block);
    return 0;
}
