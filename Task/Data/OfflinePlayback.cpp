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

}  // namespace

uint32_t vxwOfflinePlaybackDelay(uint32_t waitMilliseconds)
{
    // The unsigned figure is read as signed to recognise an overdue step: 0xFFFFFFFB is -5 and
    // gives 0, where an unsigned comparison would give 100. A wait of 40 stays 40, and 250 becomes
    // 100.
    const auto wait = static_cast<int32_t>(waitMilliseconds);
    if (wait <= 0)
        return 0;
    return static_cast<uint32_t>(wait < kLongestPlaybackWait ? wait : kLongestPlaybackWait);
}

// Appends only, so entries already in the vector stay in front; without a task it is left
// untouched.
void vxwCollectPopupMenuContributors(CvxwTask* task, IUnknown* subject, std::vector<CtqComPtr<IUnknown>>& contributors)
{
    if (!task)
        return;
    const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
    if (style)
        style->GetPopupMenuContributors(contributors, subject);
    task->GetToolManager().GetPopupMenuContributors(contributors, subject);
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    // Without a manager or an active work area the session manager's contributors are left out,
    // and those gathered so far remain.
    if (CvxwWorkAreaManager* manager = task->GetWorkAreaManager())
        area = manager->GetActiveWorkArea();
    if (CvxwSessionManager* sessions = area ? area->GetSessionManager() : nullptr)
        sessions->GetPopupMenuContributors(contributors, subject);
}
