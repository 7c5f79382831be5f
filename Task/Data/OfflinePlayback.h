// What the playback of a logged group asks of the execution engine that paces it, and where an
// offline group finds the objects that contribute to its pop-up menu. An engine that paces offline
// data implements IvxwOfflinePlaybackEngine beside IvxwBlockEngine; the group asks for it at each
// playback pass, so an engine without it plays every unconsumed data at once.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqexport.h>
#include <tq/interface.h>

class CvxwTask;

class IvxwOfflinePlaybackEngine {
public:
    virtual ~IvxwOfflinePlaybackEngine() = default;
    // The "now" of the readiness test: the group writes the current time at the start of a pass.
    virtual void SetPlaybackPassTime(double seconds) = 0;
    // Whether the root data's next playback step is due; when not, the milliseconds to wait (the
    // engine's figure, which the group clamps before it arms a timer).
    virtual bool IsOfflineDataReadyForNextIteration(IUnknown* data, uint32_t* waitMilliseconds) = 0;
};

// The engine's wait as a timer delay: an overdue step (a negative figure) is due at once, and no
// timer waits longer than 100 ms, so the pass looks again soon.
VXW_INTERNAL uint32_t vxwOfflinePlaybackDelay(uint32_t waitMilliseconds);

// Answered by the task's tools and session items that add items to the pop-up menu
// of a data or an offline group (the subject) and handle their commands: the contributor for the
// subject, referenced; S_FALSE and null when they have none for it.
TQ_INTERFACE(IvxwPopupMenuContributorSource, IUnknown, "6B2F1D84-3C57-4E9A-9A1D-7E40C2B85F13")
{
    STDMETHOD(GetPopupMenuContributor)(IUnknown* subject, IUnknown** contributor) PURE;
};

// The contributors to the subject's pop-up menu, appended in order: the task's active style and
// its direct sub-styles (the style's pop-up contributor question), the task's tool manager, then the session manager of the active work area. Each
// is held with a reference of the vector's own.
VXW_INTERNAL void vxwCollectPopupMenuContributors(CvxwTask* task, IUnknown* subject,
                                                   std::vector<CtqComPtr<IUnknown>>& contributors);
