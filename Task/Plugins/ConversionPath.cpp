// The conversion search over the data type descriptors.
#include <Task/Plugins/ConversionPath.h>

#include <Task/Plugins/EDataInfo.h>
#include <Task/Plugins/PluginManager.h>

namespace {

// The registered data type descriptor of a type, without redirects; null when there is none.
CvxwEDataInfo* RegisteredDataInfo(CvxwPluginManager* manager, const GUID& type)
{
    CtqSingleLock lock(manager->m_Lock);
    const auto it = manager->m_TypeIDMap.find(type);
    if (it == manager->m_TypeIDMap.end() || it->second >= manager->m_InfoList.size())
        return nullptr;
    return dynamic_cast<CvxwEDataInfo*>(manager->m_InfoList[it->second]);
}

}  // namespace

bool FindConversionPath(CvxwEDataInfo* start, const GUID& target, std::deque<ConversionInfo>& path)
{
    if (!start)
        return false;
    const GUID self = start->m_Type;
    for (const ConversionInfo& step : path)
        if (IsEqualGUID(step.srcType, self))
            return false;
    if (IsEqualGUID(target, self))
        return true;
    CvxwPluginManager* manager = CvxwPluginManager::GetManagerOrConstructing();
    if (!manager)
        return false;
    const std::deque<ConversionInfo> incoming = path;
    bool found = false;
    auto visit = [&](const std::set<GUID>& types, bool convertTo) {
        for (const GUID& next : types) {
            CvxwEDataInfo* info = RegisteredDataInfo(manager, next);
            if (!info)
                continue;
            std::deque<ConversionInfo> candidate = incoming;
            candidate.push_back(ConversionInfo{self, next, convertTo});
            if (FindConversionPath(info, target, candidate) && (!found || candidate.size() < path.size())) {
                path = std::move(candidate);
                found = true;
            }
        }
    };
    visit(start->m_ConvertToTypes, true);
    visit(start->m_ConvertFromTypes, false);
    return found;
}
