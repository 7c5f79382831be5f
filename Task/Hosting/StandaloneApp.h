// The standalone application: the one object through which the explorer host runs editor frames,
// each in an edit context on a user-interface thread of its own, registered under that thread's
// id. Framework code asks it about a thread's context through the static queries; while no
// application is installed they answer as outside it (1). A host installs its application at
// start-up; tests install one with the contexts they need.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>

struct IvxwTask;
struct TQIM;
struct vxwMsgInfo;
struct CvxwEditTaskContextInfo;

class VXW_INTERNAL CvxwStandaloneApp {
public:
    // A new task of an installed style, made and registered by the task manager, with the style
    // activated; needs no application object. The identity (may be null) gives the requested name
    // (its location, checked by the style) and object GUID (a new one when null). Mode 1 makes the
    // task directly; the host's create-new wizard (any other mode) is not available here and
    // answers E_NOTIMPL. The task interface with one reference into *task, null on every failure.
    // 0x80040102 for a style that is not installed, the style's name check's code, 0x80040103
    // when no task is made or its style cannot be set (or the framework's error code the task
    // reports), 0x8004010A for a thrown code and 0x80004005 for another exception; the message
    // record (may be null) is filled by the name check and the thrown-code path.
    static HRESULT CreateNewTask(const TQIM* identity, const GUID& style, HWND parent, uint32_t mode, IvxwTask** task,
                                 vxwMsgInfo* message, CvxwEditTaskContextInfo* target);

    CvxwStandaloneApp() = default;
    CvxwStandaloneApp(const CvxwStandaloneApp&) = delete;
    CvxwStandaloneApp& operator=(const CvxwStandaloneApp&) = delete;

    // The context of the thread, holding the task (its identity is kept, with a reference),
    // shown as a dialog of its caller or as a child window of the caller's window; a context
    // registered already for the thread is replaced.
    void RegisterContext(uint32_t threadID, IUnknown* task, bool actAsDialog, bool openAsChild);
    void RemoveContext(uint32_t threadID);

    // The application interface's per-thread query: S_OK when the thread's context holds this
    // very task and is neither a dialog nor a child window; S_FALSE otherwise, also without one.
    HRESULT IsPlainWindowContext(IUnknown* task, uint32_t threadID);
    // S_OK when the thread's context holds the task and acts as a dialog; S_FALSE otherwise.
    HRESULT IsDialogContext(IUnknown* task, uint32_t threadID);
    // S_OK when a context is registered for the thread; S_FALSE otherwise.
    HRESULT IsContext(uint32_t threadID);
    // S_OK when the thread's context holds the task, whatever its kind; S_FALSE otherwise.
    HRESULT HoldsTask(IUnknown* task, uint32_t threadID);

    // The installed application, null when there is none. Install(null) takes it out; the
    // installer keeps the object alive while it is installed.
    static CvxwStandaloneApp* Get() { return s_Installed.load(std::memory_order_acquire); }
    static void Install(CvxwStandaloneApp* app) { s_Installed.store(app, std::memory_order_release); }

    // Through the installed application; 1 (S_FALSE) without one.
    // 0 when the application shows the task on the thread in a context in dialog mode.
    static HRESULT IsDialogModeOnThread(IUnknown* task, uint32_t threadID);
    // 0 when the application runs an edit context on the thread.
    static HRESULT IsOwnThread(uint32_t threadID);
    // 0 when the thread's context holds the task in a plain window (IsPlainWindowContext).
    static HRESULT IsPlainWindowOnThread(IUnknown* task, uint32_t threadID);
    // 0 when the application holds the task in a context on the thread (HoldsTask).
    static HRESULT HoldsTaskOnThread(IUnknown* task, uint32_t threadID);

private:
    struct Context {
        CtqComPtr<IUnknown> task;  // the task's identity
        bool actAsDialog = false;
        bool openAsChild = false;
    };
    // The context of the thread holding the task, copied under m_Lock; false when there is none.
    bool FindContext(IUnknown* task, uint32_t threadID, Context& found);

    Bramble::CtqCS m_Lock;
    std::map<uint32_t, Context> m_Contexts;
    static std::atomic<CvxwStandaloneApp*> s_Installed;
};
