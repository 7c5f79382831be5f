// The task's side of the views' apply protocol: a views object reports that it holds edits
// (EnableApply), and an apply turns them into one undoable change of the element. A block's apply
// is the task's block parameter change action; for tools and session items the helper snapshots
// the element before and after the change into two undo actions that read it back.
#pragma once

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tq/interface.h>

class CvxwTask;
class CvxwApplyFeature;
struct ItqStream;

// The element interfaces that tell the kinds apart: a tool, a session item, and an element that
// also accepts applies while the task shows its text.
inline constexpr GUID kvxwToolElementIid = {
    0x52EDBD1C, 0x79CB, 0x4ED9, {0xA5, 0xCE, 0x3C, 0xE7, 0xB0, 0xE3, 0x36, 0xAB}};
inline constexpr GUID kvxwSessionItemElementIid = {
    0xF9D242F4, 0xBF7F, 0x4B30, {0x9C, 0x53, 0xD0, 0x96, 0xDA, 0x34, 0x47, 0x29}};
inline constexpr GUID kvxwAppliesInTextStateIid = {
    0x4BCE063E, 0x3553, 0x44DA, {0xBD, 0x9B, 0x0D, 0xFE, 0x72, 0x3A, 0xAE, 0x10}};
// The three views interfaces, asked in this order for a views object's apply feature.
inline constexpr GUID kvxwBlockViewsIid = {
    0x7EF5760D, 0x914A, 0x4F4F, {0xAE, 0x90, 0x5D, 0x75, 0x6F, 0x9C, 0x22, 0xDD}};
inline constexpr GUID kvxwToolViewsIid = {
    0xC83CAB81, 0xAA02, 0x45DE, {0xAA, 0x9E, 0xF6, 0x2B, 0x54, 0x17, 0xD2, 0xFA}};
inline constexpr GUID kvxwSessionItemViewsIid = {
    0xB7BCB7F0, 0x725B, 0x4CF9, {0x80, 0x5A, 0xB1, 0x08, 0xE6, 0x22, 0xB3, 0x0B}};

// The element's view refresh: a tool tells each of its views to update; an element without it has
// nothing to refresh.
TQ_INTERFACE(IvxwElementViewRefresh, IUnknown, "8A86A94E-A506-426C-A24A-6651C747216B")
{
    STDMETHOD(RefreshElementViews)() PURE;  // 3
};

// One snapshot of an applied element: its persistent form in a memory stream. The element is held,
// so that an entry left on the undo stack never reads into an element that was freed meanwhile (a
// destroyed tool, a removed session item).
struct ActionSetViewInfo {
    explicit ActionSetViewInfo(IUnknown* element);
    ~ActionSetViewInfo();
    ActionSetViewInfo(const ActionSetViewInfo&) = delete;
    ActionSetViewInfo& operator=(const ActionSetViewInfo&) = delete;
    CtqComPtr<ItqStream> stream;
    CtqComPtr<IUnknown> element;
    bool set = true;
};

class VXW_INTERNAL CvxwApplyHelper {
public:
    explicit CvxwApplyHelper(CvxwTask* task) : m_Task(task) {}
    CvxwApplyHelper(const CvxwApplyHelper&) = delete;
    CvxwApplyHelper& operator=(const CvxwApplyHelper&) = delete;

    // The apply feature of a views object (null when it is none of the framework's).
    static CvxwApplyFeature* GetApplyFeature(IUnknown* views) noexcept;

    // The views (or, without them, the element's block's, or the current block's) report whether
    // they hold edits: during a hand-over they stay dirty; inside an apply nesting only a forced
    // call changes the mark. Marks the task modified outside the text state. No lock. S_OK.
    HRESULT EnableApply(IUnknown* element, IUnknown* views, bool enable, bool force);
    // Applies the views' pending edits under the task lock (250 ms) as one undoable change: S_OK
    // when applied or nothing was pending, S_FALSE when the apply did nothing, 0x80040101 without
    // the lock. With markBlock an applied block's execution is marked as changed by the user.
    HRESULT ApplyChanges(IUnknown* element, IUnknown* views, bool applyNow, bool markBlock);
    // The same change with apply-now set, for a caller that holds the lock; 0 on success.
    HRESULT DoSetView(IUnknown* element, IUnknown* views);
    // Runs the action object (IvxwBaseAction) on a tool's or session item's plug-in object as one
    // undoable change; any other element does nothing and counts as done. S_OK when done, S_FALSE
    // when not, 0x80040101 without the lock.
    HRESULT PerformActionOnBase(IUnknown* element, IUnknown* action, bool callerHoldsLock);
    // The common step for tools and session items: the element snapshotted before and after the
    // views' apply or the action, inside one action transaction. False only without an element.
    bool ApplyElementChanges(IUnknown* element, CvxwApplyFeature* feature, bool applyNow, IUnknown* action);
    // The body of both snapshot actions: the element reads itself back from the record.
    void ActionSetView(ActionSetViewInfo& info);

    CvxwTask* m_Task;
};
