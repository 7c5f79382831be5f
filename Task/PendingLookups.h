// Descriptor lookups over the plug-in manager's tables, for the menus, styles and personalities:
// by ID, the ID of a type GUID, and by type GUID through the replacement and substitution maps.
// The manager's own lookup members (GetInfo, GetIDFromType, GetInfoByType) take their place once
// they are built; until then these read the same tables the same way.
#pragma once

#include <Task/EBaseInfo.h>
#include <Task/PluginManager.h>
#include <Utility/vxwDiagnostics.h>

namespace vxwlookup {

// The descriptor with the ID (no new reference); null, reported, for an ID beyond the list. No
// lock: callers that walk the tables hold m_Lock.
inline CvxwEBaseInfo* InfoByID(CvxwPluginManager& manager, uint32_t id)
{
    if (id < manager.m_InfoList.size())
        return manager.m_InfoList[id];
    VXW_FAILURE_FMT(u"Invalid plugin info ID: %d", static_cast<int>(id));
    return nullptr;
}

// The ID of a registered type GUID; 0xFFFFFFFF when it is not registered.
inline uint32_t IDFromType(CvxwPluginManager& manager, const GUID& type)
{
    CtqSingleLock lock(manager.m_Lock);
    const auto it = manager.m_TypeIDMap.find(type);
    return it == manager.m_TypeIDMap.end() ? 0xFFFFFFFFu : it->second;
}

// The descriptor of a type GUID: a registered type gives its own (null stays null); otherwise a
// replaced type gives the descriptor that replaces it (followed no further than replacements), and
// a substituted one its substitute (followed no further than substitutions), which sets
// *substituted.
inline CvxwEBaseInfo* InfoByType(CvxwPluginManager& manager, const GUID& type, bool followReplacement,
                                 bool followSubstitution, bool* substituted = nullptr, int depth = 0)
{
    CtqSingleLock lock(manager.m_Lock);
    const auto registered = manager.m_TypeIDMap.find(type);
    if (registered != manager.m_TypeIDMap.end())
        return InfoByID(manager, registered->second);
    // The maps point at registered types, so a chain is short; the bound only keeps a broken
    // table from recursing without end.
    if (depth > 16)
        return nullptr;
    if (followReplacement) {
        const auto replaced = manager.m_ReplacedTypeMap.find(type);
        if (replaced != manager.m_ReplacedTypeMap.end())
            if (CvxwEBaseInfo* info = InfoByType(manager, replaced->second, true, false, nullptr, depth + 1))
                return info;
    }
    if (followSubstitution) {
        const auto substitute = manager.m_SubstitutionMap.find(type);
        if (substitute != manager.m_SubstitutionMap.end())
            if (CvxwEBaseInfo* info = InfoByType(manager, substitute->second, false, true, nullptr, depth + 1)) {
                if (substituted)
                    *substituted = true;
                return info;
            }
    }
    return nullptr;
}

}  // namespace vxwlookup
