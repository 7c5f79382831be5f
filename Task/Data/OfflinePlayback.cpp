// The clamp of the playback timers of logged groups, and the collection of the pop-up menu
// contributors of data and offline groups.
#include <Task/Data/OfflinePlayback.h>

#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Styles/ToolManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

namespace {

constexpr int32_t kLongestPlaybackWait = 100;

// The source's contributor for the subject, appended with the vector's reference.
void AskSource(IUnknown* object, IUnknown* subject, std::vector<CtqComPtr<IUnknown>>& contributors)
{
    if (!object)
        return;
    CtqComPtr<IvxwPopupMenuContributorSource> source;
    if (FAILED(object->QueryInterface(tq::uuidof<IvxwPopupMenuContributorSource>(),
                                      reinterpret_cast<void**>(&source.p))) ||
        !source)
        return;
    CtqComPtr<IUnknown> contributor;
    if (source->GetPopupMenuContributor(subject, &contributor.p) >= 0 && contributor)
        contributors.push_back(contributor);
}

// The tools of a manager, referenced, so that no plug-in is called under the lock.
std::vector<CtqComPtr<IUnknown>> Entries(Bramble::CtqCS& lock, const CvxwToolManager::ToolMap& map)
{
    std::vector<CtqComPtr<IUnknown>> entries;
    CtqSingleLock guard(lock);
    for (const auto& entry : map)
        entries.push_back(entry.second.Tool);
    return entries;
}

}  // namespace

uint32_t vxwOfflinePlaybackDelay(uint32_t waitMilliseconds)
{
    const auto wait = static_cast<int32_t>(waitMilliseconds);
    if (wait <= 0)
        return 0;
    return static_cast<uint32_t>(wait < kLongestPlaybackWait ? wait : kLongestPlaybackWait);
}

void vxwCollectPopupMenuContributors(CvxwTask* task, IUnknown* subject, std::vector<CtqComPtr<IUnknown>>& contributors)
{
    if (!task)
        return;
    const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
    if (style)
        style->GetPopupMenuContributors(contributors, subject);
    CvxwToolManager& tools = task->GetToolManager();
    for (const auto& tool : Entries(tools.m_Lock, tools.m_Tools))
        AskSource(tool, subject, contributors);
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    if (CvxwWorkAreaManager* manager = task->GetWorkAreaManager())
        area = manager->GetActiveWorkArea();
    if (CvxwSessionManager* sessions = area ? area->GetSessionManager() : nullptr)
        sessions->GetPopupMenuContributors(contributors, subject);
}
