// The plug-in cache file: its name, its lock, its trust checks, and the manager's tables written
// to it and read back.
#include <Task/Plugins/PluginCache.h>

#include <sys/stat.h>

#include <memory>

#include <tq/paths.h>
#include <tqstream/tqstream.h>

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

}  // namespace

Bramble::CtqEvent& vxwGetCacheLock()
{
    // Never destroyed: the plug-in manager may save its cache from the library's final clean-up.
    static Bramble::CtqEvent* lock = [] {
        auto* event = new Bramble::CtqEvent(u"TQ:VXW:vxwCacheLock", true, false);
        event->SetPumpMessages(true);
        return event;
    }();
    return *lock;
}

tq::wstring vxwGetCachePath()
{
    tq::wstring folder;
    CreateDataDirectoryIfNecessary(folder);
    if (folder.empty())
        return tq::wstring();
    if (folder.back() != u'\\')
        folder += u'\\';
    return folder + u"vxwCache" + vxwGetLanguageCode(vxwChooseLanguage(0xFFFFFFFFu)) + u".vxc";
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
// The file

void CvxwPluginManager::LoadCache()
{
    CtqSingleLock lock(m_Lock);
    CtqSingleLock cacheLock(vxwGetCacheLock());

    const tq::wstring path = vxwGetCachePath();
    if (path.empty() || _waccess(path.c_str(), 0) != 0)
        return;
    // A framework library installed or rebuilt after the cache was written invalidates it.
    if (Ticks(vxwGetFileTime(path)) < Ticks(vxwGetFileTime(vxwGetFrameworkModulePath())))
        return;
    CtqComPtr<CtqFileStream> file;
    file.Attach(tqCreateFileStream(path, false, true, false, false));
    if (!file)
        return;
    CvxwInStream in(file, nullptr, kVxwCacheStreamFlags);
    ReadCacheContent(in);
}

void CvxwPluginManager::SaveCache()
{
    try {
        CtqSingleLock cacheLock(vxwGetCacheLock());
        const tq::wstring path = vxwGetCachePath();
        if (path.empty())
            return;
        // Written beside the cache and renamed over it once complete, so that an interrupted or
        // failed save leaves the old cache, never a partial one. The lock keeps other processes
        // off the side file; one left by a process that died is replaced.
        const tq::wstring side = path + u".new";
        DeleteFileW(side.c_str());
        bool written = false;
        {
            CtqComPtr<CtqFileStream> file;
            file.Attach(tqCreateFileStream(side, true, false, true, false));
            if (file) {
                try {
                    CvxwOutStream out(file, nullptr, kVxwCacheStreamFlags);
                    WriteCacheContent(out);
                    file->Commit();
                    written = true;
                } catch (...) {
                    // A failure while writing drops the side file below.
                }
            }
            // Releasing the file stream writes its sub-stream directory.
        }
        if (written) {
            // The directory is written when the stream goes and its failures are not reported:
            // the side file must open as a stream before it replaces the cache.
            try {
                CtqComPtr<CtqFileStream> check;
                check.Attach(tqCreateFileStream(side, false, true, false, false));
                written = check != nullptr;
            } catch (...) {
                written = false;
            }
        }
        if (written) {
            HANDLE flush = CreateFileW(side.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                       nullptr);
            written = flush != INVALID_HANDLE_VALUE && FlushFileBuffers(flush);
            if (flush != INVALID_HANDLE_VALUE)
                CloseHandle(flush);
        }
        if (written) {
            vxwShareWithEveryUser(side);
            written = MoveFileExW(side.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        }
        if (!written)
            DeleteFileW(side.c_str());
        // Whatever became of this save, the cache in place stays open to every user.
        if (_waccess(path.c_str(), 0) == 0)
            vxwShareWithEveryUser(path);
    } catch (...) {
        // Saving the cache never fails the manager's destruction.
    }
}

void vxwShareWithEveryUser(const tq::wstring& path)
{
    std::string host;
    if (tq::WindowsPathToHost(path, &host) == ERROR_SUCCESS)
        ::chmod(host.c_str(), 0666);
}
