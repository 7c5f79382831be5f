#include <Task/Hosting/ThreadIdentity.h>

#include <map>
#include <set>
#include <vector>

#include <tqcom/tqlock.h>

#include <Task/Core/StaticTables.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// Real thread id -> the ids it acts for, the most recent last; an entry only while not empty.
// Never destroyed: threads may ask during the library's final clean-up.
std::map<uint32_t, std::vector<uint32_t>>& ImpersonationMap()
{
    static auto* map = new std::map<uint32_t, std::vector<uint32_t>>;
    return *map;
}

}  // namespace

HRESULT vxwGetCurrentThreadID(uint32_t* id)
{
    if (!id)
        return E_POINTER;
    CtqSingleLock lock(vxwGetLogicalThreadLock());
    const auto& map = ImpersonationMap();
    uint32_t current = GetCurrentThreadId();
    // Most threads act for nobody: their own id, without building the walk's set.
    auto first = map.find(current);
    if (first == map.end()) {
        *id = current;
        return S_OK;
    }
    // A circle of threads acting for each other would never end the walk: it stops at the
    // first id met again.
    std::set<uint32_t> seen{current};
    for (auto it = map.find(current); it != map.end(); it = map.find(current)) {
        const uint32_t next = it->second.back();
        if (!seen.insert(next).second)
            break;
        current = next;
    }
    *id = current;
    return S_OK;
}

HRESULT vxwImpersonateThread(uint32_t id)
{
    const uint32_t self = GetCurrentThreadId();
    if (id == self)
        return S_FALSE;
    CtqSingleLock lock(vxwGetLogicalThreadLock());
    auto& map = ImpersonationMap();
    if (id != 0) {
        map[self].push_back(id);
        return S_OK;
    }
    const auto it = map.find(self);
    if (it != map.end()) {
        if (it->second.size() == 1)
            map.erase(it);
        else
            it->second.pop_back();
    }
    return S_OK;
}

CvxwThreadImpersonator::~CvxwThreadImpersonator()
{
    if (m_ThreadID != 0)
        vxwImpersonateThread(0);
}

void CvxwThreadImpersonator::ImpersonateThread(uint32_t threadID)
{
    VXW_ASSERT(m_ThreadID == 0, u"Multiple Thread Impersonations.");
    // A second impersonation would leave the first one for nobody to end.
    if (m_ThreadID != 0 || threadID == 0)
        return;
    // Acting for itself pushes nothing, so there would be nothing of ours to end.
    if (vxwImpersonateThread(threadID) == S_OK)
        m_ThreadID = threadID;
}
