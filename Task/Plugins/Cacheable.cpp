// The cacheable base.
#include <Task/Plugins/Cacheable.h>

#include <tqstream/tqtypedstream.h>

#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/EBlockletInfo.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Plugins/ESessionItemInfo.h>
#include <Task/Plugins/EStyleInfo.h>
#include <Task/Plugins/ESubclassInfo.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Plugins/PluginModule.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// Constant-initialised: no dynamic initialiser at load.
thread_local CvxwPluginManager* t_ScopeManager = nullptr;

CvxwPluginManager* WritingManager()
{
    return t_ScopeManager ? t_ScopeManager : CvxwPluginManager::GetManager(true);
}

CvxwPluginManager* ReadingManager()
{
    return t_ScopeManager ? t_ScopeManager : CvxwPluginManager::GetManagerOrConstructing();
}

template <class T>
CvxwCacheable* NewDescriptor()
{
    CTQComObject<T>* made = nullptr;
    const HRESULT hr = CTQComObject<T>::CreateInstance(&made);
    if (FAILED(hr) || !made)
        tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
    static_cast<IvxwBaseInfo*>(static_cast<CvxwEBaseInfo*>(made))->AddRef();
    return made;
}

}  // namespace

CvxwCacheable::ManagerScope::ManagerScope(CvxwPluginManager* manager) : m_Previous(t_ScopeManager)
{
    t_ScopeManager = manager;
}

CvxwCacheable::ManagerScope::~ManagerScope()
{
    t_ScopeManager = m_Previous;
}

CvxwCacheable::~CvxwCacheable() = default;

void CvxwCacheable::OnConstructed() {}

void CvxwCacheable::Write(CvxwOutStream& out)
{
    out << GetKind();
    uint32_t index = 0xFFFFFFFFu;
    if (m_Module) {
        CvxwPluginManager* manager = WritingManager();
        // A record the list does not hold (reported by the lookup) is written as no module: an
        // index of another module would bind the object to that module's file at the next start.
        const int32_t found = manager ? manager->GetModuleIndex(m_Module) : -1;
        if (found >= 0 && static_cast<size_t>(found) < manager->m_Modules.size() &&
            manager->m_Modules[static_cast<size_t>(found)] == m_Module)
            index = static_cast<uint32_t>(found);
    }
    out << index;
}

void CvxwCacheable::Read(CvxwInStream& in)
{
    uint32_t index = 0;
    in >> index;
    CvxwPluginManager* manager = ReadingManager();
    m_Module = manager ? manager->GetModuleFromIndex(index) : nullptr;
}

void CvxwCacheable::Load()
{
    if (!m_Module)
        return;
    VXW_TRACE(u"Loading cached plugin %s", m_Module->m_Path.c_str());
    VXW_TRACE(u"Loading cached plugin");
    if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(true))
        manager->GetModuleInfo(m_Module->m_Path);
}

void CvxwCacheable::LoadOnDemand(const std::function<bool()>& isBound)
{
    if (m_BindingSeen.load(std::memory_order_acquire))
        return;
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return;
    CtqSingleLock lock(manager->m_Lock);
    CtqSingleLock loadLock(manager->m_LoadLock);
    if (!isBound())
        Load();
    if (isBound())
        m_BindingSeen.store(true, std::memory_order_release);
}

CvxwCacheable* CvxwCacheable::Construct(CvxwInStream& in)
{
    uint32_t kind = 0;
    in >> kind;
    CvxwCacheable* object = nullptr;
    switch (kind) {
    case kBlockKind:
        object = NewDescriptor<CvxwEBlockInfo>();
        break;
    case kBlockletKind:
        object = NewDescriptor<CvxwEBlockletInfo>();
        break;
    case kDataTypeKind:
        object = NewDescriptor<CvxwEDataInfo>();
        break;
    case kToolKind:
        object = NewDescriptor<CvxwEToolInfo>();
        break;
    case kSessionItemKind:
        object = NewDescriptor<CvxwESessionItemInfo>();
        break;
    case kStyleKind:
        object = NewDescriptor<CvxwEStyleInfo>();
        break;
    case kCodeGeneratorKind:
        object = new CvxwECodeGenerator();
        break;
    case kSubclassKind:
        object = NewDescriptor<CvxwESubclassInfo>();
        break;
    // User-defined steps (kind 12) live in the My Steps files, whose reader makes them itself;
    // the cache never holds one, so a record of that kind is refused like any unknown one.
    default:
        VXW_FAILURE(u"Unknown object type in cache.");
        throw CtqStreamException(u"Unknown object type in cache.");
    }
    try {
        object->OnConstructed();
        object->Read(in);
    } catch (...) {
        Discard(object);
        throw;
    }
    return object;
}

void CvxwCacheable::Discard(CvxwCacheable* object)
{
    if (!object)
        return;
    if (auto* info = dynamic_cast<CvxwEBaseInfo*>(object))
        static_cast<IvxwBaseInfo*>(info)->Release();
    else
        delete object;
}
