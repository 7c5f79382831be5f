// The change-notification record that the framework hands to every loaded task, and the
// broadcast that delivers it.
//
// Only the kinds of change the plug-in registry and the print manager raise are here yet: a
// changed user preference (the registry notice: name and group), the reset of all preferences,
// changed element types and new printer settings. The record's interface
// chain, the other kinds and the delivery to a task's work areas and views come with the task
// model; the broadcast to every loaded task comes with the task manager. Until then the broadcast
// hands the record to the receivers registered below, in the order they were added.
#pragma once

#include <vector>

#include <tqcom/tqcom.h>
#include <tq/wstring.h>

class VXW_INTERNAL CvxwUpdateHint : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IUnknown {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwUpdateHint)
        TQ_INTERFACE_ENTRY(IUnknown)
    TQ_END_INTERFACE_MAP()

    // The registry notice: the name into a new BSTR and the GUID, each only when its out pointer
    // is not null; S_OK when the notice's GUID is not GUID_NULL, else S_FALSE.
    HRESULT GetRegistryNotice(BSTR* name, GUID* id) const;
    // S_OK when the record announces that every user preference was reset, else S_FALSE.
    HRESULT IsPreferencesReset() const { return m_PreferencesReset ? S_OK : S_FALSE; }
    // S_OK when the record announces new printer settings (margins, printer or its device mode),
    // after which views lay their pages out again; else S_FALSE.
    HRESULT IsPrintSettingsChange() const { return m_PrintSettingsChanged ? S_OK : S_FALSE; }

    // Set on every record that carries a change; a record without it is not delivered.
    bool m_Changed = false;
    // A changed user preference: its name and its group.
    tq::wstring m_RegistryNoticeName;
    GUID m_RegistryNoticeId = GUID_NULL;
    // Every user preference was reset.
    bool m_PreferencesReset = false;
    // The set of element types changed (a user-defined step was added, changed or removed):
    // palettes and insert menus are rebuilt.
    bool m_ElementTypesChanged = false;
    // The print manager's settings changed in one of its dialogs.
    bool m_PrintSettingsChanged = false;
};

// Sends the record to every loaded task. A record without m_Changed is dropped.
VXW_INTERNAL void vxwBroadcastUpdateHint(CvxwUpdateHint* hint);

// Who receives broadcasts until the task manager delivers them to the tasks. The receiver is
// called on the broadcasting thread, without any framework lock held.
using vxwUpdateHintReceiver = void (*)(CvxwUpdateHint* hint, void* context);
VXW_INTERNAL void vxwAddUpdateHintReceiver(vxwUpdateHintReceiver receiver, void* context);
VXW_INTERNAL void vxwRemoveUpdateHintReceiver(vxwUpdateHintReceiver receiver, void* context);
