// The data-object factory: a framework data element with the plug-in's data object aggregated in
// it, bound in its symbol table and handed its container; and the temporary data made from a type
// GUID alone.
#pragma once

#include <tqcom/tqcom.h>
#include <tq/wstring.h>

class CvxwEBlock;
class CvxwEData;
class CvxwEDataInfo;
class CvxwSymbolTable;
class CvxwTask;
struct IvxwEData;

// The new data with one reference for the caller. A new value (newValue) is initialised through
// the data's first-value operation, after the offline group (when given) is recorded. Failures are
// thrown as their codes.
VXW_INTERNAL CvxwEData* vxwCreateDataObject(CvxwEDataInfo* info, CvxwSymbolTable* symbolTable, const tq::wstring& name,
                                            CvxwEBlock* owner, CvxwEData* dataGroup, IUnknown* offlineGroup,
                                            bool newValue);

// The registered data type's descriptor; null for a type that is none or no data type.
VXW_INTERNAL CvxwEDataInfo* vxwFindDataInfo(const GUID& type);
// A data of the type named "Temporary Data", filed in the task's table for temporary data or,
// without a task, in the process-wide one; referenced. Null when the GUID is not a registered data
// type or the data cannot be made.
VXW_INTERNAL CtqComPtr<IvxwEData> vxwCreateTemporaryData(CvxwTask* task, const GUID& type);
