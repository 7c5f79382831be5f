// What the task's item builders share (its menu bar, pop-up menu and toolbar, and the work-area
// manager's menu): one build's view of the task, its active style and its active work area, the
// tests that decide which items appear, and the item procedure that lets the style leave an item
// out or change its text, help text and icon.
#pragma once

#include <cstdint>

#include <windows.h>
#include <tqcom/tqcomtl.h>
#include <tqcom/tqexport.h>

#include <PluginInterface/vxwStyleInterfaces.h>
#include <Task/Commands/TaskCommandsDetail.h>
#include <vxProvider/vxItemUISimple.h>

class CvxwEStyle;

// One build: made by a builder at its start, on the frame's user-interface thread. It takes no
// task lock; the engine's state is read through its own lock or atomics. The style is asked for
// once per build.
class VXW_INTERNAL CvxwTaskItemBuild {
public:
    CvxwTaskItemBuild(CvxwTask* task, uint32_t flags, IUnknown* sink);
    CvxwTaskItemBuild(const CvxwTaskItemBuild&) = delete;
    CvxwTaskItemBuild& operator=(const CvxwTaskItemBuild&) = delete;

    // ---- the tests, each read when it is asked
    // The task's mode bits lack the busy bit.
    bool NotBusy() const;
    // The active style offers the task's standard commands; false without a style.
    bool Standard();
    // The task's identity names a store other than the standalone application's projects.
    bool ForeignStorage() const;
    // The standalone application holds the task on the thread of its host window.
    bool Standalone() const;
    // The active work area processes logged data (live is its negation); false without one.
    bool Logged() const;
    bool Feature3() const;
    bool RunAllowed() const { return Logged() || Feature3(); }
    // The active work area's engine runs with execute reason 2.
    bool RunningByReason2() const;
    // A stop of that run has been asked for.
    bool StopRequested() const;
    // The active style keeps the command (asked of the element itself); false without a style.
    bool NotExcluded(const GUID& command);
    // The task's server site offers the window-layout interface.
    bool Site() const;
    bool Debug() const;
    // The active style shows the work area's layout menu; false without a style.
    bool LayoutMenu();
    // The thread of the server site's window; 0 without a site or a window.
    uint32_t HostThread() const;

    // ---- the items
    // Hands the record to the sink as it is (separators, sub-menus, unfiltered items).
    void Add(MenuItemDesc& item, uint32_t* counter);
    // The item procedure, before the record goes to the sink: the item is left out (false)
    // without a style that answers IvxwStyle or when the style excludes its command; otherwise
    // the style's text, help text and icon (when it gives them with success) replace the
    // record's. The style is asked by the command's GUID alone, so it treats every id alike.
    bool Customise(MenuItemDesc& item);

    CvxwTask* Task() const { return m_Task; }
    CvxwEStyle* Style() const { return m_Style.get(); }

private:
    CvxwTask* const m_Task;
    const uint32_t m_Flags;
    IUnknown* const m_Sink;
    CtqComPtr<CvxwEStyle> m_Style;
    CtqComPtr<IvxwStyle> m_PlainStyle;
    const vxwcmd::ActiveArea m_Area;
};

// The item procedure with the style given (IvxwStyle of a style element; null leaves every item
// out), for the item builders of other objects of the task.
VXW_INTERNAL bool vxwCustomiseItem(IvxwStyle* style, MenuItemDesc& item);

// A record of the builders' tables: the command key, its parent and the ids; placement 0.
VXW_INTERNAL MenuItemDesc vxwMenuRecord(const vxwCommandKey& key, const vxwCommandKey& parent, uint32_t kind,
                                        uint32_t position, uint32_t textID, uint32_t helpID, uint32_t iconID);
