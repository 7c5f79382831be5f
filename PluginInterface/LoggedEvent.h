// A logged event: one entry of a task's event log. The work areas log execution starts, a block's
// execution status logs its plug-in's errors and warnings, and the task logs messages; views read
// the entries through IvxwLoggedEvent2.
//
// An event is handed around without references by the log's readers, so it registers in the
// valid-object registry when it is initialised and leaves it in its last release, under the
// registry's lock: a lookup in the registry never finds a dying event.
#pragma once

#include <tqcom/tqcom.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwSupportInterfaces.h>

class VXW_INTERNAL CvxwLoggedEvent : public virtual CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                     public IvxwLoggedEvent2 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwLoggedEvent)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwLoggedEvent, IvxwLoggedEvent2)
        TQ_INTERFACE_ENTRY(IvxwLoggedEvent2)
    TQ_END_INTERFACE_MAP()

    CvxwLoggedEvent();
    virtual ~CvxwLoggedEvent();

    // Each initialiser registers the event first.
    void Init(ULONG kind);
    // Takes the record's texts and codes; a record of kind 1 makes an event of kind 3 and one of
    // kind 2 an event of kind 1 (from cbSize 40). Code 3 names an event details file, whose text
    // replaces the message (code 4 then).
    void InitFromErrorInfo(const vxwExecutionStatusInfo* record);
    // Code 5 with copies of the two texts.
    void InitWithMessage(ULONG kind, LPCWSTR message, LPCWSTR sourceText);
    // Kept without a reference; GetValidSource gives it back only while it is alive.
    void SetSource(IUnknown* source) { m_Source = source; }

    // The count's last decrement is made under the registry's lock, and the event leaves the
    // registry before the count reaches 0.
    ULONG InternalRelease() noexcept;

    // IvxwLoggedEvent
    STDMETHOD(GetID)(ULONG* id) override;
    STDMETHOD(GetKind)(ULONG* kind) override;
    STDMETHOD(GetValidSource)(IUnknown** source) override;
    STDMETHOD(GetTime)(BSTR* time) override;
    STDMETHOD(GetMessage)(BSTR* message) override;
    STDMETHOD(GetSourceText)(BSTR* source) override;
    STDMETHOD(SetID)(ULONG id) override;
    STDMETHOD(GetAttribute)(ULONG* attribute) override;
    STDMETHOD(SetAttribute)(ULONG attribute) override;
    STDMETHOD(GetErrorInfo)(vxwExecutionStatusInfo* record) override;
    STDMETHOD(Placeholder13)() override { return E_NOTIMPL; }
    // IvxwLoggedEvent2
    STDMETHOD(SetAttribute2)(ULONG attribute) override;
    STDMETHOD(GetAttribute2)(ULONG* attribute) override;
    STDMETHOD(SetAttributeGuid)(const GUID* attribute) override;
    STDMETHOD(GetAttributeGuid)(GUID* attribute) override;

    ULONG m_ID;
    ULONG m_Attribute = 0;
    tq::wstring m_Time;
    vxwExecutionStatusInfo m_Info;
    ULONG m_Attribute2 = 0;
    GUID m_AttributeGuid = {};
    ULONG m_Kind = 0;
    IUnknown* m_Source = nullptr;

private:
    void Register();
    // Frees both texts; code 0, value 0, kind 1.
    void ClearInfo();
};

// Whether two logged events differ for the log: not when they are one object, yes when exactly
// one is null, otherwise when their messages differ (a null message counting as empty).
VXW_INTERNAL bool LoggedEventsDiffer(IvxwLoggedEvent* a, IvxwLoggedEvent* b);
