// The stream objects: one base with the sub-stream table and its directory, and streams over
// memory (the heap or a movable global-memory block), a registry value, a file and an OLE
// lock-bytes object.
//
// Directory format, after a stream's own data of length D (integers in the byte order of the
// directory's header, little-endian from this system):
//   D      header: marker byte, u32 1, u32 0, u32 0 (format 1.0.0)
//   D+13   u32 N, then N entries in ascending byte order of their names:
//          u32 L, L bytes of the ANSI name, u32 M, M bytes of the sub-stream's image (its own
//          data, followed by its own directory and trailer when it has sub-streams)
//   end-24 the signature GUID {D300BBA1-C3D6-47CF-B752-CB9FFD8ABCCC} (16 bytes, raw)
//   end-8  u64 D (raw)
// A stream without sub-streams is stored as its bare data.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <objidl.h>
#include <tqstream/tqtypedstream.h>

TQ_DEFINE_GUID(TQSTREAM_DIRECTORY_SIGNATURE, "D300BBA1-C3D6-47CF-B752-CB9FFD8ABCCC");

class CtqStreamBaseImp;
class CtqMemoryStream;
struct CtqSharedBytes;

// The tree a sub-stream belongs to: its root, for as long as the root lives. A sub-stream held
// past its root's death refuses to commit instead of writing into a dead object.
struct CtqStreamTree {
    CtqStreamBaseImp* root = nullptr;
};

class VXW_INTERNAL CtqStreamBaseImp : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public ItqStream5 {
public:
    TQ_BEGIN_INTERFACE_MAP(CtqStreamBaseImp)
        TQ_INTERFACE_ENTRY(ItqStream)
        TQ_INTERFACE_ENTRY(ItqStream2)
        TQ_INTERFACE_ENTRY(ItqStream3)
        TQ_INTERFACE_ENTRY(ItqStream4)
        TQ_INTERFACE_ENTRY(ItqStream5)
    TQ_END_INTERFACE_MAP()

    // Sub-streams lie at most this many levels below their root (the root's own are level 1):
    // a directory that nests deeper is refused at load, and no deeper sub-stream is made, so a
    // commit never stores a tree that cannot be loaded again.
    static constexpr ULONG kMaxDepth = 64;

    CtqStreamBaseImp();

    STDMETHOD(LoadDirectory)(DWORD writable) override;
    STDMETHOD(CommitDirectory)() override;
    STDMETHOD(OpenSubStream)(LPCWSTR name, ItqStream** ppStream) override;
    STDMETHOD(CreateSubStream)(LPCWSTR name, ItqStream** ppStream) override;
    STDMETHOD(DeleteSubStream)(LPCWSTR name) override;
    STDMETHOD(Rewind)() override;
    STDMETHOD(Clear)() override;
    STDMETHOD(GetSubStreamCount)(ULONG* pCount) override;
    STDMETHOD(GetSubStreamNames)(BSTR** ppNames, ULONG* pCount) override;
    STDMETHOD(CopyTo)(ItqStream* pDestination) override;
    STDMETHOD(GetLoadedSize)(ULONGLONG* pSize) override;
    STDMETHOD(CreateSubStreamEx)(LPCWSTR name, DWORD flags, ItqStream** ppStream) override;

    virtual ~CtqStreamBaseImp();
    // Makes the object of a new sub-stream (no reader) or of a loaded one (reader positioned at
    // its image of imageLength bytes). The root of a tree makes all its sub-streams, so the
    // root's class decides their kind. The new object's target is target, or owner when target
    // is null. A failure is thrown: an HRESULT, or a stream exception for a bad image.
    virtual HRESULT CreateChildStream(ItqStream** ppStream, CtqStreamBaseImp* target, CtqStreamBaseImp* owner,
                                      CtqInStream* reader, ULONG imageLength, bool tempFile);

    // The root the stream's bytes go to at commit; null for a root (and for a sub-stream whose
    // root is gone).
    CtqStreamBaseImp* GetTarget() const;
    bool IsWritable() const { return m_Writable != 0; }
    // The ANSI key of a sub-stream name (unmappable characters become a space).
    static std::string SubStreamKey(LPCWSTR name);
    static CtqStreamBaseImp* Impl(ItqStream* stream) { return static_cast<CtqStreamBaseImp*>(stream); }
    // The stream as a memory stream, or null: loaded sub-streams read a memory stream's bytes in
    // place.
    virtual CtqMemoryStream* AsMemoryStream() { return nullptr; }

protected:
    // Commit, second step: appends size bytes of this stream to output at its position. The
    // default copies in pieces of at most 32 KiB.
    virtual HRESULT AppendTo(ItqStream* output, ULONGLONG size);
    // LoadDirectory with writable set: the directory and images leave the stream's bytes.
    virtual void CutToData(ULONGLONG dataLength) { SetSize(dataLength); }
    // Before a root commits: room for size bytes, so that its buffer is sized once.
    virtual void Reserve(ULONGLONG) {}
    // The stream's length, with its position left where it is.
    virtual ULONGLONG Length();
    // The position that TQSTREAM_SEEK_DATAEND measures from, given the stream's end.
    ULONGLONG DataEnd(ULONGLONG end) const;
    // Enters a new sub-stream into the tree of target (or of owner), one level below owner.
    void JoinTree(CtqStreamBaseImp* target, CtqStreamBaseImp* owner);
    // The stream that makes sub-streams for this one: its root, or itself.
    CtqStreamBaseImp* MakerOfChildren();
    bool IsSubStream() const { return m_IsSubStream; }
    void ResetDirectoryState();
    // Whether sub-streams of this stream would still lie within kMaxDepth.
    bool MayHaveSubStreams() const { return m_Depth < kMaxDepth; }

    // Keyed by bytes; looked up by std::string_view as well.
    std::map<std::string, CtqComPtr<ItqStream>, std::less<>> m_SubStreams;
    BYTE m_DirectoryLoaded = 0;
    BYTE m_Committed = 0;
    BYTE m_Writable = 1;
    ULONGLONG m_DataLength = ~0ull;
    ULONGLONG m_LoadedSize = 0;

private:
    HRESULT LoadEntries(ULONGLONG end);
    // What the commit adds to the output: this stream's bytes when it is a sub-stream, and its
    // directory with every image in it.
    ULONGLONG CommittedLength();

    std::shared_ptr<CtqStreamTree> m_Tree;  // for a root, made with its first sub-stream
    bool m_IsSubStream = false;
    ULONG m_Depth = 0;
};

// ---------------------------------------------------------------------------------------------

class VXW_INTERNAL CtqMemoryStream : public CtqStreamBaseImp {
public:
    CtqMemoryStream() = default;
    ~CtqMemoryStream() override;

    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHOD(Seek)(LONG offset, DWORD origin, ULONGLONG* pNewPosition) override;
    STDMETHOD(SetSize)(ULONGLONG size) override;
    STDMETHOD(Commit)() override;

    // The start of the data; null without a buffer.
    BYTE* GetBuffer() const { return m_Start; }
    ULONG GetSize() const { return static_cast<ULONG>(m_DataEnd - m_Start); }
    // Commits the directory, then hands out the heap buffer (null for a global-memory stream)
    // with the length from the start to the position, and leaves the stream empty. The block's
    // HeapSize is that length; free it with HeapFree.
    BYTE* Detach(ULONG* pLength);
    // Commits the directory, then hands out the global-memory block with the data length in its
    // first u32 (null for a heap stream or one without a block), and leaves the stream empty.
    HGLOBAL DetachHGlobal();
    // Adopts a buffer of size bytes (0xFFFFFFFF: its HeapSize) at position 0 and loads its
    // directory, writable unless readOnly. A writable buffer must come from HeapAlloc on the
    // process heap; the stream grows and frees it. A read-only buffer stays the caller's.
    HRESULT Attach(void* buffer, ULONG size, bool readOnly);
    // Adopts a global-memory block read-only: the data length from its first u32 (at most what
    // the block holds after it), the data after it; loads the directory not writable. The block
    // stays the caller's; the stream keeps it locked while it uses it.
    HRESULT AttachHGlobal(HGLOBAL block);

    // Makes this new sub-stream the image of length bytes at owner's position, read in place
    // from owner's buffer until either side changes it, and moves owner past the image; then
    // loads the image's directory writable. S_FALSE when owner's buffer cannot be shared (the
    // caller copies the image instead).
    HRESULT AttachImageOf(CtqMemoryStream* owner, ULONG length);

    void UseGlobalMemory(bool global) { m_Global = global ? 1 : 0; }
    bool IsReadOnly() const { return m_ReadOnly != 0; }
    CtqMemoryStream* AsMemoryStream() override { return this; }

protected:
    HRESULT AppendTo(ItqStream* output, ULONGLONG size) override;
    void CutToData(ULONGLONG dataLength) override;
    void Reserve(ULONGLONG size) override;
    ULONGLONG Length() override { return GetSize(); }
    void ReleaseBuffer();
    bool Grow(ULONGLONG needed);
    // Moves the stream to a buffer of its own of exactly size bytes (the data beyond are cut; the
    // bytes beyond the old data are not set); false when the memory cannot be had.
    bool Reallocate(ULONGLONG size);
    // Drops this stream's share of a buffer that loaded sub-streams read in place.
    void DropShared();

    BYTE m_ReadOnly = 0;
    BYTE m_Global = 0;
    HGLOBAL m_hGlobal = nullptr;
    BYTE* m_Start = nullptr;
    BYTE* m_CapacityEnd = nullptr;
    BYTE* m_DataEnd = nullptr;
    BYTE* m_Position = nullptr;
    // Set while the buffer lies in a heap block that other streams of the tree read too: the
    // block of a loaded stream whose sub-streams read their images where they lie. Nothing writes
    // such a block; a stream that changes its bytes first moves them to a buffer of its own.
    CtqSharedBytes* m_Shared = nullptr;
    // The first buffer of a new sub-stream (most chunks are small): it lives in the object, and
    // its bytes move to the heap when they outgrow it or leave the stream.
    static constexpr ULONG kInlineSize = 64;
    alignas(16) BYTE m_Inline[kInlineSize];
};

// A memory stream loaded from a REG_BINARY value under HKEY_CURRENT_USER "Software\Quorvane\" +
// subkey, and stored back (bytes up to the final position) when it was written.
class VXW_INTERNAL CtqRegistryStream : public CtqMemoryStream {
public:
    CtqRegistryStream() = default;
    ~CtqRegistryStream() override;

    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    HRESULT Open(const tq::wstring& subKey, const tq::wstring& valueName);

private:
    tq::wstring m_SubKey;
    tq::wstring m_ValueName;
    BYTE m_Dirty = 0;
};

// The read handle that all windows of one file root share, with where it was left.
struct VXW_INTERNAL CtqSharedFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ULONGLONG position = 0;
    ~CtqSharedFile();
};

// A file, or a read-only window onto the file of its root (a loaded sub-stream), or a temporary
// file that disappears when it is closed. The windows of a root read its file through one second
// handle, each from its own position, so that a file with many sub-streams needs two handles.
class VXW_INTERNAL CtqFileStream : public CtqStreamBaseImp {
public:
    CtqFileStream() = default;
    ~CtqFileStream() override;

    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHOD(Seek)(LONG offset, DWORD origin, ULONGLONG* pNewPosition) override;
    STDMETHOD(SetSize)(ULONGLONG size) override;
    STDMETHOD(Commit)() override;
    HRESULT CreateChildStream(ItqStream** ppStream, CtqStreamBaseImp* target, CtqStreamBaseImp* owner,
                              CtqInStream* reader, ULONG imageLength, bool tempFile) override;

    // The factory's open: S_OK, or the failure of CreateFileW.
    HRESULT Open(const tq::wstring& path, bool create, bool read, bool write, bool deleteOnClose);
    const tq::wstring& GetFileName() const { return m_FileName; }
    bool IsWindow() const { return m_IsWindow; }
    bool HasWriteAccess() const { return m_Write != 0; }

private:
    HRESULT OpenWindow(const std::shared_ptr<CtqSharedFile>& file, const tq::wstring& fileName, ULONGLONG base,
                       ULONG length);
    HRESULT OpenTemporary(const tq::wstring& besideFile);
    // The handle reads and writes go through, placed at this stream's position.
    HANDLE PlacedHandle();
    bool MoveTo(ULONGLONG position);
    bool FileSize(ULONGLONG* size) const;

    tq::wstring m_FileName;
    HANDLE m_File = INVALID_HANDLE_VALUE;  // a window's is its root's shared read handle
    ULONGLONG m_WindowBase = 0;
    ULONG m_WindowLength = 0;
    BYTE m_Read = 0;
    BYTE m_Write = 0;
    bool m_IsWindow = false;
    ULONGLONG m_FilePosition = 0;  // this stream's position in the file
    std::shared_ptr<CtqSharedFile> m_WindowFile;  // a root's: made with its first window
};

// A stream over an ILockBytes object. A stream opened writable cuts its directory off only in
// its own view: the object keeps its stored sub-streams until the stream is written and commits.
class VXW_INTERNAL CtqLockBytesStream : public CtqStreamBaseImp {
public:
    CtqLockBytesStream() = default;
    ~CtqLockBytesStream() override;

    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHOD(Seek)(LONG offset, DWORD origin, ULONGLONG* pNewPosition) override;
    STDMETHOD(SetSize)(ULONGLONG size) override;
    STDMETHOD(Commit)() override;

    HRESULT Open(ILockBytes* lockBytes, bool readOnly);

protected:
    void CutToData(ULONGLONG dataLength) override;

private:
    ULONG m_Position = 0;
    ULONG m_Size = 0;
    CtqComPtr<ILockBytes> m_LockBytes;
    BYTE m_Dirty = 0;
    bool m_TrimPending = false;  // the object holds bytes beyond m_Size that the stream cut off
};

// ---------------------------------------------------------------------------------------------
// Factories: each returns the new stream with one reference, which the caller owns. Creation
// failures are thrown as HRESULTs (E_OUTOFMEMORY); a directory that cannot be loaded throws the
// stream exception it met.

VXW_INTERNAL CtqMemoryStream* tqCreateMemoryStream(bool globalMemory);
// The REG_BINARY value's bytes; empty when there is no such key or binary value.
VXW_INTERNAL CtqRegistryStream* tqCreateRegistryStream(const tq::wstring& subKey, const tq::wstring& valueName);
// Null when the file cannot be opened. create: CREATE_ALWAYS; else write: OPEN_ALWAYS; else
// OPEN_EXISTING. A file opened for reading and not created loads its directory, writable when
// opened for writing too.
VXW_INTERNAL CtqFileStream* tqCreateFileStream(const tq::wstring& path, bool create, bool read, bool write,
                                               bool deleteOnClose);
VXW_INTERNAL CtqLockBytesStream* tqCreateLockBytesStream(ILockBytes* lockBytes, bool readOnly);
