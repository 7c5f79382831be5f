// The changes of the task's list of pages, each one undoable step: create (plain or silent),
// duplicate, remove and move, with their undo bodies.
#include <Task/Workspace/WorkAreaManager.h>

#include <algorithm>
#include <memory>

#include <Task/Core/Language.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>
#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>
#include <tqundo/tqaction.h>

namespace {
// The prefix of a duplicate's name.
constexpr UINT kTextCopyOf = 676;
// The stream flags of a duplicate's copy: written as a copy, read as a copy.
constexpr DWORD kCopyWriteFlags = 0x72;
constexpr DWORD kCopyReadFlags = 0x71;

using Area = CvxwWorkAreaManager::Area;
using CreateDestroyAction =
    CtqGenericActionSingleDataPtr<CvxwWorkAreaManager, CvxwWorkAreaManager::ActionCreateDestroyWorkAreaInfo>;
using RearrangeAction = CtqGenericActionPtr<CvxwWorkAreaManager, CvxwWorkAreaManager::ActionRearrangeWorkAreaInfo>;

// A hint for every page, marked changed; the caller names what it carries.
CtqComPtr<CTQComObject<CvxwUpdateHint>> ListHint()
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_Changed = true;
    hint->m_ForAllWorkAreas = true;
    return hint;
}

// Callers hold m_Lock from this search until they are done with the iterator, because an insert or
// erase on another thread would invalidate it. A page that is not in the list gives end().
std::vector<Area>::iterator Find(std::vector<Area>& list, const Area& area)
{
    return std::find(list.begin(), list.end(), area);
}

// Does not fail: by the time it runs the page exists, and a null out only means that the caller
// does not want it. The pointer is cleared first, so an empty area gives null, and a successful
// QueryInterface leaves the caller with a reference to release.
HRESULT HandOut(const Area& area, IvxwWorkArea** out)
{
    if (!out)
        return S_OK;
    *out = nullptr;
    if (area)
        area->GetUnknown()->QueryInterface(tq::uuidof<IvxwWorkArea>(), reinterpret_cast<void**>(out));
    return S_OK;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Create

HRESULT CvxwWorkAreaManager::InternalCreateWorkArea(const tq::wstring& name, const tq::wstring& description,
                                                    bool processesLoggedData, bool pendingFirstActivation,
                                                    bool activate, bool silent, Area* made)
{
    if (!m_Task)
        return E_FAIL;
    // Until the append below, this local reference is what keeps the page alive here, so any
    // earlier return drops a page that nobody has seen in the list.
    const Area area = NewWorkArea();
    // Set up before the list is locked: the set-up reaches plug-ins and the registry's lock.
    area->Init(m_Task, name, description, processesLoggedData);
    area->m_PendingFirstActivation = pendingFirstActivation;
    area->m_CreationFlag = silent;

    // Runs after the append, so the action is marked done and adding it does not run its body. The
    // 0 says that the page is in the list, so the first run of the body, the undo, takes it out.
    // The empty second page makes a redo put it back at the end, where the append had put it. With
    // no current action stack the page is still created, but without an undo step.
    const auto record = [&] {
        if (CtqActionStack* stack = m_Task->GetCurrentActionStack()) {
            auto* action = new CreateDestroyAction(tq::wstring(), new ActionCreateDestroyWorkAreaInfo{area, Area(), 0},
                                                   this, &CvxwWorkAreaManager::ActionCreateDestroyWorkArea);
            action->SetDoneFlag(true);
            stack->AddAction(action);
        }
    };
    const auto append = [&] {
        CtqSingleLock lock(m_Lock);
        m_WorkAreas.push_back(area);
        // A list emptied by the task's end has no active page: the first new one is.
        if (!m_ActiveWorkArea)
            m_ActiveWorkArea = area;
    };
    if (activate) {
        // The append and the activation are one undo entry: no undo step shows an active page
        // outside the list.
        TaskCommand command(*m_Task);
        // Tested before the append: when the lock is not obtained the list, the undo stack and
        // *made are untouched, and no hint is sent.
        if (!command.Held())
            return vxwTaskDetail::kLockNotObtained;
        ActionTransaction transaction(*m_Task, tq::wstring());
        append();
        ActivateUnderTaskLock(area.get());
        record();
        transaction.Close();
    } else {
        append();
        record();
    }
    if (made)
        *made = area;
    // The hint goes out after the list has changed and the scopes above have ended, so its
    // receivers find the page in the list and do not run under m_Lock.
    const auto hint = ListHint();
    hint->m_AddedWorkArea = area->GetUnknown();
    m_Task->SendUpdateHint(hint.get());
    return S_OK;
}

// The variant for C++ callers: a failure is thrown as an exception, so a returned page is one that
// was created and listed.
Area CvxwWorkAreaManager::CreateWorkArea(const tq::wstring& name, const tq::wstring& description,
                                         bool processesLoggedData, bool pendingFirstActivation, bool activate)
{
    Area area;
    const HRESULT hr =
        InternalCreateWorkArea(name, description, processesLoggedData, pendingFirstActivation, activate, false,
                               std::addressof(area));
    if (FAILED(hr))
        tq::ThrowHr(hr);
    return area;
}

// The COM variant: null texts count as empty ones, any non-zero LONG as true, and a failure is
// returned before workArea is touched.
STDMETHODIMP CvxwWorkAreaManager::CreateWorkArea(LPCWSTR name, LPCWSTR description, LONG processesLoggedData,
                                                 LONG pendingFirstActivation, LONG activate, IvxwWorkArea** workArea)
{
    Area area;
    const HRESULT hr = InternalCreateWorkArea(name ? tq::wstring(name) : tq::wstring(),
                                              description ? tq::wstring(description) : tq::wstring(),
                                              processesLoggedData != 0, pendingFirstActivation != 0, activate != 0,
                                              false, std::addressof(area));
    if (FAILED(hr))
        return hr;
    return HandOut(area, workArea);
}

// Differs from the plain creation in its empty texts and in the creation flag set on the page;
// listing, undo step and hint are the same.
STDMETHODIMP CvxwWorkAreaManager::CreateSilentWorkArea(LONG processesLoggedData, LONG pendingFirstActivation,
                                                       LONG activate, IvxwWorkArea** workArea)
{
    Area area;
    const HRESULT hr = InternalCreateWorkArea(tq::wstring(), tq::wstring(), processesLoggedData != 0,
                                              pendingFirstActivation != 0, activate != 0, true,
                                              std::addressof(area));
    if (FAILED(hr))
        return hr;
    return HandOut(area, workArea);
}

// ---------------------------------------------------------------------------------------------
// Remove

STDMETHODIMP CvxwWorkAreaManager::RemoveWorkArea(IUnknown* workArea)
{
    if (!m_Task)
        return E_FAIL;
    const auto hint = vxwCreateUpdateHint();
    const Area area = ListedWorkArea(workArea);
    // Tested before the page itself, so with one page left the answer is S_FALSE even for a page
    // outside the list. This first look is made before the task lock is taken; the size is tested
    // again below.
    if (GetWorkAreaCount() == 1)
        return S_FALSE;
    // A page outside the list is not an error: the hint is sent as it was created, without the
    // changed mark or a removed page.
    if (!area) {
        m_Task->SendUpdateHint(hint.get());
        return S_OK;
    }
    // The removal takes the task lock for its whole length: an activation of the page on another
    // thread cannot come between, the removal of the active page and the activation it causes are
    // one undo entry, and a run keeps its page before anything changes.
    TaskCommand command(*m_Task);
    if (!command.Held())
        return vxwTaskDetail::kLockNotObtained;
    bool wasActive = false;
    {
        CtqSingleLock lock(m_Lock);
        wasActive = m_ActiveWorkArea == area;
    }
    std::unique_ptr<ActionTransaction> transaction;
    // Only the removal of the active page causes a second change, the activation of another one,
    // so only then is a transaction needed to join the two.
    if (wasActive) {
        if (EngineExecutingOn(area.get()))
            return vxwTaskDetail::kLockNotObtained;
        transaction = std::make_unique<ActionTransaction>(*m_Task, tq::wstring());
    }
    Area follower;
    Area next;
    {
        CtqSingleLock lock(m_Lock);
        // The list may have changed since the first count, so size and position are both checked
        // under the same lock as the erase. That keeps at least one page in the list.
        if (m_WorkAreas.size() == 1)
            return S_FALSE;
        const auto it = Find(m_WorkAreas, area);
        if (it == m_WorkAreas.end()) {
            // Unlocked by hand because the hint must not be sent while the list is locked.
            lock.Unlock();
            m_Task->SendUpdateHint(hint.get());
            return S_OK;
        }
        // The follower is noted before the erase, so that undo can restore the position. With
        // pages A, B, C, removing B notes C, and undo inserts B before C; removing C notes
        // nothing, and undo appends it.
        if (it + 1 != m_WorkAreas.end())
            follower = *(it + 1);
        m_WorkAreas.erase(it);
        // Chosen after the erase, so front() is a remaining page: removing the active A from A, B,
        // C picks B, removing the active C picks A. For an inactive page next stays empty and the
        // active page is kept.
        if (m_ActiveWorkArea == area)
            next = m_WorkAreas.front();
    }
    hint->m_Changed = true;
    hint->m_ForAllWorkAreas = true;
    hint->m_RemovedWorkArea = area->GetUnknown();
    // Marked done, since the page has already left the list. The 1 makes the first run of the
    // body, the undo, insert the page again, and the reference in the action keeps the page alive
    // until then.
    if (CtqActionStack* stack = m_Task->GetCurrentActionStack()) {
        auto* action = new CreateDestroyAction(tq::wstring(), new ActionCreateDestroyWorkAreaInfo{area, follower, 1},
                                               this, &CvxwWorkAreaManager::ActionCreateDestroyWorkArea);
        action->SetDoneFlag(true);
        stack->AddAction(action);
    }
    if (next)
        ActivateUnderTaskLock(next.get());
    if (transaction)
        transaction->Close();
    m_Task->SendUpdateHint(hint.get());
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Move

STDMETHODIMP CvxwWorkAreaManager::RearrangeWorkArea(IUnknown* workArea, IUnknown* insertBefore)
{
    const Area area = ListedWorkArea(workArea);
    const Area before = ListedWorkArea(insertBefore);
    // A page outside the list, or moved before itself, is no move.
    if (!area || area == before || !m_Task)
        return S_OK;
    // The page that follows now is the target of the undo; empty means that the page is last and
    // undo moves it back to the end.
    Area follower;
    {
        CtqSingleLock lock(m_Lock);
        const auto it = Find(m_WorkAreas, area);
        if (it == m_WorkAreas.end())
            return S_OK;
        if (it + 1 != m_WorkAreas.end())
            follower = *(it + 1);
    }
    // The list is changed by the action's body, not here. Moving A before C in A, B, C records C
    // for doing and B for undoing: the list becomes B, A, C, and undo puts A before B again. An
    // empty before moves the page to the end.
    if (CtqActionStack* stack = m_Task->GetCurrentActionStack())
        // Not done: adding it performs it.
        stack->AddAction(new RearrangeAction(tq::wstring(), new ActionRearrangeWorkAreaInfo{area, before},
                                             new ActionRearrangeWorkAreaInfo{area, follower}, this,
                                             &CvxwWorkAreaManager::ActionRearrangeWorkArea));
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Duplicate

STDMETHODIMP CvxwWorkAreaManager::DuplicateWorkArea(IUnknown* source, IvxwWorkArea** workArea)
{
    if (!source)
        return E_FAIL;
    const Area original = ListedWorkArea(source);
    if (!original)
        return E_INVALIDARG;
    tq::wstring description;
    {
        // The description is copied under the page's own lock, which is released before the
        // creation takes the manager's lock.
        CtqSingleLock lock(original->m_Lock);
        description = original->m_Description;
    }
    Area copy;
    // Created inactive and not silent. The undo step covers the creation alone, but it refers to
    // the same page object, so whatever is read into the copy below goes and comes back with it.
    const HRESULT hr =
        InternalCreateWorkArea(vxwLoadResourceString(kTextCopyOf) + original->GetName(), description,
                               original->GetProcessesLoggedData() == S_OK, false, false, false, std::addressof(copy));
    if (FAILED(hr))
        return hr;
    if (copy) {
        try {
            // The pages' streams are written and read under the task lock; each element resolves
            // its data links through the active page, so each page is active while it is streamed.
            TaskCommand command(*m_Task);
            CtqComPtr<ItqStream> stream;
            stream.Attach(tqCreateMemoryStream(false));
            if (command.Held() && stream) {
                {
                    ActiveSwitch shown(*this, original.get());
                    CvxwOutStream out(stream, nullptr, kCopyWriteFlags);
                    original->Save(out);
                }
                // Writing leaves the stream at its end; without the rewind the copy would find
                // nothing to read.
                CtqStreamBase::RewindAll(stream);
                HintSuspension suspension(*m_Task);
                CvxwInStream in(stream, nullptr, kCopyReadFlags);
                ActiveSwitch shown(*this, copy.get());
                copy->Load(in);
                copy->PostLoadFromStorage(1, stream, kCopyReadFlags);
            }
        } catch (...) {
            // The copy stays as far as it was read; the creation is the caller's result.
        }
        // Reached after a failed read too, so a copy that was only partly read is still noted by
        // its ID if it is waiting for its first activation.
        CtqSingleLock lock(m_Lock);
        if (copy->m_LoadedNotActivated)
            m_CopiesNotActivated.insert(copy->GetID());
    }
    HandOut(copy, workArea);
    return hr;
}

// ---------------------------------------------------------------------------------------------
// The undo bodies

void CvxwWorkAreaManager::ActionCreateDestroyWorkArea(ActionCreateDestroyWorkAreaInfo& info)
{
    // One body serves undo and redo of both creation and removal: destroyed tells whether the page
    // is out of the list at the moment, and each run does the opposite and flips it.
    if (!info.workArea)
        return;
    const auto hint = ListHint();
    if (info.destroyed) {
        {
            CtqSingleLock lock(m_Lock);
            if (Find(m_WorkAreas, info.workArea) != m_WorkAreas.end()) {
                VXW_FAILURE(u"The work area is already in the list");
            } else {
                // Without a follower the page goes to the end. A follower that is no longer listed
                // also gives end(), so after the assertion the page is appended, not lost.
                auto it = info.insertBefore ? Find(m_WorkAreas, info.insertBefore) : m_WorkAreas.end();
                VXW_ASSERT_EXPR(u"it != m_WorkAreas.end()", !info.insertBefore || it != m_WorkAreas.end(),
                                u"Could not find insert before work area");
                m_WorkAreas.insert(it, info.workArea);
            }
        }
        hint->m_AddedWorkArea = info.workArea->GetUnknown();
        info.destroyed = 0;
    } else {
        {
            CtqSingleLock lock(m_Lock);
            // The page must not leave the list while it is active, so the first other page is made
            // active before the erase.
            if (m_ActiveWorkArea == info.workArea) {
                Area other;
                for (const auto& area : m_WorkAreas)
                    if (area != info.workArea) {
                        other = area;
                        break;
                    }
                // Undo and redo record nothing: recording here would drop the redo part that holds
                // this very action.
                if (!other || DoSetActiveWorkArea(other.get()) != S_OK) {
                    VXW_FAILURE(u"The active work area could not be changed; it stays in the list");
                    // Flipped although the page stays, to keep in step with the undo stack: the
                    // opposite run then takes the insert branch, finds the page listed and does
                    // not add it twice. The return skips the hint, as the list has not changed.
                    info.destroyed = 1;
                    return;
                }
            }
            const auto it = Find(m_WorkAreas, info.workArea);
            VXW_ASSERT_EXPR(u"it != m_WorkAreas.end()", it != m_WorkAreas.end(), u"Could not find work area to delete");
            if (it != m_WorkAreas.end())
                m_WorkAreas.erase(it);
        }
        hint->m_RemovedWorkArea = info.workArea->GetUnknown();
        info.destroyed = 1;
    }
    // Sent after the scopes that lock the list have closed.
    if (m_Task)
        m_Task->SendUpdateHint(hint.get());
}

// Doing and undoing run this same body, each with its own info, so it needs no flag for the
// direction.
void CvxwWorkAreaManager::ActionRearrangeWorkArea(ActionRearrangeWorkAreaInfo& info)
{
    CtqSingleLock lock(m_Lock);
    const auto toRemove = Find(m_WorkAreas, info.workArea);
    VXW_ASSERT_EXPR(u"toRemove != m_WorkAreas.end()", toRemove != m_WorkAreas.end(), u"Could not find work area");
    if (toRemove == m_WorkAreas.end())
        return;
    m_WorkAreas.erase(toRemove);
    // Looked up only after the erase, which shifts the later pages and invalidates iterators to
    // them.
    auto it = info.insertBefore ? Find(m_WorkAreas, info.insertBefore) : m_WorkAreas.end();
    VXW_ASSERT_EXPR(u"it != m_WorkAreas.end()", !info.insertBefore || it != m_WorkAreas.end(),
                    u"Could not find insert before work area");
    m_WorkAreas.insert(it, info.workArea);
}

// Uses the call that records nothing, as an undo or redo must not add actions to the stack it is
// being run from.
void CvxwWorkAreaManager::ActionChangeWorkArea(ActionChangeWorkAreaInfo& info)
{
    DoSetActiveWorkArea(info.workArea.get());
}
