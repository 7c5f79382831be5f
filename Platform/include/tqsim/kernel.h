// Test control: the clock, input injected as a person would give it, and the state of waits.
#pragma once

#include <string>

#include <windef.h>
#include <tq/wstring.h>

namespace tqsim {

// Moves every clock of the stand-in forward (GetTickCount, timeGetTime, the performance counter,
// wait time-outs and timers); threads waiting with a time-out see the time pass at once.
TQPLAT_API void AdvanceClock(DWORD milliseconds);
// Sets what GetTickCount (and timeGetTime) read now, for example just below 2^32 to show the wrap;
// wait time-outs in progress are not affected.
TQPLAT_API void SetTickCount(DWORD value);

// The finest period asked for with timeBeginPeriod and not yet ended, 0 when none is.
TQPLAT_API UINT TimerPeriod();

// Input for the thread that owns the window, queued behind the input already there, as the
// system queues what a person does. FALSE for an invalid window.
// WM_KEYDOWN then WM_KEYUP for a virtual key.
TQPLAT_API BOOL InjectKeyPress(HWND hwnd, UINT virtualKey);
// WM_LBUTTONDOWN then WM_LBUTTONUP (or the right button's) at a client position.
TQPLAT_API BOOL InjectMouseClick(HWND hwnd, int x, int y, bool rightButton = false);
TQPLAT_API BOOL InjectMouseMove(HWND hwnd, int x, int y);
// The close command a person gives from the title bar, the window menu or the task bar:
// WM_SYSCOMMAND with SC_CLOSE, which DefWindowProcW turns into WM_CLOSE.
TQPLAT_API BOOL InjectClose(HWND hwnd);
// Any one input message, for cases the helpers above do not cover (input-method messages,
// double-byte characters).
TQPLAT_API BOOL InjectInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Marks the window as needing paint: the queue then yields WM_PAINT once nothing else is queued.
TQPLAT_API BOOL InvalidateWindow(HWND hwnd);

// Presses (down) or lets go of a key in the state GetKeyState reads on the thread, as if that
// thread had just taken the key message; a press flips the toggle bit of a key that was up.
// FALSE when the thread has no message queue or the key is not 1..255. The state goes with the
// thread's queue.
TQPLAT_API BOOL SetThreadKeyState(DWORD threadId, UINT virtualKey, bool down);
// Lets go of every key held on the thread; the toggle bits stay as the presses left them.
TQPLAT_API void ReleaseAllKeys(DWORD threadId);

// Waits (real time, at most the given milliseconds) until the thread is blocked in a wait of the
// stand-in (a wait function, GetMessageW, a SendMessageW to another thread); true when it is.
TQPLAT_API bool WaitUntilThreadBlocks(DWORD threadId, DWORD milliseconds);

// The file that holds the named objects shared by the processes of this sandbox and user.
TQPLAT_API std::string NamedObjectArenaPath();

// While set, giving a state file its room (the arena, the file behind a named mapping) fails as
// on a full file system: what needed it fails with ERROR_DISK_FULL and the process goes on.
TQPLAT_API void FailFileAllocation(bool fail);

// While set, starting a thread (CreateThread, _beginthreadex) fails as when the system has no room
// for another one: ERROR_NOT_ENOUGH_MEMORY, and errno EAGAIN for _beginthreadex.
TQPLAT_API void FailThreadCreation(bool fail);

// The next `count` events that the calling thread creates (CreateEventW, CreateEventExW, named or
// not) fail as when the system has no room for another object: null and ERROR_NOT_ENOUGH_MEMORY.
// Other threads are not affected; 0 ends a count not used up.
TQPLAT_API void FailNextEventCreations(unsigned count);

// The number of open handles of every kind in this process (kernel objects, windows, modules and
// the rest): a test compares it around an operation to show what that operation left open.
TQPLAT_API size_t OpenHandleCount();

}  // namespace tqsim
