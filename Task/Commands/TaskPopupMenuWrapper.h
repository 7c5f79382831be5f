// The pop-up menu the host is shown when the framework displays a context menu for a task: it
// wraps the menu to show, lets the task's active style replace that menu or change what it adds,
// and sends the commands the host executes first to the wrapped menu, then to the task.
#pragma once

#include <cstdint>

#include <guiddef.h>
#include <tqcom/tqcomtl.h>
#include <tqcom/tqexport.h>

#include <PluginInterface/vxwPlugin.h>
#include <vxProvider/vxCommand.h>

class VXW_INTERNAL CvxwTaskPopupMenuWrapper : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                              public CvxFloatingPopupMenu {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwTaskPopupMenuWrapper)
        // The identity entry first: the object's IUnknown.
        TQ_INTERFACE_ENTRY(IvxCommand2)
        TQ_INTERFACE_ENTRY_CHAIN(CvxFloatingPopupMenu)
    TQ_END_INTERFACE_MAP()

    CvxwTaskPopupMenuWrapper() = default;
    ~CvxwTaskPopupMenuWrapper() = default;
    CvxwTaskPopupMenuWrapper(const CvxwTaskPopupMenuWrapper&) = delete;
    CvxwTaskPopupMenuWrapper& operator=(const CvxwTaskPopupMenuWrapper&) = delete;

    // The empty tables with the two chains, built and destroyed by the start-up table.
    static void InitCommandTables();
    static void DestroyCommandTables();

    // Fills the wrapper (each interface referenced): the task, the menu to show (asked for its
    // pop-up menu interface; null when it has none), the context object and its GUID.
    void Init(IvxwTask* task, IUnknown* menu, IUnknown* context, const GUID& contextGuid);

    // Pop-up menu operation 3: the style's customisation, then the wrapped menu's items; 1 when
    // there is no menu to show.
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown* sink) override;
    // Command operations 5, 6, 9 and 10 on the class tables.
    STDMETHOD(QueryCommand)(vxwCommandKey key, uint32_t* flags) override;
    STDMETHOD(QueryCommandInfo)(vxwCommandKey key, uint32_t flags, uint32_t* previous) override;
    HRESULT ExecuteHandler(vxwCommandKey key) override;
    HRESULT StateHandler(vxCommandState* state) override;

    IvxPopupMenu* WrappedMenu() const noexcept { return m_Menu.get(); }

    // The two chains' members, in their order.
    CtqComPtr<IvxwTask> m_Task;
    CtqComPtr<IvxPopupMenu> m_Menu;

private:
    CtqComPtr<IUnknown> m_Context;
    GUID m_ContextGuid = GUID_NULL;
    CvxCommandFlags m_CommandFlags;
};

// Shows the menu for the task at the screen point through the explorer's server site: a new
// wrapper filled with the task, the menu, the context object and a copy of *contextGuid (the
// zero GUID when null). E_FAIL without a server site (nothing is shown); else the site's answer.
// A wrapper that cannot be made is returned as its failure.
VXW_EXTERN_C VXW_API HRESULT vxwDisplayPopupMenu(IvxwTask* task, IUnknown* menu, const GUID* contextGuid,
                                                 IUnknown* context, uint32_t x, uint32_t y);
