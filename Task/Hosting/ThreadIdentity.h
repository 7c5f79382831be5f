// Logical thread identity: a thread may act for another one (a job run for the thread that
// queued it, a call marshalled to a view's thread), and every identity test of the framework asks
// for the logical identity, so that such a thread is recognised as the one it acts for.
#pragma once

#include <cstdint>

#include <windows.h>
#include <tqcom/tqexport.h>

// The calling thread's logical identity: its own id, or the id it acts for, followed through
// threads that act for others in turn. S_OK; E_POINTER without `id`.
VXW_EXTERN_C VXW_API HRESULT vxwGetCurrentThreadID(uint32_t* id);
// Starts acting for the thread `id` (impersonations nest), or with 0 ends the latest one.
// S_OK, or S_FALSE (nothing changes) when `id` is the caller's own.
VXW_EXTERN_C VXW_API HRESULT vxwImpersonateThread(uint32_t id);

// Scoped impersonation: from ImpersonateThread to the end of the scope the calling thread acts
// for another one. Its end undoes exactly its own impersonation, so the identity in force before
// (an outer impersonation of the same thread) is what remains.
class VXW_INTERNAL CvxwThreadImpersonator {
public:
    CvxwThreadImpersonator() = default;
    ~CvxwThreadImpersonator();
    CvxwThreadImpersonator(const CvxwThreadImpersonator&) = delete;
    CvxwThreadImpersonator& operator=(const CvxwThreadImpersonator&) = delete;

    // Acts for `threadID` (0: nothing). A second call while one is in force is reported
    // ("Multiple Thread Impersonations.") and replaces nothing. The caller's own id begins none.
    void ImpersonateThread(uint32_t threadID);
    uint32_t GetThreadID() const { return m_ThreadID; }

    // The id acted for; 0 while none of this guard is in force.
    uint32_t m_ThreadID = 0;
};
