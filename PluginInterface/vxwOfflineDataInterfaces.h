// The interfaces of the offline data groups (snapshots and logs of data values) as data and views
// reach them. Only the leading operations are declared here; the groups add the rest in order.
#pragma once

#include <windows.h>
#include <tqcom/tqcom.h>

#include <PluginInterface/vxwDataInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>

TQ_INTERFACE(IvxwOfflineDataGroup, IUnknown, "E91ACA6D-8C4B-4F86-ABBF-CBF3BFD78990")
{
    STDMETHOD(GetTask)(IvxwTask** task) PURE;  // 1
    STDMETHOD(GetID)(GUID* id) PURE;            // 2
    STDMETHOD(GetName)(BSTR* name) PURE;        // 3
};

// Answered by a snapshot group (values copied at one moment) besides IvxwOfflineDataGroup.
TQ_INTERFACE(IvxwSnapshotDataGroup, IUnknown, "1BD711FC-4FFC-46D5-8558-1BDAA482C111")
{
};

// Answered by a logged group (values recorded during runs): its users make items in it and set its
// log state. A data belongs to logged data when its offline group answers it.
TQ_INTERFACE(IvxwLoggedDataGroup, IUnknown, "B976CDBF-E1E7-4822-9E00-BCDBA8492453")
{
    // 1: a new item of the type in the group (a child of parent when given).
    STDMETHOD(CreateData)(const GUID* type, BSTR name, IvxwData* parent, IvxwData** data) PURE;
    // 2, 3: the least and the greatest logged value of the items; 0.0 for none.
    STDMETHOD(GetMinDataValue)(double* value) PURE;
    STDMETHOD(GetMaxDataValue)(double* value) PURE;
    // 4 to 9: the log state.
    STDMETHOD(SetActive)(LONG active) PURE;
    STDMETHOD(IsActive)() PURE;
    STDMETHOD(IsStored)() PURE;
    STDMETHOD(SetLogParameterFlag)(LONG flag) PURE;
    STDMETHOD(SetLogParameterValue)(double value) PURE;
    STDMETHOD(GetLogParameterValue)(double* value) PURE;
};
