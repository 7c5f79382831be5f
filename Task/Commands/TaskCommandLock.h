// The task modification lock as the task's command handlers take it: entered with one of four
// argument profiles and, once entered, always left with one of five exit kinds, also when a task
// operation throws in between. The argument lists are fixed per profile and kind so that every
// command of a kind behaves alike toward the views, the error state and the engine.
#pragma once

#include <cstdint>

#include <tqcom/tqexport.h>

class CvxwTask;

enum class CvxwLockProfile : uint32_t {
    Edit,     // apply and validate, reset the error state, 250 ms, wait for the run
    Copy,     // as edit without resetting the error state
    Refresh,  // neither applies nor resets
    Setting,  // as edit with no time limit, no validation argument, re-entrant
};

enum class CvxwExitKind : uint32_t {
    Structural,     // apply semantics 4 with hint flags 0x400
    Plain,          // apply semantics 4
    Run,            // a run (2)
    ConfiguredRun,  // a run shaped by the run configuration (0x40002)
    Setting,        // nothing for the engine
};

class VXW_INTERNAL CvxwTaskCommandLock {
public:
    CvxwTaskCommandLock(CvxwTask* task, CvxwLockProfile profile, CvxwExitKind exit);
    // Leaves the lock when it was entered; a failure of the exit is reported, never thrown.
    ~CvxwTaskCommandLock();
    CvxwTaskCommandLock(const CvxwTaskCommandLock&) = delete;
    CvxwTaskCommandLock& operator=(const CvxwTaskCommandLock&) = delete;

    // False when the lock could not be had: the handler then changes nothing.
    bool Entered() const noexcept { return m_Entered; }
    explicit operator bool() const noexcept { return m_Entered; }

private:
    CvxwTask* m_Task;
    CvxwExitKind m_Exit;
    bool m_Entered = false;
};
