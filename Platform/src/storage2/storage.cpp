// Structured storage over lock bytes: root and inner storages, their streams and element
// enumerators, all working on one in-memory tree per root (format.h gives its bytes).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>

#include <objbase.h>
#include <objidl.h>

#include "format.h"

namespace tqplat::stg {

namespace {

// Serves IStorage and IStream calls from nodes held in memory. The two entry points at the end
// create or load a tree, and OpenRoot wraps it in a root Storage, which hands out inner Storages,
// Streams and enumerators. Reads and writes touch only the nodes; Tree::Flush writes the whole
// image on a commit or when a changed direct root closes. Storages and Streams share one Tree,
// whose lock guards the nodes, the dirty flag and the generation. Once Revert or the closing of
// the root has raised the generation, older objects refuse to read or change their nodes.
constexpr DWORD kAccessMask = 0x3;
constexpr DWORD kShareMask = 0x70;
constexpr DWORD kUnsupportedRoot = STGM_CONVERT | STGM_DELETEONRELEASE | STGM_SIMPLE | STGM_PRIORITY;

bool CanWrite(DWORD mode)
{
    // The access is a two-bit value, not a set of flags: STGM_READ is 0, STGM_WRITE 1 and
    // STGM_READWRITE 2. It has to be compared whole, since no bit stands for reading.
    return (mode & kAccessMask) == STGM_WRITE || (mode & kAccessMask) == STGM_READWRITE;
}
bool CanRead(DWORD mode)
{
    return (mode & kAccessMask) == STGM_READ || (mode & kAccessMask) == STGM_READWRITE;
}
bool ValidAccessAndShare(DWORD mode)
{
    // The share mode is a value as well. A mode of 0x12 splits into access 2 (read and write) and
    // share 0x10 (exclusive) and passes; an access of 3 or a share of 0x50 names no mode and
    // fails.
    const DWORD share = mode & kShareMask;
    return (mode & kAccessMask) != 0x3 &&
           (share == 0 || share == STGM_SHARE_DENY_NONE || share == STGM_SHARE_DENY_READ ||
            share == STGM_SHARE_DENY_WRITE || share == STGM_SHARE_EXCLUSIVE);
}

// What every object opened from one root shares: the tree, the lock bytes and the mode.
struct Tree {
    // Held while Flush and Revert call out to the lock bytes; being recursive, it can be taken
    // again by a call that comes back on the same thread.
    std::recursive_mutex lock;
    ILockBytes* bytes = nullptr;  // one reference while the root is open
    NodePtr root;
    bool transacted = false;
    bool writable = false;
    bool dirty = false;  // changes not in the lock bytes yet
    // Raised by Revert and when the root closes: objects opened before are reverted.
    uint32_t generation = 0;

    // Balances the AddRef in OpenRoot when the root Storage could not be made. A root that closes
    // has already released the bytes and cleared the pointer.
    ~Tree()
    {
        if (bytes)
            bytes->Release();
    }

    // Writes the tree into the lock bytes.
    HRESULT Flush()
    {
        // A tree that is not writable counts as flushed, so Commit on a read-only root succeeds
        // without writing.
        if (!writable || !bytes)
            return S_OK;
        std::vector<uint8_t> image;
        // The image is complete before the lock bytes are touched, so a tree that is too large, or
        // a lack of memory, leaves them as they were.
        HRESULT hr = BuildImage(*root, &image);
        if (FAILED(hr))
            return hr;
        ULARGE_INTEGER size;
        size.QuadPart = image.size();
        hr = bytes->SetSize(size);
        if (FAILED(hr))
            return hr;
        ULARGE_INTEGER at;
        at.QuadPart = 0;
        ULONG written = 0;
        // The cast loses nothing, because BuildImage refuses an image of more than 0xFFFFFFFF
        // bytes.
        hr = bytes->WriteAt(at, image.data(), static_cast<ULONG>(image.size()), &written);
        if (FAILED(hr))
            return hr;
        if (written != image.size())
            return STG_E_WRITEFAULT;
        hr = bytes->Flush();
        // Cleared only after each step has worked. If one fails, a changed direct root still tries
        // to write when it closes.
        if (SUCCEEDED(hr))
            dirty = false;
        return hr;
    }
};
using TreePtr = std::shared_ptr<Tree>;

// Reads the root kept in the lock bytes.
HRESULT LoadTree(ILockBytes* bytes, NodePtr* root)
{
    STATSTG st;
    // Zeroed so that pwcsName is null if Stat leaves it alone; CoTaskMemFree then does nothing.
    std::memset(&st, 0, sizeof st);
    HRESULT hr = bytes->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    CoTaskMemFree(st.pwcsName);
    uint8_t header[kHeaderSize];
    ULARGE_INTEGER at;
    at.QuadPart = 0;
    ULONG got = 0;
    // Too few bytes for a header means "not a storage" rather than "damaged". An empty object ends
    // here too.
    if (st.cbSize.QuadPart < kHeaderSize)
        return STG_E_FILEALREADYEXISTS;
    hr = bytes->ReadAt(at, header, kHeaderSize, &got);
    if (FAILED(hr))
        return hr;
    if (got != kHeaderSize || std::memcmp(header, kSignature, sizeof kSignature) != 0)
        return STG_E_FILEALREADYEXISTS;
    // Little-endian, so the bytes 24, 0, 0, 0 give 24, the body of an empty root. The top byte is
    // widened to unsigned first, since shifting it as an int could run into the sign bit.
    const uint32_t body = header[8] | (header[9] << 8) | (header[10] << 16) | (static_cast<uint32_t>(header[11]) << 24);
    // The claimed size is checked against the object before anything of that size is made.
    if (body > st.cbSize.QuadPart - kHeaderSize)
        return STG_E_DOCFILECORRUPT;
    std::vector<uint8_t> image;
    try {
        image.resize(kHeaderSize + static_cast<size_t>(body));
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    // Starts at offset 0 again, because ParseImage expects the header in front of the body and
    // checks it as well.
    hr = bytes->ReadAt(at, image.data(), static_cast<ULONG>(image.size()), &got);
    if (FAILED(hr))
        return hr;
    if (got != image.size())
        return STG_E_DOCFILECORRUPT;
    return ParseImage(image.data(), image.size(), root);
}

// The caller gets the name and frees it with CoTaskMemFree. pwcsName stays null under
// STATFLAG_NONAME, for the nameless root and when memory runs out, so users of the result must
// expect null.
void FillStat(const Node& node, DWORD mode, DWORD flags, STATSTG* st)
{
    std::memset(st, 0, sizeof *st);
    if (!(flags & STATFLAG_NONAME) && !node.name.empty()) {
        // Counts the terminating unit: a name of four units takes (4 + 1) * 2 = 10 bytes.
        const size_t bytes = (node.name.size() + 1) * sizeof(OLECHAR);
        if (auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes))) {
            std::memcpy(name, node.name.c_str(), bytes);
            st->pwcsName = name;
        }
    }
    st->type = node.isStorage ? STGTY_STORAGE : STGTY_STREAM;
    st->cbSize.QuadPart = node.isStorage ? 0 : node.data.size();
    st->grfMode = mode;
    st->grfLocksSupported = 0;
    st->clsid = node.clsid;
    st->grfStateBits = node.stateBits;
}

// The common part of the three object kinds: the count and the tie to the tree.
template <class Interface>
class TreeObject : public Interface {
public:
    // Takes the tree's present generation; the object is valid as long as the two are equal.
    // m_Tree is declared before m_Generation and so is already set when the generation is read
    // through it.
    TreeObject(TreePtr tree, NodePtr node, DWORD mode)
        : m_Tree(std::move(tree)), m_Node(std::move(node)), m_Mode(mode), m_Generation(m_Tree->generation)
    {
    }
    virtual ~TreeObject() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, tq::uuidof<Interface>()) || IsExtraInterface(riid)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_Refs.fetch_add(1) + 1; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = m_Refs.fetch_sub(1) - 1;
        if (left == 0) {
            // Called while the derived object is still whole; from the base destructor the call
            // would not reach the override. The override also lets go of the tree's lock before
            // the delete drops what may be the last reference to the tree and its mutex.
            OnLastRelease();
            delete this;
        }
        return left;
    }

protected:
    virtual bool IsExtraInterface(REFIID) const { return false; }
    virtual void OnLastRelease() {}
    // Needs the tree's lock, under which the generation changes.
    bool Reverted() const { return m_Generation != m_Tree->generation; }

    TreePtr m_Tree;
    NodePtr m_Node;
    DWORD m_Mode;
    uint32_t m_Generation;

private:
    // Starts at 1: the first reference belongs to whoever receives the new object.
    std::atomic<ULONG> m_Refs{1};
};

// ---------------------------------------------------------------------------------------------

class Stream final : public TreeObject<IStream> {
public:
    Stream(TreePtr tree, NodePtr node, DWORD mode, ULONGLONG position = 0)
        : TreeObject(std::move(tree), std::move(node), mode), m_Position(position)
    {
        // Runs under the tree's lock, which the opening method or Clone holds. While the count is
        // above zero the element cannot be opened again by name, replaced, renamed, moved or
        // destroyed.
        ++m_Node->openCount;
    }

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pcbRead)
            *pcbRead = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (Reverted())
            return STG_E_REVERTED;
        if (!CanRead(m_Mode))
            return STG_E_ACCESSDENIED;
        const auto& data = m_Node->data;
        // At or past the end a read succeeds with zero bytes, so callers have to look at the count
        // and not at the result.
        if (m_Position >= data.size() || cb == 0)
            return S_OK;
        // With 10 bytes of data, position 8 and a cb of 5, n is 2. The test above keeps the
        // subtraction from wrapping.
        const ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb, data.size() - m_Position));
        std::memcpy(pv, data.data() + m_Position, n);
        m_Position += n;
        if (pcbRead)
            *pcbRead = n;
        return S_OK;
    }

    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (Reverted())
            return STG_E_REVERTED;
        if (!CanWrite(m_Mode))
            return STG_E_ACCESSDENIED;
        if (cb == 0)
            return S_OK;
        // The position may lie past the data: writing 4 bytes at position 20 of a 10-byte stream
        // makes it 24 bytes long, with zeros in bytes 10 to 19.
        const ULONGLONG end = m_Position + cb;
        if (end > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        auto& data = m_Node->data;
        // Growing is the last step that can fail, so it comes before the position, the dirty flag
        // and the count are changed.
        try {
            if (end > data.size())
                data.resize(static_cast<size_t>(end));  // a gap after a seek reads as zeros
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        std::memcpy(data.data() + m_Position, pv, cb);
        m_Position = end;
        m_Tree->dirty = true;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (Reverted())
            return STG_E_REVERTED;
        LONG64 base;
        switch (dwOrigin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<LONG64>(m_Position); break;
        case STREAM_SEEK_END: base = static_cast<LONG64>(m_Node->data.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        const LONG64 move = dlibMove.QuadPart;
        // base is not negative, so adding a negative move cannot overflow, and a forward move is
        // capped. From the end of a 10-byte stream, -4 gives 6 and -11 is refused. A position past
        // the end is allowed; the stream grows only when something is written there.
        if ((move < 0 && base + move < 0) || (move > 0 && static_cast<ULONGLONG>(move) > kMaxStreamSize))
            return STG_E_INVALIDFUNCTION;
        m_Position = static_cast<ULONGLONG>(base + move);
        if (plibNewPosition)
            plibNewPosition->QuadPart = m_Position;
        return S_OK;
    }

    STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (Reverted())
            return STG_E_REVERTED;
        if (!CanWrite(m_Mode))
            return STG_E_ACCESSDENIED;
        if (libNewSize.QuadPart > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        try {
            // Added bytes are zero. The position is not moved, so after shrinking it may lie past
            // the end, where Read yields nothing.
            m_Node->data.resize(static_cast<size_t>(libNewSize.QuadPart));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        m_Tree->dirty = true;
        return S_OK;
    }

    STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override
    {
        if (pcbRead)
            pcbRead->QuadPart = 0;
        if (pcbWritten)
            pcbWritten->QuadPart = 0;
        if (!pstm)
            return STG_E_INVALIDPOINTER;
        // The bytes are taken first, so that copying into this same stream or another of the
        // tree cannot see them move.
        std::vector<uint8_t> chunk;
        {
            // Released before pstm->Write. Two copies running in opposite directions between two
            // trees would otherwise each hold one lock and wait for the other.
            std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
            if (Reverted())
                return STG_E_REVERTED;
            if (!CanRead(m_Mode))
                return STG_E_ACCESSDENIED;
            const auto& data = m_Node->data;
            const ULONGLONG n = m_Position >= data.size() ? 0 : std::min<ULONGLONG>(cb.QuadPart, data.size() - m_Position);
            try {
                chunk.assign(data.begin() + static_cast<ptrdiff_t>(m_Position),
                             data.begin() + static_cast<ptrdiff_t>(m_Position + n));
            } catch (const std::bad_alloc&) {
                return STG_E_INSUFFICIENTMEMORY;
            }
            m_Position += n;
        }
        // Counts what was taken from this stream, whose position has already moved past it.
        // pcbWritten can be lower when the destination fails.
        if (pcbRead)
            pcbRead->QuadPart = chunk.size();
        ULONG written = 0;
        const HRESULT hr = chunk.empty() ? S_OK : pstm->Write(chunk.data(), static_cast<ULONG>(chunk.size()), &written);
        if (pcbWritten)
            pcbWritten->QuadPart = written;
        return hr;
    }

    // In a direct tree this writes the image of the whole root and not just this stream, since
    // Flush knows no smaller unit.
    STDMETHODIMP Commit(DWORD) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (Reverted())
            return STG_E_REVERTED;
        // A stream writes into its storage directly; only a direct root goes on to its bytes.
        return m_Tree->transacted ? S_OK : m_Tree->Flush();
    }

    // A stream has no transaction of its own, so there is nothing to undo here; the Revert of a
    // transacted root drops the changes made through its streams.
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override
    {
        if (!pstatstg)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (Reverted())
            return STG_E_REVERTED;
        FillStat(*m_Node, m_Mode, grfStatFlag, pstatstg);
        return S_OK;
    }

    // The clone shares the node, and so the bytes, but has a position of its own that starts at
    // this one's. It counts as a further opening, so the element stays busy until both are
    // released.
    STDMETHODIMP Clone(IStream** ppstm) override
    {
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (Reverted())
            return STG_E_REVERTED;
        try {
            *ppstm = new Stream(m_Tree, m_Node, m_Mode, m_Position);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        return S_OK;
    }

private:
    // IStream derives from ISequentialStream, so the pointer that QueryInterface gives out serves
    // for both.
    bool IsExtraInterface(REFIID riid) const override { return IsEqualGUID(riid, IID_ISequentialStream); }
    void OnLastRelease() override
    {
        // The node exists even after a revert, because this object holds it; the count is then
        // that of a node outside the current tree.
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        --m_Node->openCount;
    }

    ULONGLONG m_Position;
};

// ---------------------------------------------------------------------------------------------

class ElementEnum final : public IEnumSTATSTG {
public:
    // Takes over the entries together with their names, which Release frees. The list is a
    // snapshot without a tie to the tree, so later changes or a revert do not disturb an
    // enumeration.
    explicit ElementEnum(std::shared_ptr<const std::vector<STATSTG>> entries, size_t position = 0)
        : m_Entries(std::move(entries)), m_Position(position)
    {
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IEnumSTATSTG)) {
            *ppv = static_cast<IEnumSTATSTG*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_Refs.fetch_add(1) + 1; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = m_Refs.fetch_sub(1) - 1;
        if (left == 0) {
            // The names are freed without asking who else uses the list, so two enumerators must
            // not share one.
            for (const STATSTG& st : *m_Entries)
                CoTaskMemFree(st.pwcsName);
            delete this;
        }
        return left;
    }

    // Each entry handed out carries a name of its own from the task allocator.
    STDMETHODIMP Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) override
    {
        if (pceltFetched)
            *pceltFetched = 0;
        if (!rgelt && celt)
            return STG_E_INVALIDPOINTER;
        ULONG n = 0;
        while (n < celt && m_Position < m_Entries->size()) {
            STATSTG st = (*m_Entries)[m_Position];
            if (st.pwcsName) {
                const size_t bytes = (::wcslen(st.pwcsName) + 1) * sizeof(OLECHAR);
                auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
                // Running out of memory ends the batch: the entries already filled are still
                // handed out, the position stays on this one and the result is S_FALSE.
                if (!name)
                    break;
                std::memcpy(name, st.pwcsName, bytes);
                st.pwcsName = name;
            }
            rgelt[n++] = st;
            ++m_Position;
        }
        if (pceltFetched)
            *pceltFetched = n;
        // With three entries and the position at 2, a request for two yields one and S_FALSE. A
        // request for none yields S_OK.
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG celt) override
    {
        // The position does not pass the size, so this cannot wrap. With five entries and the
        // position at 3, skipping 4 moves to 5 and returns S_FALSE.
        const size_t left = m_Entries->size() - m_Position;
        m_Position += std::min<size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_Position = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumSTATSTG** ppenum) override
    {
        if (!ppenum)
            return STG_E_INVALIDPOINTER;
        *ppenum = nullptr;
        // The names are shared with the clone, so only one may free them: copy the list.
        try {
            auto copy = std::make_shared<std::vector<STATSTG>>(*m_Entries);
            // The copied entries still point to the original's names; each pointer is replaced
            // before a second enumerator exists that would free it.
            for (STATSTG& st : *copy) {
                if (!st.pwcsName)
                    continue;
                const size_t bytes = (::wcslen(st.pwcsName) + 1) * sizeof(OLECHAR);
                auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
                if (name)
                    std::memcpy(name, st.pwcsName, bytes);
                st.pwcsName = name;
            }
            *ppenum = new ElementEnum(std::move(copy), m_Position);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        return S_OK;
    }

private:
    // Private, so that an enumerator is not deleted from outside; Release does it when the count
    // reaches zero.
    ~ElementEnum() = default;

    std::atomic<ULONG> m_Refs{1};
    std::shared_ptr<const std::vector<STATSTG>> m_Entries;
    size_t m_Position;
};

// ---------------------------------------------------------------------------------------------

class Storage final : public TreeObject<IStorage> {
public:
    Storage(TreePtr tree, NodePtr node, DWORD mode, bool root, int depth)
        : TreeObject(std::move(tree), std::move(node), mode), m_Root(root), m_Depth(depth)
    {
        // The root is no storage's element, so there is no opening to count. OnLastRelease makes
        // the same distinction, and the two must agree.
        if (!m_Root)
            ++m_Node->openCount;
    }

    STDMETHODIMP CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                              IStream** ppstm) override
    {
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        // Held over both steps, so that no other thread can open or replace the new element before
        // MakeStream has counted it as open.
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        NodePtr node;
        HRESULT hr = CreateElement(pwcsName, grfMode, reserved1 | reserved2, false, &node);
        if (FAILED(hr))
            return hr;
        return MakeStream(node, grfMode, ppstm);
    }

    STDMETHODIMP OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2,
                            IStream** ppstm) override
    {
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        if (reserved1 || reserved2)
            return STG_E_INVALIDPARAMETER;
        // The check that the element is free and the counting in MakeStream belong together;
        // without one lock around both, two threads could open the same stream.
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        NodePtr node;
        HRESULT hr = OpenElement(pwcsName, grfMode, false, &node);
        if (FAILED(hr))
            return hr;
        return MakeStream(node, grfMode, ppstm);
    }

    STDMETHODIMP CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                               IStorage** ppstg) override
    {
        if (!ppstg)
            return STG_E_INVALIDPOINTER;
        *ppstg = nullptr;
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        // The format nests storages to a fixed depth.
        if (m_Depth >= kMaxDepth)
            return STG_E_INVALIDFUNCTION;
        NodePtr node;
        HRESULT hr = CreateElement(pwcsName, grfMode, reserved1 | reserved2, true, &node);
        if (FAILED(hr))
            return hr;
        return MakeStorage(node, grfMode, ppstg);
    }

    STDMETHODIMP OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                             DWORD reserved, IStorage** ppstg) override
    {
        if (!ppstg)
            return STG_E_INVALIDPOINTER;
        *ppstg = nullptr;
        if (pstgPriority || snbExclude)
            return STG_E_INVALIDFUNCTION;
        if (reserved)
            return STG_E_INVALIDPARAMETER;
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        NodePtr node;
        HRESULT hr = OpenElement(pwcsName, grfMode, true, &node);
        if (FAILED(hr))
            return hr;
        return MakeStorage(node, grfMode, ppstg);
    }

    STDMETHODIMP CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) override
    {
        if (!pstgDest || (ciidExclude && !rgiidExclude))
            return STG_E_INVALIDPOINTER;
        // Excluding IID_IStream leaves out the streams and IID_IStorage the inner storages; other
        // ids have no effect.
        bool noStreams = false, noStorages = false;
        for (DWORD i = 0; i < ciidExclude; ++i) {
            noStreams = noStreams || IsEqualGUID(rgiidExclude[i], IID_IStream);
            noStorages = noStorages || IsEqualGUID(rgiidExclude[i], IID_IStorage);
        }
        // A copy of what is to go, taken under the lock; the destination (which may be this
        // storage, one inside it or another tree) is written without it.
        NodePtr snapshot;
        {
            std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
            if (Reverted())
                return STG_E_REVERTED;
            try {
                snapshot = CopyNode(*m_Node);
            } catch (const std::bad_alloc&) {
                return STG_E_INSUFFICIENTMEMORY;
            }
        }
        // Filters the direct children only; a storage that is kept is copied with everything in
        // it. snbExclude is a list of names ended by a null pointer, compared without case. erase
        // returns the next position, so the loop goes on correctly after a removal.
        for (auto it = snapshot->children.begin(); it != snapshot->children.end();) {
            bool drop = it->second->isStorage ? noStorages : noStreams;
            for (SNB name = snbExclude; !drop && name && *name; ++name)
                drop = tq::EqualNoCase(*name, it->first);
            it = drop ? snapshot->children.erase(it) : std::next(it);
        }
        HRESULT hr = pstgDest->SetClass(snapshot->clsid);
        if (FAILED(hr))
            return hr;
        // Adds to what the destination holds: elements of the same name are replaced and the
        // others stay.
        return WriteChildren(*snapshot, pstgDest);
    }

    STDMETHODIMP MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest, const OLECHAR* pwcsNewName,
                               DWORD grfFlags) override
    {
        if (!pstgDest)
            return STG_E_INVALIDPOINTER;
        if (grfFlags != STGMOVE_MOVE && grfFlags != STGMOVE_COPY)
            return STG_E_INVALIDFLAG;
        // Also keeps a null pointer away from the lookup below, which builds a string from the
        // name.
        if (!IsValidName(pwcsName) || !IsValidName(pwcsNewName))
            return STG_E_INVALIDNAME;
        // An element moved onto itself would be replaced by its own copy and then destroyed.
        if (static_cast<IStorage*>(this) == pstgDest && tq::EqualNoCase(pwcsName, pwcsNewName))
            return STG_E_ACCESSDENIED;
        NodePtr snapshot;
        {
            std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
            if (Reverted())
                return STG_E_REVERTED;
            auto it = m_Node->children.find(pwcsName);
            if (it == m_Node->children.end())
                return STG_E_FILENOTFOUND;
            // Tested before anything is written, so that a move already known to fail at its
            // source leaves the destination alone. Copying is allowed even from an open element or
            // a storage without write access.
            if (grfFlags == STGMOVE_MOVE && (it->second->openCount || !CanWrite(m_Mode)))
                return STG_E_ACCESSDENIED;
            try {
                snapshot = CopyNode(*it->second);
            } catch (const std::bad_alloc&) {
                return STG_E_INSUFFICIENTMEMORY;
            }
        }
        // Only the copy is renamed, and WriteElement creates the element under that name.
        snapshot->name = pwcsNewName;
        HRESULT hr = WriteElement(*snapshot, pstgDest);
        if (FAILED(hr) || grfFlags == STGMOVE_COPY)
            return hr;
        // The lock was free during the write, so DestroyElement looks the name up again and
        // repeats the checks. If it refuses, its error is returned and the copy stays at the
        // destination.
        return DestroyElement(pwcsName);
    }

    STDMETHODIMP Commit(DWORD) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (Reverted())
            return STG_E_REVERTED;
        // Inner storages are direct within their root; the root's commit reaches the bytes.
        if (!m_Root && m_Tree->transacted)
            return S_OK;
        // Writes the whole tree, even when called on an inner storage of a direct root, and does
        // so whether or not anything has changed.
        return m_Tree->Flush();
    }

    STDMETHODIMP Revert() override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (Reverted())
            return STG_E_REVERTED;
        // Only a transacted root with changes has something to undo. For a direct root and for
        // inner storages the call succeeds without effect.
        if (!m_Root || !m_Tree->transacted || !m_Tree->dirty)
            return S_OK;
        NodePtr committed;
        // Loaded into a local first: if the bytes cannot be read, the tree and the objects open on
        // it stay as they are.
        const HRESULT hr = LoadTree(m_Tree->bytes, &committed);
        if (FAILED(hr))
            return hr;
        m_Tree->root = committed;
        m_Tree->dirty = false;
        ++m_Tree->generation;  // elements opened before are gone with the changes
        m_Node = committed;
        // The root takes on the new generation itself, or it would count as reverted too. When the
        // generation goes from 0 to 1, a stream opened earlier still holds 0 and is refused from
        // then on.
        m_Generation = m_Tree->generation;
        return S_OK;
    }

    STDMETHODIMP EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** ppenum) override
    {
        if (!ppenum)
            return STG_E_INVALIDPOINTER;
        *ppenum = nullptr;
        if (reserved1 || reserved2 || reserved3)
            return STG_E_INVALIDPARAMETER;
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (Reverted())
            return STG_E_REVERTED;
        try {
            auto entries = std::make_shared<std::vector<STATSTG>>();
            entries->reserve(m_Node->children.size());
            for (const auto& entry : m_Node->children) {
                STATSTG st;
                // The mode is 0 because listing an element does not open it. The names allocated
                // here pass with the list to ElementEnum.
                FillStat(*entry.second, 0, STATFLAG_DEFAULT, &st);
                entries->push_back(st);
            }
            *ppenum = new ElementEnum(std::move(entries));
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        return S_OK;
    }

    STDMETHODIMP DestroyElement(const OLECHAR* pwcsName) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        NodePtr node;
        HRESULT hr = FindForChange(pwcsName, &node);
        if (FAILED(hr))
            return hr;
        // The local node holds a reference, so the name passed as the key outlives the entry being
        // erased.
        m_Node->children.erase(node->name);
        m_Tree->dirty = true;
        return S_OK;
    }

    STDMETHODIMP RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        NodePtr node;
        HRESULT hr = FindForChange(pwcsOldName, &node);
        if (FAILED(hr))
            return hr;
        if (!IsValidName(pwcsNewName))
            return STG_E_INVALIDNAME;
        // The lookup ignores case, so renaming "data" to "Data" finds the element itself, which is
        // allowed. Only another element of that name stands in the way.
        auto other = m_Node->children.find(pwcsNewName);
        if (other != m_Node->children.end() && other->second != node)
            return STG_E_ACCESSDENIED;
        // The map is ordered by name, so the entry is taken out under its old name before the name
        // changes and is then put back under the new one. The key and node->name have to stay
        // equal, because erasing goes by node->name.
        m_Node->children.erase(node->name);
        node->name = pwcsNewName;
        m_Node->children.emplace(node->name, node);
        m_Tree->dirty = true;
        return S_OK;
    }

    // Element times are not kept.
    STDMETHODIMP SetElementTimes(const OLECHAR* pwcsName, const FILETIME*, const FILETIME*, const FILETIME*) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (Reverted())
            return STG_E_REVERTED;
        // A null name skips the lookup, and the call succeeds.
        if (pwcsName && m_Node->children.find(pwcsName) == m_Node->children.end())
            return STG_E_FILENOTFOUND;
        return S_OK;
    }

    STDMETHODIMP SetClass(REFCLSID clsid) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (Reverted())
            return STG_E_REVERTED;
        if (!CanWrite(m_Mode))
            return STG_E_ACCESSDENIED;
        m_Node->clsid = clsid;
        m_Tree->dirty = true;
        return S_OK;
    }

    STDMETHODIMP SetStateBits(DWORD grfStateBits, DWORD grfMask) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (Reverted())
            return STG_E_REVERTED;
        if (!CanWrite(m_Mode))
            return STG_E_ACCESSDENIED;
        // Only the bits in the mask change. With state 0x0F, new bits 0xF0 and mask 0x3C, 0x03 is
        // kept and 0x30 is added, which gives 0x33.
        m_Node->stateBits = (m_Node->stateBits & ~grfMask) | (grfStateBits & grfMask);
        m_Tree->dirty = true;
        return S_OK;
    }

    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override
    {
        if (!pstatstg)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (Reverted())
            return STG_E_REVERTED;
        FillStat(*m_Node, m_Mode, grfStatFlag, pstatstg);
        return S_OK;
    }

private:
    // The root's last reference: a direct root writes what changed, a transacted one drops its
    // uncommitted changes; elements still open are reverted from then on.
    void OnLastRelease() override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Tree->lock);
        if (!m_Root) {
            // Frees the element for the next opening; the node itself stays in the tree.
            --m_Node->openCount;
            return;
        }
        // Release returns a count and no HRESULT, so a failure of this write does not reach the
        // caller. Whoever needs the result calls Commit first.
        if (!Reverted() && !m_Tree->transacted && m_Tree->dirty)
            m_Tree->Flush();
        // Open elements keep the Tree alive through their own pointers. The raised generation
        // stops them before they could reach the bytes pointer that is cleared next.
        ++m_Tree->generation;
        if (m_Tree->bytes) {
            m_Tree->bytes->Release();
            m_Tree->bytes = nullptr;
        }
    }

    // The checks an element's mode must pass; the access may not exceed this storage's.
    HRESULT CheckElementMode(DWORD grfMode, bool storage) const
    {
        // STGM_TRANSACTED is let through for storages only, and MakeStorage then drops it, since
        // inner storages work directly on the tree.
        const DWORD allowed = kAccessMask | kShareMask | STGM_CREATE | (storage ? STGM_TRANSACTED : 0);
        if ((grfMode & ~allowed) || !ValidAccessAndShare(grfMode))
            return STG_E_INVALIDFLAG;
        // A share mode of 0 passes the check above but not this one: an element has to be opened
        // with STGM_SHARE_EXCLUSIVE.
        if ((grfMode & kShareMask) != STGM_SHARE_EXCLUSIVE)
            return STG_E_INVALIDFLAG;
        // A storage opened with STGM_READ refuses an element asked for with STGM_READWRITE, and
        // one opened with STGM_WRITE refuses an element asked for with STGM_READ.
        if ((CanWrite(grfMode) && !CanWrite(m_Mode)) || (CanRead(grfMode) && !CanRead(m_Mode)))
            return STG_E_ACCESSDENIED;
        return S_OK;
    }

    // Called with the lock held. It links a new, empty node into the tree but does not count it as
    // open; MakeStream or MakeStorage does that.
    HRESULT CreateElement(const OLECHAR* name, DWORD grfMode, DWORD reserved, bool storage, NodePtr* out)
    {
        if (Reverted())
            return STG_E_REVERTED;
        if (reserved)
            return STG_E_INVALIDPARAMETER;
        if (!IsValidName(name))
            return STG_E_INVALIDNAME;
        HRESULT hr = CheckElementMode(grfMode, storage);
        if (FAILED(hr))
            return hr;
        if (!CanWrite(m_Mode) || !CanWrite(grfMode))
            return STG_E_ACCESSDENIED;
        auto it = m_Node->children.find(name);
        if (it != m_Node->children.end()) {
            // STGM_CREATE replaces an existing element of either kind, so a stream can give way to
            // a storage. An element that is open cannot be replaced.
            if (!(grfMode & STGM_CREATE))
                return STG_E_FILEALREADYEXISTS;
            if (it->second->openCount)
                return STG_E_ACCESSDENIED;
        }
        try {
            // The new node is made and named before the old entry is erased, so running out of
            // memory at this point keeps the old element.
            auto node = std::make_shared<Node>(storage);
            node->name = name;
            if (it != m_Node->children.end())
                m_Node->children.erase(it);
            m_Node->children.emplace(node->name, node);
            *out = node;
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        m_Tree->dirty = true;
        return S_OK;
    }

    HRESULT OpenElement(const OLECHAR* name, DWORD grfMode, bool storage, NodePtr* out)
    {
        if (Reverted())
            return STG_E_REVERTED;
        if (!IsValidName(name))
            return STG_E_INVALIDNAME;
        if (grfMode & STGM_CREATE)
            return STG_E_INVALIDFLAG;
        HRESULT hr = CheckElementMode(grfMode, storage);
        if (FAILED(hr))
            return hr;
        auto it = m_Node->children.find(name);
        // An element of the other kind counts as not found.
        if (it == m_Node->children.end() || it->second->isStorage != storage)
            return STG_E_FILENOTFOUND;
        // One opening at a time, in line with the exclusive share mode. Further streams on the
        // same element come from Clone.
        if (it->second->openCount)
            return STG_E_ACCESSDENIED;
        *out = it->second;
        return S_OK;
    }

    // The common gate of DestroyElement and RenameElement, called with the lock held. The
    // reference it hands out keeps the node alive after its entry has left the map.
    HRESULT FindForChange(const OLECHAR* name, NodePtr* out)
    {
        if (Reverted())
            return STG_E_REVERTED;
        if (!IsValidName(name))
            return STG_E_INVALIDNAME;
        if (!CanWrite(m_Mode))
            return STG_E_ACCESSDENIED;
        auto it = m_Node->children.find(name);
        if (it == m_Node->children.end())
            return STG_E_FILENOTFOUND;
        if (it->second->openCount)
            return STG_E_ACCESSDENIED;
        *out = it->second;
        return S_OK;
    }

    HRESULT MakeStream(const NodePtr& node, DWORD mode, IStream** out)
    {
        try {
            *out = new Stream(m_Tree, node, mode);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        return S_OK;
    }

    HRESULT MakeStorage(const NodePtr& node, DWORD mode, IStorage** out)
    {
        try {
            *out = new Storage(m_Tree, node, mode & ~STGM_TRANSACTED, false, m_Depth + 1);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        return S_OK;
    }

    // Writes one element of a detached copy into a storage through its interface.
    static HRESULT WriteElement(const Node& node, IStorage* dest)
    {
        // STGM_CREATE replaces an element of the same name. As both reading and writing are asked
        // for, a Storage opened with STGM_WRITE alone refuses to be the destination.
        constexpr DWORD kMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        if (node.isStorage) {
            IStorage* inner = nullptr;
            HRESULT hr = dest->CreateStorage(node.name.c_str(), kMode, 0, 0, &inner);
            if (FAILED(hr))
                return hr;
            // The class and state bits are set here because CreateStorage takes only a name and a
            // mode.
            hr = inner->SetClass(node.clsid);
            if (SUCCEEDED(hr))
                hr = inner->SetStateBits(node.stateBits, 0xFFFFFFFFu);
            if (SUCCEEDED(hr))
                hr = WriteChildren(node, inner);
            // Released after a failure as well; otherwise the element would stay open in the
            // destination.
            inner->Release();
            return hr;
        }
        IStream* stream = nullptr;
        HRESULT hr = dest->CreateStream(node.name.c_str(), kMode, 0, 0, &stream);
        if (FAILED(hr))
            return hr;
        ULONG written = 0;
        // An empty stream is complete once it has been created.
        if (!node.data.empty())
            hr = stream->Write(node.data.data(), static_cast<ULONG>(node.data.size()), &written);
        stream->Release();
        return hr;
    }

    // Works through nested storages by calling back into WriteElement. It stops at the first
    // failure, and what was written before stays in the destination.
    static HRESULT WriteChildren(const Node& node, IStorage* dest)
    {
        for (const auto& entry : node.children) {
            const HRESULT hr = WriteElement(*entry.second, dest);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    // Marks the one object that can revert the tree and whose last release closes it.
    bool m_Root;
    // 0 for the root and one more than the parent's for an inner storage, counted as Reader counts
    // it. CreateStorage compares it with kMaxDepth, so that a tree does not nest deeper than
    // ParseImage accepts.
    int m_Depth;
};

HRESULT OpenRoot(ILockBytes* bytes, NodePtr root, DWORD mode, IStorage** out)
{
    try {
        auto tree = std::make_shared<Tree>();
        tree->root = root;
        tree->transacted = (mode & STGM_TRANSACTED) != 0;
        tree->writable = CanWrite(mode);
        // Set, and its reference added, before the Storage is made: if that fails, the tree's
        // destructor releases the bytes again.
        tree->bytes = bytes;
        bytes->AddRef();
        *out = new Storage(tree, root, mode, true, 0);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

// STGM_NOSCRATCH and STGM_NOSNAPSHOT are accepted but change nothing here; they only show again in
// the mode that Stat reports for the root.
constexpr DWORD kRootFlags = kAccessMask | kShareMask | STGM_TRANSACTED | STGM_CREATE | STGM_NOSCRATCH | STGM_NOSNAPSHOT;

}  // namespace

}  // namespace tqplat::stg

using namespace tqplat::stg;

HRESULT StgCreateDocfileOnILockBytes(ILockBytes* plkbyt, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen)
{
    if (!ppstgOpen)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!plkbyt)
        return STG_E_INVALIDPOINTER;
    if (reserved)
        return STG_E_INVALIDPARAMETER;
    // Creating writes an image at once, so a mode without write access is refused here, while
    // opening allows it.
    if ((grfMode & kUnsupportedRoot) || (grfMode & ~kRootFlags) || !ValidAccessAndShare(grfMode) || !CanWrite(grfMode))
        return STG_E_INVALIDFLAG;
    STATSTG st;
    std::memset(&st, 0, sizeof st);
    HRESULT hr = plkbyt->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    CoTaskMemFree(st.pwcsName);
    // Existing content is replaced only when STGM_CREATE asks for it; empty lock bytes need no
    // such flag.
    if (st.cbSize.QuadPart != 0 && !(grfMode & STGM_CREATE))
        return STG_E_FILEALREADYEXISTS;
    NodePtr root;
    try {
        root = std::make_shared<Node>(true);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    // The commit below leaves an image of 36 bytes: 12 of header and 24 for a root without
    // elements. It also gives a later Revert of a transacted root something to load.
    IStorage* storage = nullptr;
    hr = OpenRoot(plkbyt, root, grfMode, &storage);
    if (FAILED(hr))
        return hr;
    // The new, empty storage replaces what the bytes held, whatever the mode.
    hr = storage->Commit(STGC_DEFAULT);
    // Nothing has marked the tree dirty yet, so this Release closes the root without trying to
    // write a second time.
    if (FAILED(hr)) {
        storage->Release();
        return hr;
    }
    *ppstgOpen = storage;
    return S_OK;
}

HRESULT StgOpenStorageOnILockBytes(ILockBytes* plkbyt, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                                   DWORD reserved, IStorage** ppstgOpen)
{
    if (!ppstgOpen)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!plkbyt)
        return STG_E_INVALIDPOINTER;
    if (pstgPriority || snbExclude)
        return STG_E_INVALIDFUNCTION;
    if (reserved)
        return STG_E_INVALIDPARAMETER;
    // STGM_CREATE is refused, since opening needs an existing image. STGM_READ is allowed and
    // gives a tree that Flush does not write.
    if ((grfMode & kUnsupportedRoot) || (grfMode & STGM_CREATE) || (grfMode & ~kRootFlags) || !ValidAccessAndShare(grfMode))
        return STG_E_INVALIDFLAG;
    NodePtr root;
    // The whole tree is read now; after this the lock bytes are read again only by the Revert of a
    // changed transacted root.
    const HRESULT hr = LoadTree(plkbyt, &root);
    if (FAILED(hr))
        return hr;
    return OpenRoot(plkbyt, root, grfMode, ppstgOpen);
}
