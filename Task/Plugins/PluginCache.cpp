// The plug-in cache file: its name, its lock, its trust checks, and the manager's tables written
// to it and read back.
#include <Task/Plugins/PluginCache.h>

#include <cstring>
#include <memory>

#include <tq/files.h>
#include <tq/processlock.h>
#include <tqstream/tqstream.h>

#include <Task/Hosting/CRCUtility.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Task/Core/Language.h>
#include <Task/Plugins/PackageInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Plugins/PluginModule.h>
#include <Task/Core/ServiceExports.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// A count read from the file: at most what the remaining bytes can hold at unitSize bytes per
// entry, so that a damaged count neither allocates nor loops beyond the input.
uint32_t ReadBoundedCount(CvxwInStream& in, uint64_t unitSize)
{
    uint32_t count = 0;
    in >> count;
    if (count > in.Remaining() / unitSize)
        throw CtqEndOfStreamException();
    return count;
}

uint64_t Ticks(const FILETIME& time)
{
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Smallest encodings, for the count checks: a wide string is at least its 4-byte length.
constexpr uint64_t kMinString = 4;
constexpr uint64_t kMinModuleRecord = kMinString + 4 + 4;
constexpr uint64_t kMinDependency = kMinString + 8;
constexpr uint64_t kMinPattern = kMinString + 4;
constexpr uint64_t kMinCacheableRecord = 8;
constexpr uint64_t kMinSubclassEntry = 16 + 4;

// The check's directory and trailer after the cache's bytes: the directory header (marker, version
// 1.0.0), one entry (the name's length, the name, the image length 4, the CRC), the signature GUID
// and the cache's length.
constexpr char kCheckName[] = "vxwCacheCheck";
constexpr size_t kCheckNameLength = sizeof kCheckName - 1;
constexpr size_t kCheckEntryAt = 1 + 12 + 4;
constexpr size_t kCheckValueAt = kCheckEntryAt + 4 + kCheckNameLength + 4;
constexpr size_t kCheckTrailerAt = kCheckValueAt + 4;
constexpr size_t kCheckSize = kCheckTrailerAt + 16 + 8;
constexpr uint8_t kDirectorySignature[16] = {0xA1, 0xBB, 0x00, 0xD3, 0xD6, 0xC3, 0xCF, 0x47,
                                             0xB7, 0x52, 0xCB, 0x9F, 0xFD, 0x8A, 0xBC, 0xCC};
static_assert(kCheckSize == 66, "the check after the cache's bytes");

uint32_t LittleU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t LittleU64(const uint8_t* p)
{
    return static_cast<uint64_t>(LittleU32(p)) | static_cast<uint64_t>(LittleU32(p + 4)) << 32;
}

// A regular file on a disk: not a folder, a device, a pipe or a link opened as itself.
bool IsRegularFile(HANDLE file, BY_HANDLE_FILE_INFORMATION* info)
{
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, info) &&
           !(info->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// Opened to every user on the handle, when it is a regular file of one name: a second hard link
// may name a file outside the shared folder.
bool ShareOpenFile(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return IsRegularFile(file, &info) && info.nNumberOfLinks == 1 && tq::ShareFileWithEveryUser(file);
}

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

}  // namespace

Bramble::CtqEvent& vxwGetCacheLock()
{
    // Never destroyed: the plug-in manager may save its cache from the library's final clean-up.
    static Bramble::CtqEvent* lock = [] {
        auto* event = new Bramble::CtqEvent(u"TQ:VXW:vxwCacheLock", true, false);
        // Given back to the next waiter when a process ends holding it, however it ends.
        tqMarkProcessLock(event->m_hEvent);
        event->SetPumpMessages(true);
        return event;
    }();
    return *lock;
}

tq::wstring vxwDataFilePath(const tq::wstring& name)
{
    tq::wstring folder;
    CreateDataDirectoryIfNecessary(folder);
    if (folder.empty())
        return tq::wstring();
    if (folder.back() != u'\\')
        folder += u'\\';
    return folder + name;
}

tq::wstring vxwGetCachePath()
{
    return vxwDataFilePath(u"vxwCache" + tq::wstring(vxwGetLanguageCode(vxwChooseLanguage(0xFFFFFFFFu))) + u".vxc");
}

// ---------------------------------------------------------------------------------------------
// The content

void CvxwPluginManager::WriteCacheContent(CvxwOutStream& out)
{
    CtqSingleLock lock(m_Lock);
    CvxwCacheable::ManagerScope scope(this);
    out << vxwGetFrameworkFolder();
    out << kVxwCacheFormat;
    WriteCacheTables(out);
}

void CvxwPluginManager::WriteCacheTables(CvxwOutStream& out)
{
    CtqSingleLock lock(m_Lock);
    CvxwCacheable::ManagerScope scope(this);
    // Every position is written, so that the indices of the objects below name these records.
    out << static_cast<uint32_t>(m_Modules.size());
    for (CvxwPluginModule* module : m_Modules) {
        if (!module) {
            out << tq::wstring() << uint32_t(0) << uint32_t(0);
            continue;
        }
        out << module->m_Path;
        out << static_cast<uint32_t>(module->m_Dependencies.size());
        for (const auto& dependency : module->m_Dependencies)
            out << dependency.first << static_cast<uint32_t>(dependency.second.dwLowDateTime)
                << static_cast<uint32_t>(dependency.second.dwHighDateTime);
        out << static_cast<uint32_t>(module->m_Patterns.size());
        for (const CvxwPluginModule::Pattern& pattern : module->m_Patterns)
            out << pattern.Path << pattern.Depth;
    }

    vxwWritePackageMap(out, m_Packages);

    std::vector<CvxwEBaseInfo*> infos;
    for (CvxwEBaseInfo* info : m_InfoList)
        if (info && info->GetKind() != CvxwCacheable::kUserDefinedStepKind)
            infos.push_back(info);
    out << static_cast<uint32_t>(infos.size());
    for (CvxwEBaseInfo* info : infos)
        info->Write(out);

    std::vector<CvxwECodeGenerator*> generators;
    for (CvxwECodeGenerator* generator : m_CodeGenerators)
        if (generator)
            generators.push_back(generator);
    out << static_cast<uint32_t>(generators.size());
    for (CvxwECodeGenerator* generator : generators)
        generator->Write(out);

    out << static_cast<uint32_t>(m_SubclassMap.size());
    for (const auto& entry : m_SubclassMap) {
        out << entry.first << static_cast<uint32_t>(entry.second.size());
        for (const GUID& subclass : entry.second)
            out << subclass;
    }
}

bool CvxwPluginManager::ReadCacheContent(CvxwInStream& in)
{
    CtqSingleLock lock(m_Lock);
    CvxwCacheable::ManagerScope scope(this);

    // A cache of a framework installed elsewhere, or of another format, is not this one's.
    tq::wstring folder;
    in >> folder;
    if (folder != vxwGetFrameworkFolder())
        return false;
    uint32_t format = 0;
    in >> format;
    if (format != kVxwCacheFormat)
        return false;
    ReadCacheTables(in);
    return true;
}

void CvxwPluginManager::ReadCacheTables(CvxwInStream& in)
{
    CtqSingleLock lock(m_Lock);
    CvxwCacheable::ManagerScope scope(this);
    const uint32_t modules = ReadBoundedCount(in, kMinModuleRecord);
    for (uint32_t i = 0; i < modules; ++i) {
        auto module = std::make_unique<CvxwPluginModule>();
        in >> module->m_Path;
        const uint32_t dependencies = ReadBoundedCount(in, kMinDependency);
        for (uint32_t d = 0; d < dependencies; ++d) {
            tq::wstring path;
            uint32_t low = 0;
            uint32_t high = 0;
            in >> path >> low >> high;
            module->m_Dependencies[path] = FILETIME{low, high};
        }
        const uint32_t patterns = ReadBoundedCount(in, kMinPattern);
        for (uint32_t p = 0; p < patterns; ++p) {
            tq::wstring pattern;
            uint32_t depth = 0;
            in >> pattern >> depth;
            // Normalised and kept free of duplicates; scanned when the module is checked.
            module->AddCacheDependency(pattern, depth, false);
        }
        m_Modules.push_back(module.release());
    }

    vxwReadPackageMap(in, m_Packages);

    const uint32_t infos = ReadBoundedCount(in, kMinCacheableRecord);
    for (uint32_t i = 0; i < infos; ++i) {
        CvxwCacheable* object = CvxwCacheable::Construct(in);
        auto* info = dynamic_cast<CvxwEBaseInfo*>(object);
        if (!info) {
            CvxwCacheable::Discard(object);
            throw CtqStreamException(u"Unknown object type in cache.");
        }
        m_InfoList.push_back(info);
    }

    const uint32_t generators = ReadBoundedCount(in, kMinCacheableRecord);
    for (uint32_t i = 0; i < generators; ++i) {
        CvxwCacheable* object = CvxwCacheable::Construct(in);
        auto* generator = dynamic_cast<CvxwECodeGenerator*>(object);
        if (!generator) {
            CvxwCacheable::Discard(object);
            throw CtqStreamException(u"Unknown object type in cache.");
        }
        m_CodeGenerators.push_back(generator);
    }

    const uint32_t relations = ReadBoundedCount(in, kMinSubclassEntry);
    for (uint32_t i = 0; i < relations; ++i) {
        GUID type = GUID_NULL;
        in >> type;
        const uint32_t count = ReadBoundedCount(in, 16);
        std::vector<GUID> subclasses(count);
        for (GUID& subclass : subclasses)
            in >> subclass;
        m_SubclassMap[type] = std::move(subclasses);
    }

    RebuildTypeIndex();
}

// ---------------------------------------------------------------------------------------------
// The check

std::vector<uint8_t> vxwAppendCacheCheck(const std::vector<uint8_t>& cache)
{
    const uint32_t crc = vxwCRC32(0, cache.data(), cache.size());
    // Written by the stream classes, so that the check is a sub-stream of the file like any other.
    CtqComPtr<CtqMemoryStream> stream;
    stream.Attach(tqCreateMemoryStream(false));
    ULONG written = 0;
    if (FAILED(stream->Write(cache.data(), static_cast<ULONG>(cache.size()), &written)) || written != cache.size())
        tq::ThrowHr(E_OUTOFMEMORY);
    {
        CtqComPtr<ItqStream> check;
        if (FAILED(stream->CreateSubStream(kVxwCacheCheckName, &check)) || !check)
            tq::ThrowHr(E_FAIL);
        const uint8_t value[4] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                                  static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)};
        if (FAILED(check->Write(value, 4, &written)) || written != 4)
            tq::ThrowHr(E_OUTOFMEMORY);
    }
    ULONG length = 0;
    BYTE* bytes = stream->Detach(&length);
    std::vector<uint8_t> out(bytes, bytes + length);
    HeapFree(GetProcessHeap(), 0, bytes);
    return out;
}

bool vxwVerifyCacheCheck(const std::vector<uint8_t>& file, size_t* cacheLength)
{
    *cacheLength = file.size();
    // The check's trailer names a directory of exactly the check's size; no cache without a check
    // ends that way, as its own directory always holds the side stream of its texts and more.
    if (file.size() < kCheckSize)
        return true;
    const size_t cache = file.size() - kCheckSize;
    const uint8_t* check = file.data() + cache;
    if (std::memcmp(check + kCheckTrailerAt, kDirectorySignature, 16) != 0 ||
        LittleU64(check + kCheckTrailerAt + 16) != cache)
        return true;
    *cacheLength = cache;
    const bool formed = check[0] == 0 && LittleU32(check + 1) == 1 && LittleU32(check + 5) == 0 &&
                        LittleU32(check + 9) == 0 && LittleU32(check + 13) == 1 &&
                        LittleU32(check + kCheckEntryAt) == kCheckNameLength &&
                        std::memcmp(check + kCheckEntryAt + 4, kCheckName, kCheckNameLength) == 0 &&
                        LittleU32(check + kCheckEntryAt + 4 + kCheckNameLength) == 4;
    return formed && LittleU32(check + kCheckValueAt) == vxwCRC32(0, file.data(), cache);
}

// ---------------------------------------------------------------------------------------------
// Shared files

void vxwShareWithEveryUser(const tq::wstring& path)
{
    HandleCloser file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    if (file.handle != INVALID_HANDLE_VALUE)
        ShareOpenFile(file.handle);
}

bool vxwReadSharedFile(const tq::wstring& path, std::vector<uint8_t>* bytes, FILETIME* lastWrite)
{
    bytes->clear();
    HandleCloser file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                                  nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // No stream is larger than 32 bits can count.
    if (!IsRegularFile(file.handle, &info) || info.nFileSizeHigh != 0)
        return false;
    bytes->resize(info.nFileSizeLow);
    DWORD got = 0;
    if (!ReadFile(file.handle, bytes->data(), info.nFileSizeLow, &got, nullptr) || got != info.nFileSizeLow) {
        bytes->clear();
        return false;
    }
    if (lastWrite)
        *lastWrite = info.ftLastWriteTime;
    return true;
}

CtqMemoryStream* vxwOpenSharedStream(const tq::wstring& path, std::vector<uint8_t>* bytes)
{
    if (!vxwReadSharedFile(path, bytes, nullptr))
        return nullptr;
    CtqComPtr<CtqMemoryStream> stream;
    stream.Attach(tqCreateMemoryStream(false));
    if (!stream || FAILED(stream->Attach(bytes->data(), static_cast<ULONG>(bytes->size()), true)))
        return nullptr;
    return stream.Detach();
}

bool vxwWriteSharedFile(const tq::wstring& side, const void* bytes, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return false;
    // A name left there goes first, itself: a link is removed, never followed.
    DeleteFileW(side.c_str());
    bool written = false;
    {
        HandleCloser file{CreateFileW(side.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
        if (file.handle == INVALID_HANDLE_VALUE)
            return false;
        DWORD done = 0;
        written = WriteFile(file.handle, bytes, static_cast<DWORD>(size), &done, nullptr) && done == size &&
                  ShareOpenFile(file.handle) && FlushFileBuffers(file.handle);
    }
    if (!written)
        DeleteFileW(side.c_str());
    return written;
}

bool vxwReplaceSharedFile(const tq::wstring& path, const void* bytes, size_t size)
{
    // The lock the caller holds keeps other processes off the side file.
    const tq::wstring side = path + u".new";
    if (!vxwWriteSharedFile(side, bytes, size))
        return false;
    if (MoveFileExW(side.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(side.c_str());
    return false;
}

std::vector<uint8_t> vxwStreamBytes(DWORD flags, const std::function<void(CvxwOutStream&)>& write)
{
    CtqComPtr<CtqMemoryStream> stream;
    stream.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(stream, nullptr, flags);
        write(out);
    }
    ULONG length = 0;
    BYTE* bytes = stream->Detach(&length);
    std::vector<uint8_t> out(bytes, bytes + length);
    if (bytes)
        HeapFree(GetProcessHeap(), 0, bytes);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The file

void CvxwPluginManager::LoadCache()
{
    CtqSingleLock lock(m_Lock);
    CtqSingleLock cacheLock(vxwGetCacheLock());

    const tq::wstring path = vxwGetCachePath();
    if (path.empty())
        return;
    // Read whole at once and parsed from memory. A link in the cache's place is no cache: the
    // start rebuilds it, and the save replaces the link by a file of its own.
    std::vector<uint8_t> bytes;
    FILETIME written{0, 0};
    if (!vxwReadSharedFile(path, &bytes, &written))
        return;
    // A framework library installed or rebuilt after the cache was written invalidates it.
    if (Ticks(written) < Ticks(vxwGetFileTime(vxwGetFrameworkModulePath())))
        return;
    // A cache whose bytes changed after it was written is not trusted: it is rebuilt.
    size_t length = 0;
    if (!vxwVerifyCacheCheck(bytes, &length)) {
        VXW_TRACE(u"The plugin cache failed its check and is rebuilt: %s", path.c_str());
        return;
    }
    CtqComPtr<CtqMemoryStream> stream;
    stream.Attach(tqCreateMemoryStream(false));
    // A directory that cannot be read throws, as any damage the reader meets.
    if (FAILED(stream->Attach(bytes.data(), static_cast<ULONG>(length), true)))
        return;
    // Every cache keeps its texts (the folder first) in the side stream; one without it lost its
    // directory, and its texts and chunks would be read as something else.
    CtqComPtr<ItqStream> texts;
    if (stream->OpenSubStream(u"UnicodeStringStream", &texts) != S_OK || !texts)
        return;
    texts.Release();
    CvxwInStream in(stream, nullptr, kVxwCacheStreamFlags);
    ReadCacheContent(in);
}

void CvxwPluginManager::SaveCache()
{
    try {
        // The manager's order, as for reading and the My Steps files: m_Lock, then the
        // cross-process lock. Taken the other way round, a thread that holds m_Lock and waits for
        // the cache lock would never get it.
        CtqSingleLock lock(m_Lock);
        CtqSingleLock cacheLock(vxwGetCacheLock());
        // Without the cross-process lock another process may be saving at the same time: this
        // one gives up rather than write as if it held it.
        if (!cacheLock.held) {
            VXW_TRACE(u"The plug-in cache was not saved: its lock could not be had.");
            return;
        }
        const tq::wstring path = vxwGetCachePath();
        if (path.empty())
            return;
        // Made whole in memory, then written beside the cache and renamed over it, so that an
        // interrupted or failed save leaves the old cache, never a partial one.
        bool made = false;
        std::vector<uint8_t> bytes;
        try {
            bytes = vxwAppendCacheCheck(
                vxwStreamBytes(kVxwCacheStreamFlags, [this](CvxwOutStream& out) { WriteCacheContent(out); }));
            made = true;
        } catch (...) {
            // Nothing is written: the cache in place stays.
        }
        if (made)
            vxwReplaceSharedFile(path, bytes.data(), bytes.size());
        // Whatever became of this save, the cache in place stays open to every user.
        vxwShareWithEveryUser(path);
    } catch (...) {
        // Saving the cache never fails the manager's destruction.
    }
}
