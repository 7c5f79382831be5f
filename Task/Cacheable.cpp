// The cacheable base.
#include <Task/Cacheable.h>

#include <tqstream/tqtypedstream.h>

#include <Task/PluginManager.h>
#include <Task/PluginModule.h>
#include <Utility/vxwDiagnostics.h>

// Stores which plug-in module a cached object came from, as an index that the plug-in manager
// turns back into a module on reading. Load then asks the manager for that module's information by
// path, so it has an effect only once a module is set.
CvxwCacheable::~CvxwCacheable() = default;

void CvxwCacheable::OnConstructed() {}

void CvxwCacheable::Write(CvxwOutStream& out)
{
    out << GetKind();
    // Without a module, -1 is stored, which reads back as 0xFFFFFFFF.
    int32_t index = -1;
    if (m_Module) {
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
        index = manager ? manager->GetModuleIndex(m_Module) : 0;
    }
    out << static_cast<uint32_t>(index);
}

void CvxwCacheable::Read(CvxwInStream& in)
{
    uint32_t index = 0;
    in >> index;
    CvxwPluginManager* manager = CvxwPluginManager::GetManagerOrConstructing();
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
